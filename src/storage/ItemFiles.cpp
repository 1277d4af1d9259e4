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
  // Another item may already have this name (a copied file with the same
  // GUID); a failed save must not take its file away.
  const bool existed = QFile::exists(newFileName);
  fileName = newFileName;
  try {
    save();
  } catch (...) {
    fileName = oldFileName;
    if (newFileName != oldFileName && !existed)
      QFile::remove(newFileName);
    throw;
  }
  if (!oldFileName.isEmpty() && newFileName != oldFileName)
    QFile::remove(oldFileName);
}
