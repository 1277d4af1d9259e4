#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The shell "open" action: a program, document, folder, web address or mailto
// link, passed as one file name, never split into arguments. Returns whether
// something was started; callers that must not report failures ignore it.
class TShellOpener {
public:
  virtual ~TShellOpener() = default;
  virtual bool Open(const QString &target) = 0;
  // Starts program with its arguments and the added environment variables,
  // directly, without a shell. An opener that cannot start programs (a test
  // double that only records names) keeps this default and starts nothing.
  virtual bool Start(const QString &program, const QStringList &arguments,
                     const QMap<QString, QString> &environment) {
    Q_UNUSED(program);
    Q_UNUSED(arguments);
    Q_UNUSED(environment);
    return false;
  }
};

// Runs a command text: a name of one existing file is opened as a whole (a
// program started plain, anything else by the desktop's opener); otherwise the
// text is split like a shell would split it (quotes, no expansions) and a
// program found as the first word is started with the rest as arguments and
// the environment added, without a shell. What names no program is opened as
// before. Returns whether something was started.
bool RunCommand(TShellOpener &shell, const QString &command,
                const QMap<QString, QString> &environment = {});

// The per-user entry that starts the program at logon, named after the
// product. Its presence is the state of the "run at logon" check box.
class TLogonEntry {
public:
  virtual ~TLogonEntry() = default;
  virtual bool Exists() const = 0;
  // Creates or overwrites the entry so that it starts programPath with the
  // single argument "-startminimized". Raises TWriteError when it cannot.
  virtual void Write(const QString &programPath) = 0;
  // Removes the entry; a missing entry is no error.
  virtual void Remove() = 0;
};

// The registered "mailto" open command: a double-quoted absolute program path
// followed by its arguments, or "" when no mail program is registered.
class TMailtoRegistry {
public:
  virtual ~TMailtoRegistry() = default;
  virtual QString MailtoCommand() const = 0;
};
