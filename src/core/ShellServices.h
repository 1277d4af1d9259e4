#pragma once

#include <QString>

// The shell "open" action: a program, document, folder, web address or mailto
// link, passed as one file name, never split into arguments. Returns whether
// something was started; callers that must not report failures ignore it.
class TShellOpener {
public:
  virtual ~TShellOpener() = default;
  virtual bool Open(const QString &target) = 0;
};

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
