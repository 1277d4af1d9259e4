#include "alerts/MailClient.h"

#include <QFileInfo>

QString MailClientPath(const QString &command) {
  const qsizetype quote = command.indexOf(QLatin1Char('"'), 1);
  if (quote < 0)
    return QString();
  return command.mid(1, quote - 1);
}

bool OpenDefaultMailClient(const TMailtoRegistry &registry, TShellOpener &shell) {
  const QString path = MailClientPath(registry.MailtoCommand());
  if (path.isEmpty() || !QFileInfo(path).isFile())
    return false;
  shell.Open(path);
  return true;
}
