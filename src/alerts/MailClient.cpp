/*
 * Finds and starts the program of the registered mailto command.
 */
#include "alerts/MailClient.h"

#include <QFileInfo>
#include <QProcess>

QString MailClientPath(const QString &command) {
  // The search starts at position 1: "/usr/bin/mail" -x finds the quote at 14 and gives
  // /usr/bin/mail.
  const qsizetype quote = command.indexOf(QLatin1Char('"'), 1);
  if (quote < 0)
    return QString();
  return command.mid(1, quote - 1);
}

bool OpenDefaultMailClient(const TMailtoRegistry &registry, TShellOpener &shell) {
  QStringList command = QProcess::splitCommand(registry.MailtoCommand());
  if (command.isEmpty() || !QFileInfo(command.first()).isFile())
    return false;
  const QString program = command.takeFirst();
  shell.Start(program, command, {});
  return true;
}
