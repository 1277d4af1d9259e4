// Mail benchmarks on a private Dovecot.
//
//   bench_mail [--only pop3|imap] [--plain|--tls] [--runs N] [SIZES...]
//       Header scans of large INBOXes, every message unseen, RetrieveFull off:
//       time, commands per message and the process's peak RSS so far.
//       Default sizes: 1000 5000.
//   bench_mail --delay MS [--no-pipelining]
//       One check through a proxy that delays each direction by MS: round
//       trips and time for IMAP 5000 with 50 unseen, IMAP 1000 with 10,
//       POP3 5000 and 1000 (headers only), and IMAP 5000/50 with the new
//       messages fetched whole.
//   bench_mail --rss MB [--message-kb KB]
//       Peak memory of one check with a forwarding item over a POP3 maildrop
//       of MB megabytes of new mail in messages of KB (default 10240),
//       forwarded to a local SMTP server.
//   bench_mail --checker N [--item-subject TEXT] [--wrap COMMAND]
//       the peak RSS of vandrel-check checking a POP3 maildrop of N new
//       messages that all match an item with a balloon (a catch-all one, or
//       one for subjects holding TEXT: "number" is in every subject, and
//       matching then compares upper-case forms); --wrap runs it under
//       COMMAND ("/usr/bin/time -v", "heaptrack -o FILE"), whose report goes
//       to the terminal.
//   bench_mail --records
//       the message records files of ten accounts at their bound: their
//       size and the time a start takes to read them.
//   bench_mail --goals MS [SIZES...]
//       Repeated checks through the MS proxy: IMAP of SIZES[0] (default
//       50000) with one in 500 unseen, without and with the account's memory
//       (the second check of an unchanged mailbox), and POP3 of SIZES[1]
//       (default 5000) checked twice with nothing new: time, waits, bytes.
//   --header-kb KB pads every generated header to about KB kilobytes (real
//       mail's headers are 1 KB and more; the plain ones are 0.5 KB).
//
// --no-pipelining sends one command at a time, as a server without
// pipelining would get them.

#include "BenchSupport.h"
#include "DelayProxy.h"
#include "core/SettingsFolder.h"
#include "mail/monitor/CheckCycle.h"
#include "mail/monitor/KnownMessageList.h"
#include "mail/monitor/QueryEmails.h"
#include "mail/scan/ScanMemory.h"
#include "mail/transport/MailStats.h"
#include "mail/transport/MailStream.h"
#include "mail/transport/Pipelining.h"
#include "storage/AccountItems.h"
#include "storage/MessageRecords.h"
#include "storage/NotifyItems.h"
#include "support/DovecotServer.h"
#include "support/RecordingHost.h"
#include "support/SmtpSink.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

const QString Password = QStringLiteral("bench");
int HeaderKb = 0;

// A plausible message of about 2 KB: a dozen header fields, some encoded.
QByteArray GeneratedMessage(int number, int bodyLines = 20) {
  const QByteArray n = QByteArray::number(number);
  QByteArray raw = "Return-Path: <sender" + n +
                   "@example.org>\r\n"
                   "Received: from mx.example.org (mx.example.org [192.0.2.1])\r\n"
                   "\tby mail.example.net with ESMTPS id " +
                   n +
                   "\r\n"
                   "\tfor <me@example.net>; Mon, 2 Jun 2025 10:00:00 +0200\r\n"
                   "From: =?UTF-8?Q?J=C3=B6rg_Sender_" +
                   n + "?= <sender" + n +
                   "@example.org>\r\n"
                   "To: Me <me@example.net>\r\n"
                   "Subject: =?UTF-8?B?R3LDvMOfZQ==?= number " +
                   n +
                   "\r\n"
                   "Date: Mon, 2 Jun 2025 10:00:00 +0200\r\n"
                   "Message-ID: <" +
                   n +
                   ".bench@example.org>\r\n"
                   "MIME-Version: 1.0\r\n"
                   "Content-Type: text/plain; charset=utf-8\r\n"
                   "Content-Transfer-Encoding: 8bit\r\n"
                   "X-Mailer: bench\r\n";
  // Folded like a signature field, to the asked header size.
  if (HeaderKb > 0 && raw.size() < HeaderKb * 1024) {
    raw += "X-Signature: v=1; a=rsa-sha256; b=";
    for (qsizetype line = 0; raw.size() < HeaderKb * 1024 - 80; ++line)
      raw += QByteArray(70, char('A' + (number + line) % 26)) + "\r\n\t";
    raw += "end\r\n";
  }
  raw += "\r\n";
  raw.reserve(raw.size() + bodyLines * 80);
  for (int line = 0; line < bodyLines; ++line)
    raw += "Line " + QByteArray::number(line) +
           " of the body, long enough to look like ordinary prose in a mail.\r\n";
  return raw;
}

