/*
 * Works out where the program's files live, relative to the folder that holds the executable. Data
 * and documentation folders come from relative paths fixed at build time. The sound file is looked
 * for beside the program first, the user guide in the installed folder first. The help address is
 * the configured URL, else the local guide.
 */
#include "core/InstallPaths.h"

#include "core/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
const QString SSoundFile = QStringLiteral("Notification.wav");

// Cleans ".." segments and ends with a slash, so callers can append a file name directly, as
// DefaultSoundFile does.
QString Relative(const QString &programFolder, const char *relative) {
  return QDir::cleanPath(programFolder + QLatin1Char('/') + QLatin1String(relative)) +
         QLatin1Char('/');
}
} // namespace

QString ProgramFolder() {
  // Empty before the application object exists.
  return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QString InstalledDataFolder(const QString &programFolder) {
  return Relative(programFolder, VANDREL_BIN_TO_DATA);
}

QString DefaultSoundFile(const QString &programFolder) {
  const QString beside = QDir(programFolder).filePath(SSoundFile);
  if (QFileInfo(beside).isFile())
    return beside;
  const QString installed = InstalledDataFolder(programFolder) + SSoundFile;
  // When neither file exists, it still returns the path beside the program, so callers always get
  // a path.
  return QFileInfo(installed).isFile() ? installed : beside;
}

QString UserGuideFile(const QString &programFolder) {
  // Installed, else beside the program (the build tree).
  for (const QString &guide :
       {Relative(programFolder, VANDREL_BIN_TO_DOC) + QStringLiteral("guide.html"),
        QDir(programFolder).filePath(QStringLiteral("guide.html"))})
    if (QFileInfo(guide).isFile())
      return guide;
  // Empty when neither location holds the guide.
  return QString();
}

QString OnlineHelpAddress(const QString &programFolder) {
  const QString configured = QStringLiteral(VANDREL_HELP_URL);
  // With no configured URL this may still be empty, if no guide is found.
  return configured.isEmpty() ? UserGuideFile(programFolder) : configured;
}
