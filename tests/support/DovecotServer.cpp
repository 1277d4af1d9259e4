#include "support/DovecotServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// As root, mail belongs to a uid of its own (Dovecot refuses uid 0); run by
// a normal user, everything runs as that user.
uid_t MailUid() {
  return ::geteuid() == 0 ? 5000 : ::geteuid();
}
gid_t MailGid() {
  return ::geteuid() == 0 ? 5000 : ::getegid();
}
constexpr int StartAttempts = 5;
constexpr int ReadyTimeoutMs = 10000;

// Holds a set of distinct free loopback ports: each socket is bound to port 0
// at the same time, so the kernel hands out different ones. The ports are free
// again once this returns; someone else may take one before Dovecot binds it,
// which a failed start then reveals.
bool PickFreePorts(quint16 *ports, int count) {
  std::vector<int> fds;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
      ok = false;
      break;
    }
    fds.push_back(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
         ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ports[i] = ntohs(address.sin_port);
  }
  for (const int fd : fds)
    ::close(fd);
  return ok;
}

// A blocking loopback connection with poll-based reads, enough to probe a
// server with a line or two.
class TProbeSocket {
public:
  ~TProbeSocket() {
    if (FFd >= 0)
      ::close(FFd);
  }
  bool Connect(quint16 port) {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return FFd >= 0 && ::connect(FFd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  bool Send(const QByteArray &bytes) {
    return ::send(FFd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
  }
  // One line without CRLF; nothing on end of stream or time-out.
  std::optional<QByteArray> ReadLine(const QDeadlineTimer &deadline) {
    for (;;) {
      const qsizetype end = FBuffer.indexOf('\n');
      if (end >= 0) {
        QByteArray line = FBuffer.left(end);
        FBuffer.remove(0, end + 1);
        if (line.endsWith('\r'))
          line.chop(1);
        return line;
      }
      pollfd entry{FFd, POLLIN, 0};
      if (::poll(&entry, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
        return std::nullopt;
      char chunk[4096];
      const ssize_t got = ::recv(FFd, chunk, sizeof chunk, 0);
      if (got <= 0)
        return std::nullopt;
      FBuffer.append(chunk, got);
    }
  }

private:
  int FFd = -1;
  QByteArray FBuffer;
};

bool ProbePop3Greeting(quint16 port, const QDeadlineTimer &deadline) {
  TProbeSocket socket;
  if (!socket.Connect(port))
    return false;
  const auto greeting = socket.ReadLine(deadline);
  return greeting && greeting->startsWith("+OK");
}

bool ProbeImapLogin(quint16 port, const QString &user, const QString &password,
                    const QDeadlineTimer &deadline) {
  TProbeSocket socket;
  if (!socket.Connect(port))
    return false;
  const auto greeting = socket.ReadLine(deadline);
  if (!greeting || !greeting->startsWith("* OK"))
    return false;
  if (!socket.Send("a LOGIN " + user.toUtf8() + ' ' + password.toUtf8() + "\r\nb LOGOUT\r\n"))
    return false;
  while (const auto line = socket.ReadLine(deadline)) {
    if (line->startsWith("a "))
      return line->startsWith("a OK");
  }
  return false;
}

// True while a process of the group still runs. Zombies do not count: the
// killed children belong to init now, which may take its time to reap them.
bool GroupHasLiveMembers(pid_t group) {
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
  for (const QString &entry : entries) {
    bool isPid = false;
    entry.toInt(&isPid);
    if (!isPid)
      continue;
    QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
      continue;
    // "pid (comm) state ppid pgrp ...": comm may hold spaces, so split after ')'.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 2 && fields[2].toInt() == group && fields[0] != "Z")
      return true;
  }
  return false;
}

bool MakeMailFolder(const QString &path) {
  return QDir().mkpath(path) &&
         ::chown(QFile::encodeName(path).constData(), MailUid(), MailGid()) == 0 &&
         QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner);
}

} // namespace

TDovecotServer::TDovecotServer() = default;

TDovecotServer::~TDovecotServer() {
  Stop();
  if (!FFolder.isEmpty())
    QDir(FFolder).removeRecursively();
}

QString TDovecotServer::ConfigFile() const {
  return FFolder + QStringLiteral("/dovecot.conf");
}

bool TDovecotServer::IsRunning() const {
  return FProcess.state() != QProcess::NotRunning;
}

bool TDovecotServer::Start(const QString &certFile, const QString &keyFile) {
  if (IsRunning())
    return true;
  if (!EnsureFolder())
    return false;
  if (FProbeUser.isEmpty()) {
    FProbeUser = QStringLiteral("probe");
    FProbePassword = QString::number(QRandomGenerator::global()->generate64(), 36);
    if (!AddUser(FProbeUser, FProbePassword))
      return false;
  }
  for (int attempt = 0; attempt < StartAttempts; ++attempt) {
    if (StartOnce(certFile, keyFile))
      return true;
    // A port taken between picking and binding shows as an early exit.
    if (!FError.contains(QStringLiteral("Address already in use")))
      return false;
  }
  return false;
}

bool TDovecotServer::StartOnce(const QString &certFile, const QString &keyFile) {
  if (!PickFreePorts(FPorts, 4)) {
    FError = QStringLiteral("no free loopback ports");
    return false;
  }
  if (!WriteConfig(certFile, keyFile))
    return false;
  QFile::remove(FFolder + QStringLiteral("/log"));
  FProcess.setProgram(QStringLiteral("dovecot"));
  FProcess.setArguments({QStringLiteral("-F"), QStringLiteral("-c"), ConfigFile()});
  FProcess.setProcessChannelMode(QProcess::MergedChannels);
  // A process group of its own lets Stop end every Dovecot process at once;
  // the death signal keeps the master from outliving a test that crashes.
  FProcess.setChildProcessModifier([] {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  });
  FProcess.start();
  if (!FProcess.waitForStarted(5000)) {
    FError = QStringLiteral("cannot run dovecot: ") + FProcess.errorString();
    return false;
  }
  if (WaitUntilReady())
    return true;
  Stop();
  return false;
}

bool TDovecotServer::WriteConfig(const QString &certFile, const QString &keyFile) {
  // Blocks are written over several lines: Dovecot does not parse one-line blocks.
  QString text = QStringLiteral(R"(base_dir = @/run
state_dir = @/state
log_path = @/log
protocols = imap pop3
listen = LISTEN
IDENTITY
mail_uid = MAILUID
mail_gid = MAILGID
first_valid_uid = MAILUID
mail_location = maildir:~/Maildir
disable_plaintext_auth = no
auth_mechanisms = plain login MECHANISMS
auth_failure_delay = 0
ssl = yes
ssl_cert = <CERT
ssl_key = <KEY
passdb {
  driver = passwd-file
  args = @/users/%u
}
OAUTH2PASSDBuserdb {
  driver = static
  args = uid=MAILUID gid=MAILGID home=@/home/%u allow_all_users=yes
}
service imap-login {
  inet_listener imap {
    port = IMAP
  }
  inet_listener imaps {
    port = IMAPS
    ssl = yes
  }
}
service pop3-login {
  inet_listener pop3 {
    port = POP3
  }
  inet_listener pop3s {
    port = POP3S
    ssl = yes
  }
}
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
)");
  QString identity = QStringLiteral("default_internal_user = root\ndefault_login_user = nobody");
  if (::geteuid() != 0) {
    // Without root there is no user to switch to and no chroot.
    const passwd *user = ::getpwuid(::geteuid());
    const group *group = ::getgrgid(::getegid());
    if (!user || !group) {
      FError = QStringLiteral("cannot name the current user and group");
      return false;
    }
    identity =
        QStringLiteral("default_internal_user = %1\ndefault_internal_group = %2\n"
                       "default_login_user = %1\n")
            .arg(QString::fromLocal8Bit(user->pw_name), QString::fromLocal8Bit(group->gr_name));
    for (const char *service : {"imap-login", "pop3-login", "anvil", "auth", "auth-worker", "imap",
                                "pop3", "log", "config", "stats", "dict", "dict-async"})
      identity += QStringLiteral("service %1 {\n  chroot =\n}\n").arg(QLatin1String(service));
  }
  QString oauth2;
  if (!FIntrospection.isEmpty()) {
    // A password that fails the file goes on to the token check and back.
    oauth2 = QStringLiteral("passdb {\n  driver = oauth2\n  mechanisms = xoauth2 oauthbearer\n"
                            "  args = @/oauth2.conf.ext\n}\n");
    QFile conf(FFolder + QStringLiteral("/oauth2.conf.ext"));
    const QString settings = QStringLiteral("introspection_mode = post\n"
                                            "introspection_url = %1\n"
                                            "force_introspection = yes\n"
                                            "username_attribute = username\n"
                                            "active_attribute = active\n"
                                            "active_value = true\n")
                                 .arg(FIntrospection);
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        conf.write(settings.toUtf8()) < 0) {
      FError = QStringLiteral("cannot write the oauth2 settings");
      return false;
    }
  }
  text.replace(QStringLiteral("OAUTH2PASSDB"), oauth2)
      .replace(QStringLiteral("MECHANISMS"),
               FIntrospection.isEmpty() ? QString() : QStringLiteral("xoauth2 oauthbearer"));
  text.replace(QStringLiteral("LISTEN"),
               (QStringList{QStringLiteral("127.0.0.1")} + FExtraListen).join(QStringLiteral(", ")))
      .replace(QStringLiteral("IDENTITY"), identity)
      .replace(QStringLiteral("MAILUID"), QString::number(MailUid()))
      .replace(QStringLiteral("MAILGID"), QString::number(MailGid()));
  text.replace(QLatin1Char('@'), FFolder)
      .replace(QStringLiteral("<CERT"), QLatin1Char('<') + certFile)
      .replace(QStringLiteral("<KEY"), QLatin1Char('<') + keyFile)
      .replace(QStringLiteral("IMAPS"), QString::number(FPorts[3]))
      .replace(QStringLiteral("IMAP"), QString::number(FPorts[2]))
      .replace(QStringLiteral("POP3S"), QString::number(FPorts[1]))
      .replace(QStringLiteral("POP3"), QString::number(FPorts[0]));
  QFile file(ConfigFile());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
    FError = QStringLiteral("cannot write ") + ConfigFile();
    return false;
  }
  return true;
}

bool TDovecotServer::WaitUntilReady() {
  // The ports listen before the login and auth processes can serve, so only a
  // successful login counts.
  const QDeadlineTimer deadline(ReadyTimeoutMs);
  while (!deadline.hasExpired()) {
    if (FProcess.state() == QProcess::NotRunning || FProcess.waitForFinished(0)) {
      FError =
          QStringLiteral("dovecot exited: ") + QString::fromUtf8(FProcess.readAll()) + LogTail();
      return false;
    }
    if (ProbeImapLogin(FPorts[2], FProbeUser, FProbePassword, deadline) &&
        ProbePop3Greeting(FPorts[0], deadline))
      return true;
    QThread::msleep(10);
  }
  FError = QStringLiteral("dovecot did not accept a login in time") + LogTail();
  return false;
}

void TDovecotServer::Stop() {
  if (FProcess.state() == QProcess::NotRunning)
    return;
  // A graceful stop costs a second (the master sleeps to let its log process
  // drain). Nothing in the throwaway folder needs a clean shutdown, so the
  // whole group is killed and the stop waits until no member is left.
  const pid_t group = pid_t(FProcess.processId());
  ::kill(-group, SIGKILL);
  FProcess.waitForFinished(5000);
  const QDeadlineTimer deadline(5000);
  while (GroupHasLiveMembers(group) && !deadline.hasExpired())
    QThread::msleep(5);
}

QString TDovecotServer::LogTail() const {
  QFile log(FFolder + QStringLiteral("/log"));
  if (!log.open(QIODevice::ReadOnly))
    return {};
  return QStringLiteral("\n") + QString::fromUtf8(log.readAll().right(2000));
}

bool TDovecotServer::EnsureFolder() {
  if (!FFolder.isEmpty())
    return true;
  // Dovecot's socket paths live under base_dir, and a long path breaks them.
  QByteArray pattern("/tmp/dvXXXXXX");
  if (!::mkdtemp(pattern.data())) {
    FError = QStringLiteral("cannot create a folder under /tmp");
    return false;
  }
  FFolder = QFile::decodeName(pattern);
  // uid 5000 must be able to reach its home below this folder.
  const QFileDevice::Permissions open755 = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther;
  const QDir folder(FFolder);
  if (!QFile::setPermissions(FFolder, open755) || !folder.mkpath(QStringLiteral("run")) ||
      !folder.mkpath(QStringLiteral("state")) || !folder.mkpath(QStringLiteral("home")) ||
      !folder.mkpath(QStringLiteral("users")) ||
      !QFile::setPermissions(folder.filePath(QStringLiteral("home")), open755)) {
    FError = QStringLiteral("cannot prepare ") + FFolder;
    return false;
  }
  return true;
}

bool TDovecotServer::AddUser(const QString &user, const QString &password) {
  static const QRegularExpression bad(QStringLiteral("[:\\r\\n/]"));
  if (!EnsureFolder())
    return false;
  if (user.isEmpty() || user.contains(bad) || password.contains(bad)) {
    FError = QStringLiteral("user name or password not usable in the password file");
    return false;
  }
  const QString home = FFolder + QStringLiteral("/home/") + user;
  const QString maildir = home + QStringLiteral("/Maildir");
  for (const QString &path : {home, maildir, maildir + QStringLiteral("/cur"),
                              maildir + QStringLiteral("/new"), maildir + QStringLiteral("/tmp")}) {
    if (!MakeMailFolder(path)) {
      FError = QStringLiteral("cannot create ") + path;
      return false;
    }
  }
  // One password file per user: Dovecot looks at a changed password file at
  // most once a second, so a user added to a shared file could stay unknown
  // for that long. A new file is read at its first use.
  QFile passwd(FFolder + QStringLiteral("/users/") + user);
  if (passwd.exists() || !passwd.open(QIODevice::WriteOnly) ||
      passwd.write((user + QStringLiteral(":{PLAIN}") + password + QLatin1Char('\n')).toUtf8()) <
          0) {
    FError = QStringLiteral("cannot write a password file for ") + user;
    return false;
  }
  return true;
}

QString TDovecotServer::DeliverNew(const QString &user, const QByteArray &raw) {
  return Deliver(user, raw, QStringLiteral("new"), QString());
}

QString TDovecotServer::DeliverWithFlags(const QString &user, const QByteArray &raw,
                                         const QString &flags) {
  // Maildir wants the letters in ASCII order.
  QString letters = flags;
  std::sort(letters.begin(), letters.end());
  return Deliver(user, raw, QStringLiteral("cur"), QStringLiteral(":2,") + letters);
}

QString TDovecotServer::Deliver(const QString &user, const QByteArray &raw,
                                const QString &subFolder, const QString &suffix) {
  // Dovecot gives new files their UIDs in the order of the time stamp that
  // starts the name, so a running number there keeps the delivery order.
  ++FSequence;
  const QString name = QStringLiteral("%1.M%2P%3.vandrel")
                           .arg(1000000000 + FSequence)
                           .arg(FSequence)
                           .arg(::getpid());
  const QString maildir = FFolder + QStringLiteral("/home/") + user + QStringLiteral("/Maildir/");
  const QString temporary = maildir + QStringLiteral("tmp/") + name;
  const QString final = maildir + subFolder + QLatin1Char('/') + name + suffix;
  QFile file(temporary);
  if (!file.open(QIODevice::WriteOnly) || file.write(raw) != raw.size()) {
    FError = QStringLiteral("cannot write ") + temporary;
    return {};
  }
  file.close();
  if (::chown(QFile::encodeName(temporary).constData(), MailUid(), MailGid()) != 0 ||
      !QFile::rename(temporary, final)) {
    FError = QStringLiteral("cannot deliver ") + final;
    return {};
  }
  return final;
}

std::optional<QMap<uint, QStringList>> TDovecotServer::Flags(const QString &user) {
  QProcess doveadm;
  doveadm.start(QStringLiteral("doveadm"),
                {QStringLiteral("-c"), ConfigFile(), QStringLiteral("-f"), QStringLiteral("tab"),
                 QStringLiteral("fetch"), QStringLiteral("-u"), user, QStringLiteral("uid flags"),
                 QStringLiteral("mailbox"), QStringLiteral("INBOX"), QStringLiteral("all")});
  if (!doveadm.waitForFinished(30000) || doveadm.exitStatus() != QProcess::NormalExit ||
      doveadm.exitCode() != 0) {
    FError = QStringLiteral("doveadm fetch failed: ") +
             QString::fromUtf8(doveadm.readAllStandardError());
    return std::nullopt;
  }
  QMap<uint, QStringList> result;
  const QList<QByteArray> lines = doveadm.readAllStandardOutput().split('\n');
  // The first line names the columns.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> columns = lines[i].split('\t');
    if (columns.size() != 2)
      continue;
    QStringList flags;
    for (const QByteArray &flag : columns[1].split(' '))
      if (!flag.isEmpty() && flag != "\\Recent")
        flags << QString::fromUtf8(flag);
    flags.sort();
    result.insert(columns[0].toUInt(), flags);
  }
  return result;
}