TAccountItemData Account(TServerAccountType type, quint16 port, bool tls, const QString &user) {
  TAccountItemData account;
  account.GUID = CreateGUID();
  account.HostName = QStringLiteral("localhost");
  account.Port = port;
  account.LoginName = user;
  account.Password = Password;
  account.Security = tls ? asSSLTLS : asNone;
  account.SSLMethod = sslvSSLv23;
  account.ServerType = type;
  return account;
}

// The one context of this program.
TCheckContext &Context() {
  static TCheckContext context;
  return context;
}

bool Scan(const TAccountItemData &account, TMessageHeaders &headers, bool retrieveFull,
          TScanMemory *memory = nullptr) {
  return account.ServerType == asPOP3
             ? QueryPOP3Headers(Context(), account, headers, retrieveFull, memory)
             : QueryIMAPHeaders(Context(), account, headers, retrieveFull, memory);
}

// Fills a new user's INBOX; every unseenEvery-th message is unseen, the
// others are read (0 = all unseen).
bool Fill(TDovecotServer &dovecot, const QString &user, int size, int unseenEvery) {
  if (!dovecot.AddUser(user, Password))
    return false;
  for (int i = 1; i <= size; ++i) {
    const bool unseen = unseenEvery == 0 || i % unseenEvery == 0;
    const QString path = unseen ? dovecot.DeliverNew(user, GeneratedMessage(i))
                                : dovecot.DeliverWithFlags(user, GeneratedMessage(i), "S");
    if (path.isEmpty())
      return false;
  }
  return true;
}

long PeakRssKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int LocalScans(TDovecotServer &dovecot, const std::vector<int> &sizes, const QString &only,
               int tlsFilter, int runs) {
  std::printf("%8s  %-4s  %-3s  %9s  %7s  %8s  %8s  %9s  %7s\n", "messages", "prot", "TLS",
              "total ms", "ms/msg", "cmds/msg", "KB read", "net wait%", "peak MB");
  for (const int size : sizes) {
    const QString user = QStringLiteral("bench%1").arg(size);
    if (!Fill(dovecot, user, size, 0)) {
      std::fprintf(stderr, "%s\n", qPrintable(dovecot.ErrorString()));
      return 1;
    }
    for (const TServerAccountType type : {asPOP3, asIMAP})
      for (const bool tls : {false, true}) {
        if ((!only.isEmpty() && only != (type == asPOP3 ? "pop3" : "imap")) ||
            (tlsFilter >= 0 && tlsFilter != int(tls)))
          continue;
        const quint16 port = type == asPOP3 ? (tls ? dovecot.Pop3TlsPort() : dovecot.Pop3Port())
                                            : (tls ? dovecot.ImapTlsPort() : dovecot.ImapPort());
        const TAccountItemData account = Account(type, port, tls, user);
        qint64 best = 0;
        TMailStats stats;
        // Run 0 warms up Dovecot's index and caches.
        for (int run = 0; run <= runs; ++run) {
          TMessageHeaders headers;
          Context().Stats = TMailStats();
          QElapsedTimer timer;
          timer.start();
          const bool ok = Scan(account, headers, false);
          const qint64 elapsed = timer.nsecsElapsed();
          if (!ok || headers.size() != size_t(size)) {
            std::fprintf(stderr, "scan of %d messages listed %zu\n%s\n", size, headers.size(),
                         qPrintable(dovecot.LogTail()));
            return 1;
          }
          if (run > 0 && (best == 0 || elapsed < best)) {
            best = elapsed;
            stats = Context().Stats;
          }
        }
        const double ms = best / 1e6;
        // The process's peak so far: with --only and one size, that of this scan.
        std::printf("%8d  %-4s  %-3s  %9.1f  %7.3f  %8.2f  %8.0f  %8.0f%%  %7ld\n", size,
                    type == asPOP3 ? "POP3" : "IMAP", tls ? "yes" : "no", ms, ms / size,
                    double(stats.CommandsSent) / size, stats.BytesRead / 1024.0,
                    100.0 * double(stats.NetworkWaitNs) / double(best), PeakRssKb() / 1024);
        std::fflush(stdout);
      }
  }
  std::printf("best of %d runs after one warm-up run; every message unseen; RetrieveFull off; "
              "pipelining %s\n",
              runs, Context().Settings.Pipelining ? "on" : "off");
  return 0;
}

