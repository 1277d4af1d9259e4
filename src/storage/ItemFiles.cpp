#include "storage/ItemFiles.h"

#include "core/IniFile.h"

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
                          const std::function<void(TIniFile &)> &writeKeys) {
  const QString oldFileName = fileName;
  // The new text is made before anything on disk changes; a file already at
  // the new name is its starting point.
  TIniFile ini(newFileName);
  ini.BeginUpdate();
  writeKeys(ini);
  const bool renamed = !oldFileName.isEmpty() && newFileName != oldFileName;
  if (renamed && QFile(oldFileName).rename(newFileName)) {
    try {
      ini.EndUpdate();
    } catch (...) {
      // The old text is whole under the new name; it goes back where it was.
      if (QFile(newFileName).rename(oldFileName))
        throw;
      fileName = newFileName;
      throw;
    }
    fileName = newFileName;
    return;
  }
  ini.EndUpdate();
  fileName = newFileName;
  if (renamed)
    QFile::remove(oldFileName);
}
