#include "core/SettingsFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace {

QString &FolderOverride() {
  static QString folder;
  return folder;
}

QString WithSeparator(QString path) {
  if (!path.endsWith(u'/'))
    path += u'/';
  return path;
}

// Creates the folder and its missing parents. The folders created here hold
// encrypted secrets and their pass phrase, so only the owner may enter them;
// folders that already exist keep their mode.
bool MakeFolder(const QString &path) {
  constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
  const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
  QString current;
  for (const QString &part : parts) {
    current += u'/' + part;
    const QFileInfo info(current);
    if (info.exists()) {
      if (!info.isDir())
        return false;
      continue;
    }
    // Another process may create it at the same moment; the check below decides.
    if (QDir().mkdir(current, ownerOnly))
      QFile::setPermissions(current, ownerOnly); // the mode without the umask
  }
  return QFileInfo(absolute).isDir();
}

QString SubFolder(const QString &name) {
  QString base = GetSettingsFolder();
  if (base.isEmpty())
    return {};
  QString folder = base + name + u'/';
  return MakeFolder(folder) ? folder : QString();
}

QString ExecutableName() {
  if (QCoreApplication::instance())
    return QCoreApplication::applicationFilePath();
  QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  return self.isEmpty() ? QStringLiteral("vandrel") : self;
}

} // namespace

QString GetSpecialFolderPath(int csidl) {
  if (csidl != CSIDL_LOCAL_APPDATA)
    return {};
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString GetSettingsFolder() {
  QString folder;
  if (!FolderOverride().isEmpty()) {
    folder = WithSeparator(FolderOverride());
  } else {
    // Without a per-user base there is no sound place for the settings; a
    // folder below the file-system root would be shared by every user.
    QString base = GetSpecialFolderPath(CSIDL_LOCAL_APPDATA);
    if (base.isEmpty())
      return {};
    folder = WithSeparator(base) + QStringLiteral("Kestrune/Vandrel/");
  }
  return MakeFolder(folder) ? folder : QString();
}

QString GetSettingsFileName() {
  return GetSettingsFileNameFor(ExecutableName());
}

QString GetSettingsFileNameFor(const QString &executableName) {
  QString folder = GetSettingsFolder();
  if (folder.isEmpty())
    return {};
  return folder + QFileInfo(executableName).completeBaseName() + QStringLiteral(".ini");
}

QString GetAccountItemsFolder() {
  return SubFolder(QStringLiteral("Account items"));
}

QString GetNotificationItemsFolder() {
  return SubFolder(QStringLiteral("Notification items"));
}

QString GetMessageRecordsFolder() {
  return SubFolder(QStringLiteral("Message records"));
}

QStringList MakeSettingsFolderPrivate() {
  QStringList changed;
  const QString folder = GetSettingsFolder();
  if (folder.isEmpty())
    return changed;
  const auto tighten = [&changed](const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || (st.st_mode & 077) == 0)
      return;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
      return; // links, sockets, fifos: not ours to change
    const mode_t mode = S_ISDIR(st.st_mode) ? mode_t(0700) : (st.st_mode & 0700);
    if (::chmod(name.constData(), mode) == 0)
      changed << path;
  };
  tighten(QDir::cleanPath(folder));
  // The iterator does not descend through links to folders.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    tighten(it.next());
  return changed;
}

void SetSettingsFolderOverride(const QString &folder) {
  FolderOverride() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}
