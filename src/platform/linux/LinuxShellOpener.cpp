#include "platform/linux/LinuxShellOpener.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

bool TLinuxShellOpener::Open(const QString &target) {
  if (target.isEmpty())
    return false;
  const QFileInfo info(target);
  if (info.isFile() && info.isExecutable())
    return QProcess::startDetached(info.absoluteFilePath(), {});
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty())
    return false;
  // The target is one argument of xdg-open, so its text cannot add commands;
  // a relative path starting with "-" gets a leading "./" (the same file), so
  // that it cannot be read as an option either.
  const QString argument = target.startsWith(u'-') ? QStringLiteral("./") + target : target;
  return QProcess::startDetached(opener, {argument});
}

bool TLinuxShellOpener::Start(const QString &program, const QStringList &arguments,
                              const QMap<QString, QString> &environment) {
  if (program.isEmpty())
    return false;
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  if (!environment.isEmpty()) {
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
      variables.insert(it.key(), QString(it.value()).remove(QChar(0))); // no NUL in a variable
    process.setProcessEnvironment(variables);
  }
  process.setStandardInputFile(QProcess::nullDevice());
  return process.startDetached();
}