int Latency(TDovecotServer &dovecot, int delayMs) {
  struct TCase {
    TServerAccountType Type;
    int Size;
    int UnseenEvery; // 0 = all listed
    bool RetrieveFull;
  };
  const TCase cases[] = {{asIMAP, 5000, 100, false},
                         {asIMAP, 1000, 100, false},
                         {asPOP3, 5000, 0, false},
                         {asPOP3, 1000, 0, false},
                         {asIMAP, 5000, 100, true}};
  std::printf("delay %d ms each way, pipelining %s, plain connections\n", delayMs,
              Context().Settings.Pipelining ? "on" : "off");
  std::printf("%-4s %8s %7s %6s %6s %6s %9s %9s %8s\n", "prot", "messages", "listed", "whole",
              "RTs", "turns", "time ms", "direct ms", "commands");
  int userNumber = 0;
  for (const TCase &c : cases) {
    const QString user = QStringLiteral("latency%1").arg(++userNumber);
    if (!Fill(dovecot, user, c.Size, c.UnseenEvery)) {
      std::fprintf(stderr, "%s\n", qPrintable(dovecot.ErrorString()));
      return 1;
    }
    TDelayProxy proxy(c.Type == asPOP3 ? dovecot.Pop3Port() : dovecot.ImapPort(), delayMs);
    const TAccountItemData account = Account(c.Type, proxy.Port(), false, user);
    TMessageHeaders headers;
    // Dovecot builds its index on the first scan: a warm-up run without the
    // delay, then one timed without it (what the server itself costs).
    TAccountItemData direct = account;
    direct.Port = c.Type == asPOP3 ? dovecot.Pop3Port() : dovecot.ImapPort();
    Scan(direct, headers, false);
    Context().RecordsOf(account.GUID)->Handled.Clear();
    QElapsedTimer directTimer;
    directTimer.start();
    Scan(direct, headers, c.RetrieveFull);
    const qint64 directMs = directTimer.elapsed();
    Context().RecordsOf(account.GUID)->Handled.Clear();
    proxy.ResetTurns();
    Context().Stats = TMailStats();
    QElapsedTimer timer;
    timer.start();
    const bool ok = Scan(account, headers, c.RetrieveFull);
    const qint64 elapsed = timer.elapsed();
    if (!ok) {
      std::fprintf(stderr, "scan failed\n%s\n", qPrintable(dovecot.LogTail()));
      return 1;
    }
    std::printf("%-4s %8d %7zu %6s %6lld %6lld %9lld %9lld %8llu\n",
                c.Type == asPOP3 ? "POP3" : "IMAP", c.Size, headers.size(),
                c.RetrieveFull ? "yes" : "no", proxy.RoundTrips(), proxy.Turns(), elapsed, directMs,
                static_cast<unsigned long long>(Context().Stats.CommandsSent));
    std::fflush(stdout);
  }
  std::printf("RTs: times the client waited a whole round trip for an answer; turns: times it\n"
              "spoke after the server; direct: the same check without the proxy\n");
  return 0;
}

