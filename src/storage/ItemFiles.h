#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TIniFile;

// Full paths of the files in folder (with trailing separator) that match
// pattern, sorted by file name so the order is the same on every run.
QStringList ListItemFiles(const QString &folder, const QString &pattern);

// Saves an edited item whose file name may change with the edit: writeKeys
// writes the item's keys, and the file is replaced in one write. When the name
// changed, the old file is first moved to the new name (a move never replaces
// a file), so at every moment one whole file holds the item, with the old or
// the new values, and never two. When the new name is already taken by
// another file, that file is updated and the old one deleted afterwards.
// If the save raises, fileName points at the item's whole old file.
void SaveItemUnderNewName(QString &fileName, const QString &newFileName,
                          const std::function<void(TIniFile &)> &writeKeys);
