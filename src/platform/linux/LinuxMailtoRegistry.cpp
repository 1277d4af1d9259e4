/*
 * Finds the command that starts the desktop's default mail handler. xdg-mime names the handler's
 * desktop file id, FindDesktopFile locates that file, ExecOf reads its Exec key and SplitExec
 * breaks it into arguments. MailtoCommand then resolves the program to an absolute path and joins
 * everything into one quoted command string. Every failed step gives an empty string, never a
 * partial command.
 */
#include "platform/linux/LinuxMailtoRegistry.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Returns empty when xdg-mime is missing, times out, crashes or exits non-zero, so callers read
// empty as "no handler".
QString DefaultMailtoHandler() {
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty())
    return {};
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/mailto")});
  // A hung query is killed and waited for, so the QProcess is not destroyed while its child still
  // runs.
  if (!process.waitForFinished(TLinuxMailtoRegistry::TimeoutMs)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return {};
  // The first line: xdg-mime can list several ids, the first one is the default.
  return QString::fromUtf8(process.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

// Undoes the escapes of a desktop-file string value.
QString UnescapeString(const QString &value) {
  QString text;
  for (qsizetype i = 0; i < value.size(); ++i) {
    // A backslash at the very end is kept as it is. Any escaped character other than s, n, t or r
    // stands for itself, so "a\\sb" gives "a b" and "\\\\" gives one backslash.
    if (value[i] != u'\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    const QChar next = value[++i];
    text += next == u's'   ? QChar(u' ')
            : next == u'n' ? QChar(u'\n')
            : next == u't' ? QChar(u'\t')
            : next == u'r' ? QChar(u'\r')
                           : next;
  }
  return text;
}

// Drops the field codes of an Exec argument; %% is a literal percent sign.
QString WithoutFieldCodes(const QString &argument) {
  QString text;
  for (qsizetype i = 0; i < argument.size(); ++i) {
    if (argument[i] != u'%') {
      text += argument[i];
    } else if (i + 1 < argument.size()) {
      // A lone % at the end is dropped, and %u or %f drop both characters, so "--to=%u" becomes
      // "--to=".
      if (argument[++i] == u'%')
        text += u'%';
    }
  }
  return text;
}

// A command argument in the quoted form the command text uses, which
// QProcess::splitCommand reads back: blanks inside quotes, a quote tripled.
QString CommandArgument(const QString &argument) {
  // Plain words pass unchanged. For example, my "x" becomes "my """x"""".
  if (!argument.isEmpty() && !argument.contains(u' ') && !argument.contains(u'\t') &&
      !argument.contains(u'"'))
    return argument;
  return u'"' + QString(argument).replace(u'"', QStringLiteral("\"\"\"")) + u'"';
}

} // namespace

QString TLinuxMailtoRegistry::MailtoCommand() const {
  const QString desktopId = DefaultMailtoHandler();
  if (!desktopId.endsWith(QStringLiteral(".desktop")))
    return {};
  const QString desktopFile = FindDesktopFile(desktopId);
  if (desktopFile.isEmpty())
    return {};
  QStringList arguments = SplitExec(ExecOf(desktopFile));
  if (arguments.isEmpty())
    return {};
  const QString program = arguments.takeFirst();
  // A program with a slash is taken relative to the current directory; a bare name is searched in
  // PATH.
  const QString path = program.contains(u'/') ? QFileInfo(program).absoluteFilePath()
                                              : QStandardPaths::findExecutable(program);
  if (path.isEmpty() || !QFileInfo(path).isFile())
    return {};
  QString command = u'"' + QString(path).replace(u'"', QStringLiteral("\"\"\"")) + u'"';
  for (const QString &argument : arguments)
    command += u' ' + CommandArgument(argument);
  return command;
}

// An id containing a slash is refused. Data folders are tried in GenericDataLocation order, so the
// user's folder shadows the system ones.
QString TLinuxMailtoRegistry::FindDesktopFile(const QString &desktopId) {
  if (desktopId.contains(u'/'))
    return {};
  const QStringList folders =
      QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
  for (const QString &folder : folders) {
    const QString applications = folder + QStringLiteral("/applications");
    if (QFileInfo(applications + u'/' + desktopId).isFile())
      return applications + u'/' + desktopId;
    // The id of a file in a subfolder joins the folder names with '-'.
    if (!desktopId.contains(u'-'))
      continue;
    QDirIterator files(applications, {QStringLiteral("*.desktop")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString file = files.next();
      // For example, applications/kde/mail.desktop has the id kde-mail.desktop.
      if (file.mid(applications.size() + 1).replace(u'/', u'-') == desktopId)
        return file;
    }
  }
  return {};
}

QString TLinuxMailtoRegistry::ExecOf(const QString &desktopFile) {
  QFile file(desktopFile);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return {};
  // Lines are trimmed and keys count only inside [Desktop Entry]. A later Exec overrides an
  // earlier one, and Hidden=true empties the result even after Exec was read.
  bool inMainGroup = false;
  QString exec;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(u'[')) {
      inMainGroup = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (!inMainGroup || line.startsWith(u'#') || equals < 0)
      continue;
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    if (key == QStringLiteral("Hidden") && value == QStringLiteral("true"))
      return {}; // a hidden entry counts as deleted
    if (key == QStringLiteral("Exec"))
      exec = value;
  }
  return exec;
}

// Unescapes the string level first, then splits on spaces and tabs. For example, mail "a b" %u
// gives mail and a b, with %u dropped.
QStringList TLinuxMailtoRegistry::SplitExec(const QString &exec) {
  const QString text = UnescapeString(exec);
  QStringList arguments;
  QString current;
  bool inArgument = false;
  // An argument that was only field codes is dropped; an empty "" stays.
  const auto finish = [&] {
    const QString argument = WithoutFieldCodes(current);
    if (inArgument && (!argument.isEmpty() || current.isEmpty()))
      arguments << argument;
    current.clear();
    inArgument = false;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u' ' || c == u'\t') {
      finish();
    } else if (c == u'"') {
      // A quote joins its surrounding word: a"b c" reads as the single argument ab c. Inside
      // quotes a backslash takes the next character literally.
      inArgument = true;
      for (++i;; ++i) {
        if (i >= text.size())
          return {}; // no closing quote
        if (text[i] == u'"')
          break;
        if (text[i] == u'\\' && i + 1 < text.size())
          ++i;
        current += text[i];
      }
    } else {
      inArgument = true;
      current += c;
    }
  }
  finish();
  return arguments;
}