// Checks through a delay proxy as they repeat: the first one of a mailbox,
// and the next one when nothing changed (with the memory a program keeps
// per account, where the scans have one).
int Goals(TDovecotServer &dovecot, int delayMs, const std::vector<int> &sizes) {
  const int imapSize = sizes.size() > 0 ? sizes[0] : 50000;
  const int pop3Size = sizes.size() > 1 ? sizes[1] : 5000;
  std::printf("delay %d ms each way, plain connections\n", delayMs);
  std::printf("%-34s %7s %9s %6s %10s %10s %8s\n", "check", "listed", "time ms", "waits", "bytes",
              "KB read", "commands");
  struct TCase {
    TServerAccountType Type;
    int Size;
    int UnseenEvery;
  };
  int userNumber = 0;
  for (const TCase &c : {TCase{asIMAP, imapSize, 500}, TCase{asPOP3, pop3Size, 0}}) {
    const QString user = QStringLiteral("goals%1").arg(++userNumber);
    if (!Fill(dovecot, user, c.Size, c.UnseenEvery)) {
      std::fprintf(stderr, "%s\n", qPrintable(dovecot.ErrorString()));
      return 1;
    }
    TDelayProxy proxy(c.Type == asPOP3 ? dovecot.Pop3Port() : dovecot.ImapPort(), delayMs);
    const TAccountItemData account = Account(c.Type, proxy.Port(), false, user);
    TMessageHeaders headers;
    // Dovecot builds its index on the first scan: a warm-up run first.
    Scan(account, headers, false);
    auto memory = std::make_unique<TScanMemory>();
    const QString name =
        QStringLiteral("%1 %2").arg(c.Type == asPOP3 ? "POP3" : "IMAP").arg(c.Size);
    const struct {
      QString Label;
      TScanMemory *Memory;
    } runs[] = {{name + " full check", nullptr},
                {name + " first check, memory", memory.get()},
                {name + " next check, unchanged", memory.get()}};
    for (const auto &run : runs) {
      Context().RecordsOf(account.GUID)->Handled.Clear();
      proxy.ResetTurns();
      Context().Stats = TMailStats();
      QElapsedTimer timer;
      timer.start();
      const bool ok = Scan(account, headers, false, run.Memory);
      const qint64 elapsed = timer.elapsed();
      if (!ok) {
        std::fprintf(stderr, "scan failed\n%s\n", qPrintable(dovecot.LogTail()));
        return 1;
      }
      std::printf("%-34s %7zu %9lld %6lld %10lld %10.1f %8llu\n", qPrintable(run.Label),
                  headers.size(), elapsed, proxy.RoundTrips(), proxy.Bytes(),
                  Context().Stats.BytesRead / 1024.0,
                  static_cast<unsigned long long>(Context().Stats.CommandsSent));
      std::fflush(stdout);
    }
  }
  std::printf("waits: times the client waited a whole round trip for an answer (greeting\n"
              "included); bytes: both directions through the proxy\n");
  return 0;
}

