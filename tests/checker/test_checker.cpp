// The vandrel-check command end to end: a settings folder as the tray program
// writes it, real servers, and the --json output.

#include "core/IniFile.h"
#include "core/ProgramSettings.h"
#include "core/SettingsFolder.h"
#include "storage/AccountItems.h"
#include "storage/NotifyItems.h"
#include "support/DovecotServer.h"
#include "support/SmtpSink.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Result of one checker run; ExitCode stays -1 on a timeout or crash.
struct TRun {
  int ExitCode = -1;
  QByteArray Out;
  QByteArray Err;
};

TRun RunChecker(const QStringList &arguments) {
  QProcess process;
  process.start(QStringLiteral(VANDREL_CHECK_BINARY), arguments);
  TRun run;
  // On a two-minute timeout the empty run is returned and no output is read.
  if (!process.waitForFinished(120000))
    return run;
  // A crash also gives -1, so it can never pass for a real exit code.
  run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.Out = process.readAllStandardOutput();
  run.Err = process.readAllStandardError();
  return run;
}

// Parses --json output, which has one object per line.
QList<QJsonObject> JsonLines(const QByteArray &out) {
  QList<QJsonObject> lines;
  for (const QByteArray &line : out.split('\n')) {
    // Skips the empty piece after the final newline and any blank line.
    if (line.isEmpty())
      continue;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
      qFatal("not a JSON object line: %s", line.constData());
    lines << doc.object();
  }
  return lines;
}

QByteArray Message(const QByteArray &from, const QByteArray &subject) {
  // CRLF headers with a fixed recipient, a blank line, then a body that names the subject.
  return "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject +
         "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody of " + subject + "\r\n";
}

// Event names in order, so whole sequences can be compared.
QStringList Kinds(const QList<QJsonObject> &events) {
  QStringList kinds;
  for (const QJsonObject &event : events)
    kinds << event["event"].toString();
  return kinds;
}

} // namespace

class TestChecker : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  // One work folder for the run; each test writes its own subfolder, so settings do not mix.
  QTemporaryDir FWork;

