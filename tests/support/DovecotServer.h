#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// A private Dovecot (POP3 and IMAP, plain and implicit TLS) on free loopback
// ports, run from a throwaway folder. As root, Dovecot drops to the mail uid
// 5000 for mailbox access; as a normal user, everything runs as that user.
// Mailboxes are Maildirs that messages can be written into directly.
class TDovecotServer {
public:
  TDovecotServer();
  ~TDovecotServer(); // stops the server and removes the folder
  TDovecotServer(const TDovecotServer &) = delete;
  TDovecotServer &operator=(const TDovecotServer &) = delete;

  // Before Start: tokens (XOAUTH2, OAUTHBEARER) are checked by POSTing
  // them to introspectionUrl, besides the users' passwords.
  void SetOAuth2Introspection(const QString &introspectionUrl) {
    FIntrospection = introspectionUrl;
  }

  // Starts the server with the given PEM certificate and key for the TLS
  // listeners and returns once a login succeeds. False (see ErrorString) on
  // failure.
  bool Start(const QString &certFile, const QString &keyFile);
  // Terminates the server and waits until it is gone.
  void Stop();
  bool IsRunning() const;
  QString ErrorString() const { return FError; }
  // The end of the server's log, for failure messages.
  QString LogTail() const;

  quint16 Pop3Port() const { return FPorts[0]; }
  quint16 Pop3TlsPort() const { return FPorts[1]; }
  quint16 ImapPort() const { return FPorts[2]; }
  quint16 ImapTlsPort() const { return FPorts[3]; }
  QString ConfigFile() const;
  QString Folder() const { return FFolder; }

  // Listens on address as well as on 127.0.0.1 (same ports); before Start.
  void AddListenAddress(const QString &address) { FExtraListen << address; }

  // Adds a user with an empty INBOX, before or after Start; a user can be
  // added once. user and password must not hold ':', '/' or line ends.
  bool AddUser(const QString &user, const QString &password);

  // Writes raw into the user's INBOX as an unseen, new message. Messages are
  // numbered in the order they are written. Returns the file path, empty on
  // failure.
  QString DeliverNew(const QString &user, const QByteArray &raw);
  // Writes raw into the INBOX as a message that was already looked at, with
  // the given Maildir flag letters (any of D F R S T; empty = no flags).
  QString DeliverWithFlags(const QString &user, const QByteArray &raw, const QString &flags);

  // The IMAP flags of every INBOX message by UID, each list sorted, \Recent
  // left out (it changes whenever a session opens the box). Read with doveadm,
  // so the server must be running. Nothing on failure (see ErrorString).
  std::optional<QMap<uint, QStringList>> Flags(const QString &user);

private:
  bool EnsureFolder();
  bool StartOnce(const QString &certFile, const QString &keyFile);
  bool WriteConfig(const QString &certFile, const QString &keyFile);
  bool WaitUntilReady();
  QString Deliver(const QString &user, const QByteArray &raw, const QString &subFolder,
                  const QString &suffix);

  QString FFolder;
  QProcess FProcess;
  quint16 FPorts[4] = {0, 0, 0, 0};
  QString FProbeUser;
  QString FProbePassword;
  quint64 FSequence = 0;
  QString FError;
  QStringList FExtraListen;
  QString FIntrospection;
};
