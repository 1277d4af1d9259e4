// Header scans of a large INBOX on a private Dovecot: POP3 and IMAP, plain and
// implicit TLS, headers only. Prints time and commands per message.
//
//   bench_mail [SIZES...]     default: 1000 5000

#include "BenchSupport.h"
#include "mail/MailStats.h"
#include "mail/MailStream.h"
#include "mail/QueryEmails.h"
#include "support/DovecotServer.h"
#include "support/TestCertificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString Password = QStringLiteral("bench");
constexpr int Runs = 3;

// A plausible message of about 2 KB: a dozen header fields, some encoded.
QByteArray GeneratedMessage(int number) {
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
                   "X-Mailer: bench\r\n\r\n";
  for (int line = 0; line < 20; ++line)
    raw += "Line " + QByteArray::number(line) +
           " of the body, long enough to look like ordinary prose in a mail.\r\n";
  return raw;
}

struct TResult {
  qint64 BestNs = 0;
  TMailStats Stats;
  size_t Listed = 0;
};

TResult Measure(const TAccountItemData &account) {
  TResult result;
  for (int run = 0; run <= Runs; ++run) {
    TMessageHeaders headers;
    ResetMailStats();
    QElapsedTimer timer;
    timer.start();
    const bool ok = account.ServerType == asPOP3 ? QueryPOP3Headers(account, headers, false)
                                                 : QueryIMAPHeaders(account, headers, false);
    const qint64 elapsed = timer.nsecsElapsed();
    if (!ok)
      return {};
    // Run 0 warms up Dovecot's index and caches.
    if (run > 0 && (result.BestNs == 0 || elapsed < result.BestNs)) {
      result.BestNs = elapsed;
      result.Stats = MailStats();
      result.Listed = headers.size();
    }
  }
  return result;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  std::vector<int> sizes;
  for (const QString &argument : app.arguments().mid(1))
    sizes.push_back(argument.toInt());
  if (sizes.empty())
    sizes = {1000, 5000};

  QTemporaryDir caFolder;
  TDovecotServer dovecot;
  if (!StartBenchDovecot(dovecot, caFolder))
    return 1;

  std::printf("%8s  %-4s  %-3s  %9s  %7s  %8s  %8s  %9s\n", "messages", "prot", "TLS", "total ms",
              "ms/msg", "cmds/msg", "KB read", "net wait%");
  for (const int size : sizes) {
    const QString user = QStringLiteral("bench%1").arg(size);
    if (!dovecot.AddUser(user, Password)) {
      std::fprintf(stderr, "%s\n", qPrintable(dovecot.ErrorString()));
      return 1;
    }
    for (int i = 1; i <= size; ++i)
      if (dovecot.DeliverNew(user, GeneratedMessage(i)).isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(dovecot.ErrorString()));
        return 1;
      }
    for (const TServerAccountType type : {asPOP3, asIMAP})
      for (const bool tls : {false, true}) {
        TAccountItemData account;
        account.HostName = QStringLiteral("localhost");
        account.Port = type == asPOP3 ? (tls ? dovecot.Pop3TlsPort() : dovecot.Pop3Port())
                                      : (tls ? dovecot.ImapTlsPort() : dovecot.ImapPort());
        account.LoginName = user;
        account.Password = Password;
        account.Security = tls ? asSSLTLS : asNone;
        account.SSLMethod = sslvSSLv23;
        account.ServerType = type;
        const TResult result = Measure(account);
        if (result.Listed != size_t(size)) {
          std::fprintf(stderr, "scan of %d messages listed %zu\n%s\n", size, result.Listed,
                       qPrintable(dovecot.LogTail()));
          return 1;
        }
        const double ms = result.BestNs / 1e6;
        std::printf("%8d  %-4s  %-3s  %9.1f  %7.3f  %8.2f  %8.0f  %8.0f%%\n", size,
                    type == asPOP3 ? "POP3" : "IMAP", tls ? "yes" : "no", ms, ms / size,
                    double(result.Stats.CommandsSent) / size, result.Stats.BytesRead / 1024.0,
                    100.0 * double(result.Stats.NetworkWaitNs) / double(result.BestNs));
        std::fflush(stdout);
      }
  }
  std::printf("best of %d runs after one warm-up run; every message unseen; RetrieveFull off\n",
              Runs);
  return 0;
}