int PeakMemory(TDovecotServer &dovecot, int megabytes, int messageKb) {
  TTempHome home;
  const QString user = QStringLiteral("rss");
  if (!dovecot.AddUser(user, Password))
    return 1;
  const int count = std::max(1, megabytes * 1024 / messageKb);
  for (int i = 1; i <= count; ++i)
    if (dovecot.DeliverNew(user, GeneratedMessage(i, messageKb * 1024 / 82)).isEmpty())
      return 1;
  TSmtpSink sink;
  if (!sink.Start()) {
    std::fprintf(stderr, "%s\n", qPrintable(sink.ErrorString()));
    return 1;
  }
  TAccountItemData account = Account(asPOP3, dovecot.Pop3Port(), false, user);
  auto item = TNotifyItemData::Create();
  item->ItemName = QStringLiteral("Forward all");
  item->AccountGUID = EmptyGUID;
  item->SendEMail = true;
  AddNotificationItem(*item);

  TRecordingHost host;
  host.RealForward = true;
  host.Settings.To = QStringLiteral("me@home.example");
  host.Outgoing = Account(asSMTP, sink.Port(), false, QString());
  const long before = PeakRssKb();
  QElapsedTimer timer;
  timer.start();
  const std::optional<int> total = CheckEmails(Context(), host, {account});
  const qint64 elapsed = timer.elapsed();
  if (total != count || !host.Warnings.isEmpty() || !sink.WaitForMessages(count, 120000)) {
    std::fprintf(stderr, "check found %d, warnings: %s\n", total.value_or(-1),
                 qPrintable(host.Warnings.join(QLatin1Char('\n'))));
    return 1;
  }
  std::printf("POP3 maildrop of %d new messages of %d KB, each forwarded: peak RSS %ld MB "
              "(%ld MB before the check), %lld ms\n",
              count, messageKb, PeakRssKb() / 1024, before / 1024, elapsed);
  return 0;
}

// vandrel-check on a POP3 maildrop of count new messages, one catch-all
// item with a balloon: the peak RSS of the whole checker process.
int CheckerPeak(TDovecotServer &dovecot, int count, const QString &itemSubject,
                const QString &wrap) {
  TTempHome home;
  const QString user = QStringLiteral("checker");
  if (!Fill(dovecot, user, count, 0))
    return 1;
  QTemporaryDir settings;
  const QString folder = settings.path() + QLatin1Char('/');
  SetSettingsFolderOverride(folder);
  TAccountItemData account = Account(asPOP3, dovecot.Pop3Port(), false, user);
  account.ItemName = QStringLiteral("Big");
  AddAccountItem(account);
  auto item = TNotifyItemData::Create();
  item->ItemName = QStringLiteral("Everything");
  item->AccountGUID = EmptyGUID;
  item->Subject = itemSubject;
  item->PopUpBalloon = true;
  item->PlaySound = false;
  AddNotificationItem(*item);
  SetSettingsFolderOverride(QString());
  QProcess checker;
  QStringList command = QProcess::splitCommand(wrap);
  command << QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/vandrel-check")
          << QStringLiteral("--settings-dir") << folder << QStringLiteral("--json")
          << QStringLiteral("--keep-passphrase-file");
  if (!wrap.isEmpty())
    checker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  checker.start(command.takeFirst(), command);
  if (!checker.waitForFinished(600000) || checker.exitCode() != 0) {
    std::fprintf(stderr, "vandrel-check failed: %s\n", checker.readAllStandardError().constData());
    return 1;
  }
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  // What it found, from its last line (the total event).
  const QList<QByteArray> lines = checker.readAllStandardOutput().trimmed().split('\n');
  const QByteArray balloon = lines.size() >= 3 ? lines[lines.size() - 3] : QByteArray();
  // The digest shows that a change of the checker's memory left its events as they were.
  std::printf("vandrel-check, POP3 maildrop of %d new messages: peak RSS %ld MB; balloon of %lld "
              "lines (SHA-1 %s); %s\n",
              count, usage.ru_maxrss / 1024, static_cast<long long>(balloon.count("\\r\\n")),
              QCryptographicHash::hash(balloon, QCryptographicHash::Sha1).toHex().constData(),
              lines.constLast().constData());
  return 0;
}

