#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Full paths of the files in folder (with trailing separator) that match
// pattern, sorted by file name so the order is the same on every run.
QStringList ListItemFiles(const QString &folder, const QString &pattern);

// Moves an item to newFileName when it is edited: points fileName at the new
// name and saves there first, then deletes the old file when the name changed.
// If the save raises, the old file is still whole, fileName points back at it
// and whatever part of the new file was written is removed.
void SaveItemUnderNewName(QString &fileName, const QString &newFileName,
                          const std::function<void()> &save);
