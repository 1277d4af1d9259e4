#pragma once

#include <QString>
#include <QStringList>

// Full paths of the files in folder (with trailing separator) that match
// pattern, sorted by file name so the order is the same on every run.
QStringList ListItemFiles(const QString &folder, const QString &pattern);
