// One whole check cycle over many accounts on a private Dovecot, with
// notification items on disk, split into network, parsing, matching and file
// reading. Prints one table row per run.
//
//   bench_cycle [ACCOUNTS [MESSAGES [ITEMS]]]   default: 10 1000 20

#include "BenchSupport.h"
#include "alerts/SoundLogic.h"
#include "core/SettingsFolder.h"
#include "mail/monitor/CheckCycle.h"
#include "mail/monitor/KnownMessageList.h"
#include "mail/monitor/MailMonitor.h"
#include "mail/transport/MailStats.h"
#include "mail/transport/MailStream.h"
#include "platform/linux/LinuxAudioEngine.h"
#include "storage/NotifyItems.h"
#include "support/DovecotServer.h"
#include "support/RecordingHost.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>

namespace {

// The password of every bench user and account.
const QString Password = QStringLiteral("bench");
// Subject words, picked by message number % 10; items use their lower-case forms.
const char *const Topics[] = {"Invoice", "Report", "Lunch", "Meeting", "Newsletter",
                              "Offer",   "Build",  "Alert", "Travel",  "Receipt"};

QByteArray Message(int account, int number) {
  const QByteArray n = QByteArray::number(number);
  const QByteArray topic = Topics[number % 10];
  return "Received: from mx.example.org by mail.example.net; Mon, 2 Jun 2025 10:00:00 +0200\r\n"
         "From: =?UTF-8?Q?J=C3=B6rg_" +
         n + "?= <sender" + QByteArray::number(number % 50) +
         "@example.org>\r\n"
         "To: Me <me@example.net>\r\n"
         "Subject: " +
         topic + " " + QByteArray::number(account) + "-" + n +
         "\r\n"
         "Date: Mon, 2 Jun 2025 10:00:00 +0200\r\n"
         "Message-ID: <" +
         n + "." + QByteArray::number(account) +
         "@example.org>\r\n"
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
         "A short body.\r\n";
}

// Converts chrono durations and raw nanosecond counts such as the stats fields to milliseconds.
double Ms(std::chrono::nanoseconds ns) {
  return ns.count() / 1e6;
}
double Ms(std::uint64_t ns) {
  return ns / 1e6;
}

} // namespace

// A sound of the given length: a 16-bit stereo tone, as long sounds are the
// ones whose decoding could hold up a thread.
bool WriteLongSound(const QString &path, int seconds) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  // Four bytes per frame: two channels of 16 bits. 300 s gives 13,230,000 frames and 52,920,000
  // data bytes, which fits in quint32.
  const quint32 rate = 44100, frames = rate * static_cast<quint32>(seconds);
  const quint32 dataBytes = frames * 4;
  auto u32 = [&](quint32 v) { file.write(reinterpret_cast<const char *>(&v), 4); };
  auto u16 = [&](quint16 v) { file.write(reinterpret_cast<const char *>(&v), 2); };
  file.write("RIFF");
  // The RIFF size counts what follows it: "WAVE", the 24-byte fmt chunk, the 8-byte data header,
  // and the samples (4 + 24 + 8 = 36, plus the data).
  u32(36 + dataBytes);
  file.write("WAVEfmt ");
  // fmt chunk: size 16, PCM format 1, 2 channels, sample rate, byte rate (rate*4), block align 4,
  // 16 bits per sample.
  u32(16);
  u16(1);
  u16(2);
  u32(rate);
  u32(rate * 4);
  u16(4);
  u16(16);
  file.write("data");
  u32(dataBytes);
  // Only one second (176,400 bytes) is built and then written seconds times, so memory use does
  // not grow with the length.
  QByteArray second(static_cast<int>(rate * 4), Qt::Uninitialized);
  auto *samples = reinterpret_cast<qint16 *>(second.data());
  // A 440 Hz sine of amplitude 8000, with the same sample in both channels.
  for (quint32 i = 0; i < rate; ++i)
    samples[2 * i] = samples[2 * i + 1] =
        static_cast<qint16>(8000 * std::sin(2 * M_PI * 440 * i / rate));
  for (int s = 0; s < seconds; ++s)
    file.write(second);
  // Write failures are caught here through the file's error state rather than after each write.
  return file.error() == QFile::NoError;
}