// The message records of ten accounts at their bound: the size of the files
// and how long a start takes to read them all.
int Records() {
  QTemporaryDir folder;
  const QString path = folder.path() + QLatin1Char('/');
  std::vector<QUuid> guids;
  for (int a = 0; a < 10; ++a) {
    guids.push_back(QUuid::createUuid());
    TMessageRecords records;
    records.Handled.SetFile(MessageRecordFile(path, guids.back(), mrHandled));
    records.Alerted.SetFile(MessageRecordFile(path, guids.back(), mrAlerted));
    // Two listings: the bound, then as many new ones again, so the oldest went.
    for (int listing = 0; listing < 2; ++listing) {
      for (qint64 uid = 1; uid <= TKnownMessageList::Bound; ++uid) {
        const TMessageIdentity id = ImapIdentity(a + 1, listing * TKnownMessageList::Bound + uid);
        records.Handled.Touch(id);
        records.Alerted.Touch(id);
      }
      records.Handled.EndListing();
      records.Alerted.EndListing();
    }
  }
  qint64 bytes = 0;
  for (const QFileInfo &file : QDir(path).entryInfoList(QDir::Files))
    bytes += file.size();
  QElapsedTimer timer;
  timer.start();
  TCheckContext context;
  context.RecordsFolder = path;
  qsizetype identities = 0;
  for (const QUuid &guid : guids) {
    const auto records = context.RecordsOf(guid);
    identities += records->Handled.Count() + records->Alerted.Count();
  }
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  std::printf("10 accounts at the bound: %lld identities in %lld bytes of files, read in %.2f ms\n",
              static_cast<long long>(identities), static_cast<long long>(bytes), ms);
  return identities == 20 * TKnownMessageList::Bound ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  std::vector<int> sizes;
  QString only;
  int tlsFilter = -1;
  int runs = 3;
  int delayMs = -1;
  int rssMb = 0;
  int messageKb = 10240;
  int goalsDelay = -1;
  int checkerSize = 0;
  QString checkerWrap;
  QString checkerSubject;
  const QStringList args = app.arguments().mid(1);
  if (args == QStringList{QStringLiteral("--records")})
    return Records();
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString &arg = args[i];
    if (arg == QLatin1String("--only") && i + 1 < args.size())
      only = args[++i].toLower();
    else if (arg == QLatin1String("--plain"))
      tlsFilter = 0;
    else if (arg == QLatin1String("--tls"))
      tlsFilter = 1;
    else if (arg == QLatin1String("--runs") && i + 1 < args.size())
      runs = args[++i].toInt();
    else if (arg == QLatin1String("--delay") && i + 1 < args.size())
      delayMs = args[++i].toInt();
    else if (arg == QLatin1String("--rss") && i + 1 < args.size())
      rssMb = args[++i].toInt();
    else if (arg == QLatin1String("--message-kb") && i + 1 < args.size())
      messageKb = std::max(1, args[++i].toInt());
    else if (arg == QLatin1String("--header-kb") && i + 1 < args.size())
      HeaderKb = args[++i].toInt();
    else if (arg == QLatin1String("--goals") && i + 1 < args.size())
      goalsDelay = args[++i].toInt();
    else if (arg == QLatin1String("--checker") && i + 1 < args.size())
      checkerSize = args[++i].toInt();
    else if (arg == QLatin1String("--item-subject") && i + 1 < args.size())
      checkerSubject = args[++i];
    else if (arg == QLatin1String("--wrap") && i + 1 < args.size())
      checkerWrap = args[++i];
    else if (arg == QLatin1String("--no-pipelining"))
      Context().Settings.Pipelining = false;
    else
      sizes.push_back(arg.toInt());
  }
  if (sizes.empty() && goalsDelay < 0)
    sizes = {1000, 5000};

  QTemporaryDir caFolder;
  TDovecotServer dovecot;
  if (!StartBenchDovecot(dovecot, caFolder, Context()))
    return 1;
  if (rssMb > 0)
    return PeakMemory(dovecot, rssMb, messageKb);
  if (checkerSize > 0)
    return CheckerPeak(dovecot, checkerSize, checkerSubject, checkerWrap);
  if (goalsDelay >= 0)
    return Goals(dovecot, goalsDelay, sizes);
  if (delayMs >= 0)
    return Latency(dovecot, delayMs);
  return LocalScans(dovecot, sizes, only, tlsFilter, runs);
}
