#include "platform/linux/LinuxLogonEntry.h"

#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// An Exec argument in double quotes: inside them ", `, $ and \ take a
// backslash, and a literal % is doubled so it is no field code.
QString QuotedArgument(const QString &argument) {
  QString quoted = QStringLiteral("\"");
  for (const QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
      quoted += u'\\';
    else if (c == u'%')
      quoted += u'%';
    quoted += c;
  }
  return quoted + u'"';
}

// The escapes of every desktop-file string value, applied on top of the Exec
// quoting: a backslash is doubled, and line breaks and tabs cannot stay raw.
QString StringValue(const QString &text) {
  QString escaped;
  for (const QChar c : text) {
    if (c == u'\\')
      escaped += QStringLiteral("\\\\");
    else if (c == u'\n')
      escaped += QStringLiteral("\\n");
    else if (c == u'\t')
      escaped += QStringLiteral("\\t");
    else if (c == u'\r')
      escaped += QStringLiteral("\\r");
    else
      escaped += c;
  }
  return escaped;
}

} // namespace

QString TLinuxLogonEntry::FilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/Vandrel.desktop");
}

QString TLinuxLogonEntry::ExecValue(const QString &programPath) {
  return StringValue(QuotedArgument(programPath) + QStringLiteral(" -startminimized"));
}

bool TLinuxLogonEntry::Exists() const {
  return QFileInfo::exists(FilePath());
}

void TLinuxLogonEntry::Write(const QString &programPath) {
  const QString path = FilePath();
  const QString content = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Vandrel\n"
                                         "Exec=%1\n")
                              .arg(ExecValue(programPath));
  const QByteArray bytes = content.toUtf8();
  const QString folder = QFileInfo(path).path();
  if (!QDir().mkpath(folder))
    throw TWriteError(
        QStringLiteral("Cannot write the logon entry \"Vandrel\": cannot create the folder %1.")
            .arg(folder));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw TWriteError(QStringLiteral("Cannot write the logon entry \"Vandrel\" to %1: %2")
                          .arg(path, file.errorString()));
}

void TLinuxLogonEntry::Remove() {
  // A missing entry is no error, and a failed removal is not reported either:
  // the check box then shows the entry again at the next start.
  QFile::remove(FilePath());
}
