#include "platform/linux/LinuxLogonEntry.h"

#include "core/Error.h"

#include <QCoreApplication>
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

namespace {

// The lines of the entry file, or none when it is missing.
QStringList EntryLines(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// The key of a "key=value" line ("" for anything else), blanks trimmed.
QString KeyOf(const QString &line) {
  const qsizetype equals = line.indexOf(u'=');
  return line.startsWith(u'#') || equals < 0 ? QString() : line.left(equals).trimmed();
}

QString ValueOf(const QString &line) {
  return line.mid(line.indexOf(u'=') + 1).trimmed();
}

// Whether a main-group key switches the entry off: the desktop's own
// autostart settings write these rather than deleting the file.
bool DisablesEntry(const QString &line) {
  const QString key = KeyOf(line);
  return (key == QStringLiteral("Hidden") && ValueOf(line) == QStringLiteral("true")) ||
         (key == QStringLiteral("X-GNOME-Autostart-enabled") &&
          ValueOf(line) == QStringLiteral("false"));
}

} // namespace

bool TLinuxLogonEntry::Exists() const {
  const QString path = FilePath();
  if (!QFileInfo::exists(path))
    return false;
  bool inMainGroup = false;
  for (const QString &raw : EntryLines(path)) {
    const QString line = raw.trimmed();
    if (line.startsWith(u'['))
      inMainGroup = line == QStringLiteral("[Desktop Entry]");
    else if (inMainGroup && DisablesEntry(line))
      return false;
  }
  return true;
}

void TLinuxLogonEntry::Write(const QString &programPath) {
  const QString path = FilePath();
  // Our keys replace their old values; the switches that turned the entry off
  // go, since the user has just turned it on; every other line stays.
  const QStringList ours{QStringLiteral("Type=Application"), QStringLiteral("Name=Vandrel"),
                         QStringLiteral("Exec=") + ExecValue(programPath)};
  QStringList lines;
  bool sawMainGroup = false;
  bool inMainGroup = false;
  for (const QString &line : EntryLines(path)) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(u'[')) {
      inMainGroup = trimmed == QStringLiteral("[Desktop Entry]");
      lines << line;
      if (inMainGroup && !sawMainGroup) {
        sawMainGroup = true;
        lines << ours;
      }
      continue;
    }
    const QString key = KeyOf(trimmed);
    if (inMainGroup && (key == QStringLiteral("Type") || key == QStringLiteral("Name") ||
                        key == QStringLiteral("Exec") || DisablesEntry(trimmed)))
      continue;
    lines << line;
  }
  if (!sawMainGroup)
    lines = QStringList{QStringLiteral("[Desktop Entry]")} + ours + lines;
  const QByteArray bytes = (lines.join(u'\n') + u'\n').toUtf8();
  const QString folder = QFileInfo(path).path();
  if (!QDir().mkpath(folder))
    throw TWriteError(QCoreApplication::translate(
                          "TLinuxLogonEntry",
                          "Cannot write the logon entry \"Vandrel\": cannot create the folder %1.")
                          .arg(folder));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw TWriteError(QCoreApplication::translate(
                          "TLinuxLogonEntry", "Cannot write the logon entry \"Vandrel\" to %1: %2")
                          .arg(path, file.errorString()));
}

void TLinuxLogonEntry::Remove() {
  // A missing entry is no error, and a failed removal is not reported either:
  // the check box then shows the entry again at the next start.
  QFile::remove(FilePath());
}
