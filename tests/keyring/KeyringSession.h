#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>

// A private D-Bus session bus (no service files: nothing starts on demand)
// and, on request, a gnome-keyring-daemon on it holding an unlocked "login"
// keyring in a folder of its own. Everything ends with the object.
class TKeyringSession {
public:
  TKeyringSession();
  ~TKeyringSession();
  TKeyringSession(const TKeyringSession &) = delete;
  TKeyringSession &operator=(const TKeyringSession &) = delete;

  bool StartBus();
  bool StartKeyring();
  void StopKeyring();
  QString Address() const { return FAddress; }
  // The bus as a named connection of the test (not the process's session bus).
  QDBusConnection Bus() const;

  bool Lock();
  bool Unlock();
  // Stands in for the desktop's prompt window: the daemon shows each of its
  // prompts (unlock, new keyring) through org.gnome.keyring.SystemPrompter.
  // This one counts them and refuses each, as a user who dismisses it. It
  // answers from this thread's event loop.
  bool StartPrompter();
  int Prompts() const;
  // The environment a program started on this session gets.
  QProcessEnvironment Environment(const QString &home) const;
  // secret-tool on this session: the item's secret, or a null text when none.
  QString Lookup(const QString &key) const;
  QString Labels(const QString &key) const;
  bool Store(const QString &key, const QString &secret) const;

private:
  QString RunTool(const QStringList &arguments, const QByteArray &input = {}) const;

  QTemporaryDir FDir;
  QString FAddress;
  QString FConnectionName;
  QProcess FBus;
  QProcess FKeyring;
  class TPrompter;
  std::unique_ptr<TPrompter> FPrompter;
};
