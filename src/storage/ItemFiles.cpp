#include "storage/ItemFiles.h"

#include <QDir>

QStringList ListItemFiles(const QString &folder, const QString &pattern) {
  if (folder.isEmpty())
    return {};
  const QStringList names =
      QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  QStringList paths;
  for (const QString &name : names)
    paths << folder + name;
  return paths;
}