private slots:
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FWork.isValid());
  }

  void usage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    // Output is matched with contains, so an empty string checks only the exit code and stderr,
    // and help only has to mention --dry-run.
    QTest::newRow("version") << QStringList{"--version"} << 0 << "vandrel-check 1.0.0.0\n";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--dry-run";
    // Exit code 2 is for bad command lines; a missing settings folder gives 1.
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << "";
    QTest::newRow("zero cycles") << QStringList{"--cycles", "0"} << 2 << "";
    QTest::newRow("bad interval") << QStringList{"--interval", "soon"} << 2 << "";
    QTest::newRow("stray argument") << QStringList{"now"} << 2 << "";
    QTest::newRow("missing CA file") << QStringList{"--ca-file", "/nonexistent.pem"} << 2 << "";
    QTest::newRow("missing settings folder")
        << QStringList{"--settings-dir", "/nonexistent/folder"} << 1 << "";
  }

  void usage() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    const TRun run = RunChecker(arguments);
    QCOMPARE(run.ExitCode, exitCode);
    QVERIFY2(QString::fromUtf8(run.Out).contains(output), run.Out.constData());
    // Every failing run must say why on stderr.
    if (exitCode != 0)
      QVERIFY(!run.Err.isEmpty());
  }

  // Two cycles over a POP3 account (implicit TLS, private CA) and an IMAP
  // account (STARTTLS), with a real command, a forward through SMTP
  // (STARTTLS required), a failing forward and a bad item file.
  void endToEndJson() {
    QTemporaryDir caFolder;
    const TTestCertificates certs = MakeTestCa(caFolder.path());
    TDovecotServer dovecot;
    QVERIFY2(dovecot.Start(certs.ServerCert, certs.ServerKey), qPrintable(dovecot.ErrorString()));
    TSmtpSink sink;
    QVERIFY2(sink.Start({certs.ServerCert, certs.ServerKey, {}, {}, true}),
             qPrintable(sink.ErrorString()));
    QVERIFY(dovecot.AddUser("popper", "pop pass"));
    QVERIFY(dovecot.AddUser("imapper", "imap pass"));
    QVERIFY(!dovecot.DeliverNew("popper", Message("Anna <anna@x.org>", "Alpha")).isEmpty());
    // Bob's subject decodes to a line break, a fake line of ours and a terminal escape.
    QVERIFY(
        !dovecot
             .DeliverNew("popper", Message("bob@y.org", "Beta =?UTF-8?Q?=0D=0AThere_are_a_total_"
                                                        "of_0_messages_in_the_inbox.=1B[2J?="))
             .isEmpty());
    QVERIFY(!dovecot.DeliverNew("imapper", Message("Carl <carl@z.org>", "Gamma")).isEmpty());
    // The S flag marks this message as seen, so it is neither counted nor forwarded and the IMAP
    // account counts 1.
    QVERIFY(!dovecot.DeliverWithFlags("imapper", Message("d@z.org", "Read"), "S").isEmpty());

    // The settings folder, written through the same storage code as the tray program.
    const QString folder = FWork.path() + QStringLiteral("/settings/");
    QVERIFY(QDir().mkpath(folder));
    // Points the storage calls at this folder while the files are written.
    SetSettingsFolderOverride(folder);
    TAccountItemData pop;
    // Account files are read in file-name order, which starts with the GUID.
    pop.GUID = QUuid("{10000000-0000-0000-0000-000000000000}");
    pop.ItemName = "Home";
    pop.HostName = "localhost";
    pop.Port = dovecot.Pop3TlsPort();
    pop.LoginName = "popper";
    pop.Password = "pop pass";
    // POP3 over implicit TLS; the IMAP copy below switches to STARTTLS on the plain IMAP port.
    pop.Security = asSSLTLS;
    pop.SSLMethod = sslvSSLv23;
    pop.ServerType = asPOP3;
    AddAccountItem(pop);
    // The copy keeps the host and the TLS method.
    TAccountItemData imap = pop;
    imap.GUID = QUuid("{20000000-0000-0000-0000-000000000000}");
    imap.ItemName = "Work";
    imap.Port = dovecot.ImapPort();
    imap.Security = asSTARTTLS;
    imap.LoginName = "imapper";
    imap.Password = "imap pass";
    imap.ServerType = asIMAP;
    AddAccountItem(imap);

    const QString marker = FWork.path() + QStringLiteral("/ran");
    const QString script = FWork.path() + QStringLiteral("/on-mail.sh");
    {
      QFile file(script);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Each run of the script appends one "run" line to the marker, so the marker's size counts
      // the runs.
      file.write("#!/bin/sh\necho run >> '" + marker.toUtf8() + "'\n");
      file.close();
      // The script must be executable to run as a command.
      QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
    }
    // Matches subject "alpha" on every account, plays a looped sound and runs the script; of the
    // mail here, only Anna's matches.
    auto global = TNotifyItemData::Create();
    global->ItemName = "Alpha";
    global->Subject = "alpha";
    global->AccountGUID = EmptyGUID;
    global->PlaySound = true;
    global->AudioLoop = true;
    global->RunCommand = true;
    global->RunCommandString = script;
    AddNotificationItem(*global);
    // Forwards every message on the IMAP account and shows it in the balloon.
    auto work = TNotifyItemData::Create();
    work->ItemName = "Everything at work";
    work->AccountGUID = imap.GUID;
    work->PlaySound = false;
    work->SendEMail = true;
    AddNotificationItem(*work);
    auto home = TNotifyItemData::Create();
    home->ItemName = "Bob";
    home->Sender = "BOB";
    home->AccountGUID = pop.GUID;
    home->PopUpBalloon = false;
    home->PlaySound = false;
    home->SendEMail = true;
    AddNotificationItem(*home);
    QFile bad(GetNotificationItemsFolder() + "zz-bad.vdrni");
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // A misspelled section and an invalid GUID; every cycle reports the file as "skipped".
    bad.write("[Paremeters]\nItem GUID={nonsense}\n");
    bad.close();

    TAccountItemData outgoing;
    outgoing.FileName = folder + "vandrel.ini";
    // The outgoing server is stored in the main ini file under the empty GUID, apart from the
    // account files.
    outgoing.GUID = EmptyGUID;
    outgoing.HostName = "localhost";
    outgoing.Port = sink.Port();
    outgoing.ServerType = asSMTP;
    outgoing.Security = asSTARTTLS;
    outgoing.SSLMethod = sslvSSLv23;
    SaveAccountItem(outgoing);
    TIniFile ini(outgoing.FileName);
    // The events show forwards going to the second address, with "Fwd - " before the subject.
    TSendSettings send{"me@home.org", "me@work.org", "", "Fwd"};
    send.Save(ini);
    // Cleared so later setup in this process is not pointed here; the checker gets the folder
    // through --settings-dir.
    SetSettingsFolderOverride(QString());

    const TRun run = RunChecker(
        {"--settings-dir", folder, "--ca-file", certs.CaFile, "--json", "--cycles", "2"});
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    const QList<QJsonObject> events = JsonLines(run.Out);
    QStringList kinds;
    for (const QJsonObject &event : events)
      kinds << event["event"].toString();
    // Cycle 1 reports the skipped file, Alpha's sound, the script, forwards of Beta and Gamma, one
    // balloon, a count of 3 (Alpha, Beta, Gamma) and the total; cycle 2 repeats the sound and
    // balloon but no command or forward.
    QCOMPARE(kinds, (QStringList{"cycle", "skipped", "sound", "command", "forward", "forward",
                                 "balloon", "count", "total", //
                                 "cycle", "skipped", "sound", "balloon", "count", "total"}));
    QCOMPARE(events[0]["number"].toInt(), 1);
    QCOMPARE(events[1]["file"].toString(), folder + "Notification items/zz-bad.vdrni");
    QVERIFY(events[1]["error"].toString().contains("is not a valid GUID value"));
    QCOMPARE(events[2]["loop"].toBool(), true);
    QVERIFY(events[2]["file"].toString().endsWith("/Notification.wav"));
    QCOMPARE(events[3]["command"].toString(), script);
    QCOMPARE(events[3]["ran"].toBool(), true);
    // Bob's message from the POP3 account comes first.
    QCOMPARE(events[4]["subject"].toString(),
             QString("Fwd - Beta \r\nThere are a total of 0 messages in the inbox.\x1b[2J"));
    QCOMPARE(events[4]["to"].toString(), QString("me@work.org"));
    QCOMPARE(events[4]["ok"].toBool(), true);
    QCOMPARE(events[5]["subject"].toString(), QString("Fwd - Gamma"));
    QCOMPARE(events[6]["title"].toString(), QString("Incoming e-mails!"));
    // Anna comes through the global item and Carl through Work; Bob's item has its balloon off.
    QCOMPARE(events[6]["text"].toString(), QString("Anna: Alpha\r\nCarl: Gamma\r\n"));
    QCOMPARE(events[7]["value"].toInt(), 3);
    QCOMPARE(events[8]["value"].toInt(), 3);
    // Each account's result goes with the total, as in the window's status column.
    const QJsonArray accounts = events[8]["accounts"].toArray();
    QCOMPARE(accounts.size(), 2);
    QCOMPARE(accounts[0]["name"].toString(), QString("Home"));
    QCOMPARE(accounts[0]["ok"].toBool(), true);
    // Home holds Alpha and Beta.
    QCOMPARE(accounts[0]["messages"].toInt(), 2);
    QCOMPARE(accounts[1]["name"].toString(), QString("Work"));
    QCOMPARE(accounts[1]["messages"].toInt(), 1);
    QVERIFY(QDateTime::fromString(accounts[1]["checked"].toString(), Qt::ISODate).isValid());
    QCOMPARE(events[9]["number"].toInt(), 2);
    QCOMPARE(events[13]["value"].toInt(), 3);
    // Both forwards must reach the SMTP sink.
    QVERIFY(sink.WaitForMessages(2));
    // The command can finish after the checker exits, so the marker is polled.
    QTRY_VERIFY(QFile::exists(marker));
    QFile ran(marker);
    QVERIFY(ran.open(QIODevice::ReadOnly));
    QCOMPARE(ran.readAll(), QByteArray("run\n"));
    ran.close();

    // A second run is a restart that repeats no command and no forward. A
    // message new since then is forwarded; with the SMTP server gone that
    // fails, is reported as the warning box would, and the cycle goes on.
    sink.Stop();
    QVERIFY(!dovecot.DeliverNew("imapper", Message("Eve <eve@z.org>", "Delta")).isEmpty());
    const TRun failing =
        RunChecker({"--settings-dir", folder, "--ca-file", certs.CaFile, "--json"});
    QCOMPARE(failing.ExitCode, 0);
    // One failed forward gives exactly one ERROR line, and its text holds the JSON error.
    QCOMPARE(failing.Err.count("ERROR: "), 1);
    const QList<QJsonObject> failed = JsonLines(failing.Out);
    QCOMPARE(Kinds(failed),
             (QStringList{"cycle", "skipped", "sound", "forward", "balloon", "count", "total"}));
    QCOMPARE(failed[3]["subject"].toString(), QString("Fwd - Delta"));
    QCOMPARE(failed[3]["ok"].toBool(), false);
    QVERIFY(!failed[3]["error"].toString().isEmpty());
    QVERIFY(failing.Err.contains(failed[3]["error"].toString().toUtf8()));
    QCOMPARE(failed[4]["text"].toString(), QString("Anna: Alpha\r\nCarl: Gamma\r\nEve: Delta\r\n"));
    // 4: Delta joins the earlier 3.
    QCOMPARE(failed[6]["value"].toInt(), 4);
    // Tried once: not again in a later run.
    const TRun after = RunChecker({"--settings-dir", folder, "--ca-file", certs.CaFile, "--json"});
    QCOMPARE(after.ExitCode, 0);
    // The failed forward counts as tried, so no forward event appears.
    QCOMPARE(Kinds(JsonLines(after.Out)),
             (QStringList{"cycle", "skipped", "sound", "balloon", "count", "total"}));

    // A dry run runs and sends nothing and writes no record: twice it plans
    // the forward of a new message, which a real run would still send.
    QVERIFY(!dovecot.DeliverNew("popper", Message("Bob <bob@y.org>", "Zeta")).isEmpty());
    for (int dryRun = 1; dryRun <= 2; ++dryRun) {
      const TRun dry =
          RunChecker({"--settings-dir", folder, "--ca-file", certs.CaFile, "--json", "--dry-run"});
      QCOMPARE(dry.ExitCode, 0);
      const QList<QJsonObject> planned = JsonLines(dry.Out);
      QCOMPARE(Kinds(planned),
               (QStringList{"cycle", "skipped", "sound", "forward", "balloon", "count", "total"}));
      QCOMPARE(planned[3]["subject"].toString(), QString("Fwd - Zeta"));
      // ok is false because nothing was sent.
      QCOMPARE(planned[3]["ok"].toBool(), false);
      QVERIFY(!dry.Err.contains("ERROR: "));
    }

    // Without --json the text says what the main window's button says.
    const TRun text =
        RunChecker({"--settings-dir", folder, "--ca-file", certs.CaFile, "--dry-run"});
    QCOMPARE(text.ExitCode, 0);
    // 5 is Alpha, Beta, Gamma, Delta and Zeta; Zeta was still unforwarded after both dry runs.
    QVERIFY2(text.Out.contains("There are a total of 5 messages in the inbox.\n"),
             text.Out.constData());
    int totalLines = 0;
    for (const QByteArray &line : text.Out.split('\n'))
      totalLines += line.startsWith("There are a total of");
    QCOMPARE(totalLines, 1);
    // Text output loses Beta's escape and carriage return, so the fake total line cannot start a
    // line of its own.
    QVERIFY(!text.Out.contains('\x1b') && !text.Out.contains('\r'));
    // The command ran in the very first cycle only.
    QCOMPARE(QFileInfo(marker).size(), qint64(4));

    // "Alert only about new e-mails" ticked: the first check alerts what was
    // never alerted with the box ticked; the next cycle and the next run
    // (a restart) alert nothing old, and the count stays.
    SetSettingsFolderOverride(folder);
    // Written with the override on, then cleared again before the checker runs.
    TIniFile(folder + "vandrel.ini").WriteBool("Settings", "Alert only about new e-mails", true);
    SetSettingsFolderOverride(QString());
    const TRun ticked = RunChecker(
        {"--settings-dir", folder, "--ca-file", certs.CaFile, "--json", "--cycles", "2"});
    QCOMPARE(ticked.ExitCode, 0);
    const QList<QJsonObject> tickedEvents = JsonLines(ticked.Out);
    // The first cycle still forwards Zeta and shows the balloon; the second cycle alerts nothing
    // and plays no sound.
    QCOMPARE(Kinds(tickedEvents),
             (QStringList{"cycle", "skipped", "sound", "forward", "balloon", "count", "total",
                          "cycle", "skipped", "count", "total"}));
    QCOMPARE(tickedEvents[4]["text"].toString(),
             QString("Anna: Alpha\r\nCarl: Gamma\r\nEve: Delta\r\n"));
    // The count stays at 5.
    QCOMPARE(tickedEvents[9]["value"].toInt(), 5);
    const TRun restarted =
        RunChecker({"--settings-dir", folder, "--ca-file", certs.CaFile, "--json"});
    QCOMPARE(restarted.ExitCode, 0);
    const QList<QJsonObject> restartedEvents = JsonLines(restarted.Out);
    // After a restart there is no sound, balloon or forward.
    QCOMPARE(Kinds(restartedEvents), (QStringList{"cycle", "skipped", "count", "total"}));
    QCOMPARE(restartedEvents[2]["value"].toInt(), 5);
  }

  // --watch: a delivery into a watched INBOX prints one check of that account
  // with its balloon; SIGTERM ends the watch at once.
  void watch() {
    QTemporaryDir caFolder;
    const TTestCertificates certs = MakeTestCa(caFolder.path());
    TDovecotServer dovecot;
    QVERIFY2(dovecot.Start(certs.ServerCert, certs.ServerKey), qPrintable(dovecot.ErrorString()));
    QVERIFY(dovecot.AddUser("watched", "watch pass"));
    QVERIFY(dovecot.AddUser("unwatched", "other pass"));
    const QString folder = FWork.path() + QStringLiteral("/watch/");
    QVERIFY(QDir().mkpath(folder));
    SetSettingsFolderOverride(folder);
    TAccountItemData account;
    account.GUID = CreateGUID();
    account.ItemName = "Watched";
    account.HostName = "localhost";
    // IMAP over implicit TLS with ImapIdle on, so only this account is watched; the copy below
    // turns it off.
    account.Port = dovecot.ImapTlsPort();
    account.LoginName = "watched";
    account.Password = "watch pass";
    account.Security = asSSLTLS;
    account.SSLMethod = sslvSSLv23;
    account.ServerType = asIMAP;
    account.ImapIdle = true;
    AddAccountItem(account);
    TAccountItemData other = account;
    other.GUID = CreateGUID();
    other.ItemName = "Unwatched";
    other.LoginName = "unwatched";
    other.Password = "other pass";
    other.ImapIdle = false;
    AddAccountItem(other);
    auto all = TNotifyItemData::Create();
    all->ItemName = "all";
    all->AccountGUID = EmptyGUID;
    all->PlaySound = false;
    AddNotificationItem(*all);

    QProcess process;
    process.start(QStringLiteral(VANDREL_CHECK_BINARY),
                  {"--settings-dir", folder, "--ca-file", certs.CaFile, "--watch"});
    QVERIFY(process.waitForStarted());
    QByteArray err;
    // Collects stderr until the watcher reports that it is waiting.
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += process.readAllStandardError()).contains("Watched: Push: waiting for new mail"),
        30000);
    // The unwatched account is never mentioned.
    QVERIFY(!err.contains("Unwatched"));
    // Delivered first, to show that mail for the unwatched account triggers nothing.
    QVERIFY(!dovecot.DeliverNew("unwatched", Message("u@x.org", "Not watched")).isEmpty());
    QVERIFY(!dovecot.DeliverNew("watched", Message("Dora <d@x.org>", "Pushed")).isEmpty());
    QByteArray out;
    // The total line ends one check of the watched account.
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("\"total\""), 30000);
    QElapsedTimer ending;
    ending.start();
    // terminate sends SIGTERM on Unix.
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    // The watch must end within a second, not at some later timeout.
    QVERIFY2(ending.elapsed() < 1000, qPrintable(QString::number(ending.elapsed())));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    out += process.readAllStandardOutput();
    QStringList events;
    for (const QJsonObject &line : JsonLines(out))
      events << line["event"].toString();
    // One check of the watched account: no skipped file in this folder and no sound, since
    // PlaySound is off.
    QCOMPARE(events, (QStringList{"cycle", "balloon", "count", "total"}));
    QVERIFY(out.contains("Dora: Pushed"));
    QVERIFY(!out.contains("Not watched"));
  }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestChecker)
#include "test_checker.moc"
