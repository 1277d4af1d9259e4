#include "storage/ItemFiles.h"

#include <QDir>
#include <QFile>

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

void SaveItemUnderNewName(QString &fileName, const QString &newFileName,
                          const std::function<void()> &save) {
  const QString oldFileName = fileName;
  fileName = newFileName;
  try {
    save();
  } catch (...) {
    fileName = oldFileName;
    if (newFileName != oldFileName)
      QFile::remove(newFileName);
    throw;
  }
  if (!oldFileName.isEmpty() && newFileName != oldFileName)
    QFile::remove(oldFileName);
}
