#include "core/ShellServices.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

bool RunCommand(TShellOpener &shell, const QString &command,
                const QMap<QString, QString> &environment) {
  const QString trimmed = command.trimmed();
  if (trimmed.isEmpty())
    return false;
  // A path with blanks and no quotes, as commands were written before they
  // took arguments, still names its file.
  const QFileInfo whole(trimmed);
  if (whole.isFile()) {
    if (whole.isExecutable())
      return shell.Start(whole.absoluteFilePath(), {}, environment);
    return shell.Open(trimmed);
  }
  QStringList words = QProcess::splitCommand(trimmed);
  if (words.isEmpty())
    return false;
  const QString first = words.takeFirst();
  const QString program = first.contains(u'/') ? first : QStandardPaths::findExecutable(first);
  const QFileInfo info(program);
  if (!program.isEmpty() && info.isFile() && info.isExecutable())
    return shell.Start(info.absoluteFilePath(), words, environment);
  return shell.Open(trimmed);
}