// Records like the tests' host, and plays the sounds for real.
class TSoundingHost : public TRecordingHost {
public:
  TSoundingHost(TSoundLogic &sound, int device) : FSound(sound), FDevice(device) {}
  // Records as the base does, then plays the sound and keeps the longest time one call took, which
  // shows how long starting a long looped sound holds the caller.
  void PlaySound(const QString &file, bool loop) override {
    TRecordingHost::PlaySound(file, loop);
    QElapsedTimer timer;
    timer.start();
    FSound.PlaySound(FDevice, file, loop);
    LongestSoundCallMs = std::max(LongestSoundCallMs, timer.elapsed());
  }
  qint64 LongestSoundCallMs = 0;

private:
  TSoundLogic &FSound;
  int FDevice;
};

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Arguments are read with toInt, so a non-number gives 0.
  const int accountCount = args.size() > 1 ? args[1].toInt() : 10;
  const int messageCount = args.size() > 2 ? args[2].toInt() : 1000;
  const int itemCount = args.size() > 3 ? args[3].toInt() : 20;

  TTempHome home;
  // Sounds go to ALSA's null device of this home: played, never heard.
  {
    QFile asoundrc(home.Path() + QStringLiteral("/.asoundrc"));
    if (!asoundrc.open(QIODevice::WriteOnly))
      return 1;
    asoundrc.write("pcm.!default {\n  type null\n}\n");
  }
  const QString longSound = home.Path() + QStringLiteral("/long.wav");
  // Five minutes, so the file is large and the sound still plays when the next cycle starts.
  const int soundSeconds = 300;
  if (!WriteLongSound(longSound, soundSeconds))
    return 1;
  QTemporaryDir caFolder;
  TDovecotServer dovecot;
  TCheckContext context;
  if (!StartBenchDovecot(dovecot, caFolder, context))
    return 1;

  // Half POP3, half IMAP, all over TLS; every message unseen.
  std::vector<std::unique_ptr<TAccountItemData>> accounts;
  TAccountList list;
  for (int a = 0; a < accountCount; ++a) {
    const QString user = QStringLiteral("bench%1").arg(a);
    if (!dovecot.AddUser(user, Password))
      return 1;
    for (int i = 1; i <= messageCount; ++i)
      if (dovecot.DeliverNew(user, Message(a, i)).isEmpty())
        return 1;
    auto account = std::make_unique<TAccountItemData>();
    account->GUID = CreateGUID();
    account->HostName = QStringLiteral("localhost");
    // Odd accounts use IMAP and even ones POP3; 10 accounts give 5 of each.
    account->ServerType = a % 2 ? asIMAP : asPOP3;
    account->Port = a % 2 ? dovecot.ImapTlsPort() : dovecot.Pop3TlsPort();
    account->Security = asSSLTLS;
    account->SSLMethod = sslvSSLv23;
    account->LoginName = user;
    account->Password = Password;
    list.push_back(account.get());
    accounts.push_back(std::move(account));
  }
  // CheckEmails works on these copies of the account data.
  TAccountSnapshot snapshot;
  for (const TAccountItemData *account : list)
    snapshot.push_back(*account);

  // Half the items global, half bound to accounts; subject and sender texts
  // that match some messages and miss others.
  for (int i = 0; i < itemCount; ++i) {
    auto item = TNotifyItemData::Create();
    item->ItemName = QStringLiteral("Item %1").arg(i);
    // Odd items are bound to account (i / 2) % accountCount, so i = 5 uses accounts[2]; even items
    // are global.
    item->AccountGUID = i % 2 ? accounts[i / 2 % accountCount]->GUID : EmptyGUID;
    // Messages only carry sender0 to sender49, so a sender item with i of 50 or more fits none of
    // them.
    if (i % 3 == 0)
      item->Sender = QStringLiteral("sender%1@").arg(i);
    else
      item->Subject = QString::fromLatin1(Topics[i % 10]).toLower() +
                      QStringLiteral(" %1-").arg(i % accountCount);
    item->RunCommand = true;
    // The command's path does not exist; the cmds column counts the commands the host records.
    item->RunCommandString = QStringLiteral("/nonexistent/command");
    // The first item that matches in a cycle plays the long sound, looped.
    item->PlaySound = true;
    item->AudioFileName = longSound;
    item->AudioLoop = true;
    AddNotificationItem(*item);
  }

  std::printf("%d accounts x %d messages, %d notification items, TLS, RetrieveFull off\n",
              accountCount, messageCount, itemCount);
  std::printf("%-5s %9s %9s %9s %9s %9s %9s %8s %8s\n", "cycle", "total ms", "network", "parsing",
              "scan rest", "matching", "files", "matches", "cmds");
  // Four cycles over the same snapshot and context.
  for (int cycle = 0; cycle <= 3; ++cycle) {
    TRecordingHost host;
    TCycleTimings timings;
    // Stats are reset so that each row shows one cycle.
    context.Stats = TMailStats();
    QElapsedTimer timer;
    timer.start();
    const std::optional<int> total = CheckEmails(context, host, snapshot, &timings);
    const std::chrono::nanoseconds elapsed(timer.nsecsElapsed());
    // Every cycle must count all messages of all accounts; any other total, or none, aborts.
    if (total != accountCount * messageCount) {
      std::fprintf(stderr, "cycle found %d messages\n", total.value_or(-1));
      return 1;
    }
    const TMailStats stats = context.Stats;
    // The part of the scans spent neither waiting on the network nor parsing.
    const double scanRest = Ms(timings.Scans) - Ms(stats.NetworkWaitNs) - Ms(stats.ParseNs);
    // Cycle 0 warms Dovecot's indexes; cycle 1 is the first with commands.
    std::printf("%-5d %9.0f %9.0f %9.0f %9.0f %9.1f %9.1f %8d %8lld\n", cycle, Ms(elapsed),
                Ms(stats.NetworkWaitNs), Ms(stats.ParseNs), scanRest, Ms(timings.Matching),
                Ms(timings.FileReading), host.NewEmailCount,
                static_cast<long long>(host.Commands.size()));
    std::fflush(stdout);
    // Clearing the handled records after the warm-up cycle lets the next cycle act on the messages
    // again.
    if (cycle == 0)
      for (const TAccountItemData &account : snapshot)
        context.RecordsOf(account.GUID)->Handled.Clear();
  }

  // The same cycles on the mail monitor's workers, as the tray program runs
  // them: how long the event loop of this thread is kept from its timers.
  TLinuxAudioEngine engine;
  TSoundLogic sound(engine, QCoreApplication::applicationDirPath());
  const int device = sound.PickDefaultDevice();
  std::printf("sounds: %d s looped, device %d\n", soundSeconds, device);
  TSoundingHost workerHost(sound, device);
  // The worker host plays sounds for real, so sound starts take part in what is measured.
  TMailMonitor monitor(workerHost, context.Settings);
  monitor.SetAccounts(snapshot);
  for (int cycle = 0; cycle <= 2; ++cycle) {
    QElapsedTimer sinceTick;
    qint64 longestStallMs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      // Lateness beyond the 10 ms interval is time the loop was busy.
      longestStallMs = std::max(longestStallMs, sinceTick.restart() - 10);
    });
    QEventLoop loop;
    std::optional<int> total;
    // The finished signal ends the nested loop. It is disconnected afterwards, so the next cycle's
    // handler is the only one left.
    QObject::connect(&monitor, &TMailMonitor::CheckFinished, &loop,
                     [&](int, bool, std::optional<int> result) {
                       total = result;
                       loop.quit();
                     });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticker.start();
    monitor.Request(crCheckNow);
    // The ticker and the worker signals are served in this loop until the check finishes.
    loop.exec();
    ticker.stop();
    QObject::disconnect(&monitor, &TMailMonitor::CheckFinished, &loop, nullptr);
    if (total != accountCount * messageCount) {
      std::fprintf(stderr, "worker cycle found %d messages\n", total.value_or(-1));
      return 1;
    }
    std::printf("worker cycle %d: %lld ms, longest event-loop stall %lld ms, longest sound "
                "start %lld ms\n",
                cycle, timer.elapsed(), longestStallMs,
                static_cast<long long>(std::exchange(workerHost.LongestSoundCallMs, 0)));
    std::fflush(stdout);
  }
  return 0;
}
