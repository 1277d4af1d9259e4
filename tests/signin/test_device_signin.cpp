// The sign-in with a code on another device against a local authorization
// server: the poll at the provider's interval and its slow-downs, every way
// it ends, the account dialog's box with the code, and vandrel-check
// --sign-in --device storing the sign-in; never a token or the device code
// in what the user sees.

#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "mail/auth/OAuthProfile.h"
#include "mail/signin/DeviceSignIn.h"
#include "storage/AccountItems.h"
#include "storage/CryptoUtils.h"
#include "storage/PassPhrase.h"
#include "support/OAuthStub.h"
#include "support/TempHome.h"
#include "ui/DeviceCodeBox.h"
#include "ui/EmailAccountSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>
#include <csignal>

// Runs the device sign-in, the account dialog and the vandrel-check process against one TOAuthStub
// started once for the whole run. QtTest runs the slots in the order they are declared, and two
// depend on that order: checkerEnds reads the token that checkerSignsIn stored, and
// noTokenInAnyText checks the FTexts that every earlier slot filled.
class TestDeviceSignIn : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  // Resets the stub before each test, so one test's Control settings such as device=denied or
  // mode=500 do not carry into the next.
  void init();

  void signsIn();
  void defaultInterval();
  void ends_data();
  void ends();
  void dialogSignsIn();
  void checkerSignsIn();
  void checkerEnds_data();
  void checkerEnds();
  void noTokenInAnyText();

private:
  // A custom profile whose authorization, token and device endpoints all point at the stub.
  TOAuthSettings Custom() const;
  // Runs vandrel-check with the test's settings folder; the process is
  // started, not awaited.
  void StartChecker(QProcess &process, const QStringList &arguments);
  // The code and the address the checker printed, once it has.
  static QStringList PrintedCode(QProcess &process, QString &output);

  // Holds the home directory that FFolder lives in.
  TTempHome FHome;
  TOAuthStub FStub;
  // The settings folder that the dialog-free checker tests register accounts in and that
  // vandrel-check is pointed at with --settings-dir.
  QString FFolder;
  QStringList FTexts; // every text shown or printed, for the leak check
};

TOAuthSettings TestDeviceSignIn::Custom() const {
  TOAuthSettings settings;
  settings.Provider = QStringLiteral("custom");
  settings.AuthorizationEndpoint = FStub.Url(QStringLiteral("/authorize"));
  settings.TokenEndpoint = FStub.Url(QStringLiteral("/token"));
  settings.DeviceEndpoint = FStub.Url(QStringLiteral("/device"));
  settings.ClientId = QStringLiteral("device-client");
  // signsIn checks that the stub received exactly this client_id and scope in the device request.
  settings.Scope = QStringLiteral("mail offline_access");
  return settings;
}

void TestDeviceSignIn::initTestCase() {
  QVERIFY(FHome.IsValid());
  QVERIFY2(FStub.Start(), qPrintable(FStub.ErrorString()));
  // The folder is made once here and keeps its accounts across tests, which checkerEnds relies on.
  FFolder = FHome.Path() + QStringLiteral("/checker-settings/");
  QVERIFY(QDir().mkpath(FFolder));
}

void TestDeviceSignIn::init() {
  // The baseline: normal token answers, an interval of zero so no test waits unless it asks to,
  // and a code lifetime of 600 s that no test outlives unless a row shortens it.
  QVERIFY(FStub.Control(QStringLiteral("mode=ok&device=ok&device_interval=0&device_expires_in=600"
                                       "&user=device@example.test")));
}

// Pending twice, then slow_down, then the tokens: each poll waits the
// provider's interval, and every poll after a slow_down five seconds more.
void TestDeviceSignIn::signsIn() {
  // An interval of one second makes the spacing between polls measurable in the checks below.
  QVERIFY(FStub.Control(QStringLiteral("device_interval=1")));
  TDeviceSignIn signIn(OAuthProfileFor(Custom()));
  QSignalSpy code(&signIn, &TDeviceSignIn::CodeReady);
  QSignalSpy finished(&signIn, &TDeviceSignIn::Finished);
  QVERIFY(signIn.Start());
  QVERIFY(code.wait(10000));
  // CodeReady carries three strings: the user code, the verification address, and a complete
  // address that already holds the code as ?user_code=.
  const QString userCode = code.at(0).at(0).toString();
  QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{4}$")).match(userCode).hasMatch());
  QCOMPARE(code.at(0).at(1).toString(), FStub.Url(QStringLiteral("/verify")));
  QVERIFY(code.at(0).at(2).toString().endsWith(QStringLiteral("?user_code=") + userCode));
  // Collected so noTokenInAnyText can prove that the code shown to the user differs from every
  // device code and token the stub issued.
  FTexts << code.at(0).at(0).toString() << code.at(0).at(1).toString()
         << code.at(0).at(2).toString();
  // The wait has to cover four polls, the last one delayed by the slow-down.
  QVERIFY(finished.wait(20000));
  const auto result = finished.at(0).at(0).value<TSignInResult>();
  QVERIFY2(result.Ok, qPrintable(result.Error));
  QCOMPARE(result.Address, QStringLiteral("device@example.test"));
  // The refresh token handed back must be the very one the stub issued last.
  QCOMPARE(result.RefreshToken, FStub.Stats().value(QStringLiteral("last_refresh")).toString());
  QVERIFY(!result.AccessToken.isEmpty());
  // The single slow_down raised the interval once, and it stays raised after success.
  QCOMPARE(signIn.IntervalSeconds(), 1 + TDeviceSignIn::SlowDownSeconds);
  QCOMPARE(finished.size(), 1);

  const QJsonObject stats = FStub.Stats();
  const QJsonObject form = stats.value(QStringLiteral("device_fields")).toObject();
  QCOMPARE(form.value(QStringLiteral("client_id")).toString(), QStringLiteral("device-client"));
  QCOMPARE(form.value(QStringLiteral("scope")).toString(), QStringLiteral("mail offline_access"));
  const QJsonArray polls = stats.value(QStringLiteral("device_polls")).toArray();
  // Two pending answers, one slow_down and one success make four polls in all.
  QCOMPARE(polls.size(), 4);
  // The minimum gap before each poll: one interval for each of the first three, and the interval
  // plus SlowDownSeconds for the fourth, which follows the slow_down.
  const QList<double> least{1, 1, 1, 1 + TDeviceSignIn::SlowDownSeconds};
  double before = 0;
  for (qsizetype i = 0; i < polls.size(); ++i) {
    // The gaps are differences between the stub's poll timestamps. The first is taken from zero,
    // and each gap must fall at or above its minimum and less than 3 s beyond it.
    const double gap = polls[i].toDouble() - before;
    // A little slack for the stub's clock against ours.
    QVERIFY2(gap >= least[i] - 0.05 && gap < least[i] + 3,
             qPrintable(QStringLiteral("poll %1 after %2 s").arg(i + 1).arg(gap)));
    // The next gap is measured from this poll.
    before = polls[i].toDouble();
  }
}

// A provider that names no interval is asked every five seconds.
void TestDeviceSignIn::defaultInterval() {
  QVERIFY(FStub.Control(QStringLiteral("device_interval=-1")));
  TDeviceSignIn signIn(OAuthProfileFor(Custom()));
  QSignalSpy code(&signIn, &TDeviceSignIn::CodeReady);
  QVERIFY(signIn.Start());
  QVERIFY(code.wait(10000));
  // The stub's answer named no interval, so the sign-in falls back to DefaultIntervalSeconds.
  QCOMPARE(signIn.IntervalSeconds(), TDeviceSignIn::DefaultIntervalSeconds);
  // Stops the polling before signIn is destroyed at the end of the test.
  signIn.Cancel();
}

void TestDeviceSignIn::ends_data() {
  QTest::addColumn<QString>("control");
  // In each row, control goes to the stub, timeLimitMs goes to Start, started is Start's expected
  // return, and expected is a substring of the error.
  QTest::addColumn<QString>("change"); // what the account's profile lacks or has wrong
  QTest::addColumn<int>("timeLimitMs");
  QTest::addColumn<bool>("started");
  QTest::addColumn<QString>("expected");
  const int normal = TDeviceSignIn::DefaultTimeLimitMs;
  QTest::newRow("declined") << "device=denied"
                            << "" << normal << true << "declined";
  QTest::newRow("code expired at the provider") << "device=expired"
                                                << "" << normal << true << "code expired";
  // The provider answers only pending, but the code's one-second lifetime runs out locally. That
  // failure must read the same as an expiry the provider reports.
  QTest::newRow("code's lifetime over") << "device=pending&device_interval=1&device_expires_in=1"
                                        << "" << normal << true << "code expired";
  // With 300 ms against a one-second interval, the time limit ends the sign-in before the stub
  // ever approves it.
  QTest::newRow("time limit") << "device=pending&device_interval=1"
                              << "" << 300 << true << "too long";
  QTest::newRow("token server error") << "mode=500"
                                      << "" << normal << true << "error 500";
  QTest::newRow("token answer not JSON") << "mode=broken"
                                         << "" << normal << true << "not JSON";
  QTest::newRow("device endpoint refuses") << "device=refuse"
                                           << "" << normal << true << "(invalid_client)";
  QTest::newRow("device endpoint error") << "device=500"
                                         << "" << normal << true << "error 500";
  QTest::newRow("device answer not JSON") << "device=broken"
                                          << "" << normal << true << "not JSON";
  // Start still returns true here. The connection failure arrives later through Finished.
  QTest::newRow("device endpoint unreachable")
      << ""
      << "unreachable" << normal << true << "could not be reached";
  // For the next three rows Start refuses at once and returns false, yet ends() still expects
  // exactly one Finished carrying the error.
  QTest::newRow("no device endpoint") << ""
                                      << "no device" << normal << false << "with a code";
  QTest::newRow("no client id") << ""
                                << "no client id" << normal << false << "no client id";
  QTest::newRow("plain http to another machine") << ""
                                                 << "plain http" << normal << false << "https";
  QTest::newRow("cancelled") << "device=pending&device_interval=1"
                             << "cancel" << normal << true << "cancelled";
}

void TestDeviceSignIn::ends() {
  QFETCH(QString, control);
  QFETCH(QString, change);
  QFETCH(int, timeLimitMs);
  QFETCH(bool, started);
  QFETCH(QString, expected);
  // An empty control leaves init's baseline in place.
  if (!control.isEmpty())
    QVERIFY(FStub.Control(control));
  TOAuthSettings settings = Custom();
  if (change == QLatin1String("unreachable")) {
    // A port nothing listens on any more.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    settings.DeviceEndpoint = QStringLiteral("http://127.0.0.1:%1/device").arg(port);
  } else if (change == QLatin1String("no device")) {
    settings.DeviceEndpoint.clear();
  } else if (change == QLatin1String("no client id")) {
    settings.ClientId.clear();
  } else if (change == QLatin1String("plain http")) {
    settings.DeviceEndpoint = QStringLiteral("http://login.example.test/device");
  }
  TDeviceSignIn signIn(OAuthProfileFor(settings));
  QSignalSpy code(&signIn, &TDeviceSignIn::CodeReady);
  QSignalSpy finished(&signIn, &TDeviceSignIn::Finished);
  QCOMPARE(signIn.Start(timeLimitMs), started);
  // Cancel must emit Finished synchronously, with no event loop in between, and leave Running()
  // false.
  if (change == QLatin1String("cancel")) {
    QVERIFY(code.wait(10000));
    signIn.Cancel();
    QCOMPARE(finished.size(), 1); // at once
    QVERIFY(!signIn.Running());
  }
  // Every other row ends asynchronously, or through a Finished emitted after a refused Start.
  if (finished.isEmpty())
    QVERIFY(finished.wait(15000));
  QCOMPARE(finished.size(), 1);
  const auto result = finished.at(0).at(0).value<TSignInResult>();
  QVERIFY(!result.Ok);
  // Only a user cancel sets Cancelled. Timeouts and refusals do not.
  QCOMPARE(result.Cancelled, change == QLatin1String("cancel"));
  // No failed ending may hand back a refresh token.
  QVERIFY(result.RefreshToken.isEmpty());
  QVERIFY2(result.Error.contains(expected), qPrintable(result.Error));
  FTexts << result.Error;
}

// The account dialog: the button where the profile has a device endpoint
// (Microsoft's does, Google's not), the box with the code and the address,
// the user entering it elsewhere, Save keeping the sign-in; Cancel in the
// box ends a second one at once.
void TestDeviceSignIn::dialogSignsIn() {
  // With device=user the stub stays pending until the test calls EnterCode, standing in for the
  // user approving on another device.
  QVERIFY(FStub.Control(QStringLiteral("device=user&device_interval=1&user=dialog@example.test")));
  TAccountItemData record;
  TFormEditAccount dialog(nullptr);
  dialog.AccountItemData = &record;
  dialog.show();
  // Before any OAuth2 provider is chosen, the device button is hidden.
  QVERIFY(!dialog.ButtonDeviceSignIn->isVisibleTo(&dialog));
  // No client id in this build: neither sign-in can run, and the state
  // takes the button's room to say so.
  dialog.SetSignIn(smOAuth2, QStringLiteral("microsoft"));
  QVERIFY(!dialog.ButtonDeviceSignIn->isVisibleTo(&dialog));
  QVERIFY(!dialog.ButtonSignIn->isEnabled());
  // Compares x positions to confirm that the signed-in label moves left of the provider row.
  QVERIFY(dialog.LabelSignedIn->x() < dialog.ProviderRow->x());
  // The Google profile has no device endpoint, so the button stays hidden.
  dialog.SetSignIn(smOAuth2, QStringLiteral("google"));
  QVERIFY(!dialog.ButtonDeviceSignIn->isVisibleTo(&dialog));

  dialog.SetSignIn(smOAuth2, QStringLiteral("custom"));
  const TOAuthSettings custom = Custom();
  dialog.EditAuthEndpoint->setText(custom.AuthorizationEndpoint);
  dialog.EditTokenEndpoint->setText(custom.TokenEndpoint);
  dialog.EditDeviceEndpoint->setText(custom.DeviceEndpoint);
  dialog.EditClientId->setText(custom.ClientId);
  dialog.EditScope->setText(custom.Scope);
  dialog.CustomProviderDialog->open();
  dialog.CustomProviderDialog->reject();
  // The button is checked only after the custom provider dialog has been opened and closed, here
  // by reject, with the device endpoint filled in.
  QVERIFY(dialog.ButtonDeviceSignIn->isVisibleTo(&dialog));
  QVERIFY(dialog.ButtonDeviceSignIn->isEnabled());
  // The button must be reachable with Tab and carry an accessible name.
  QVERIFY(dialog.ButtonDeviceSignIn->focusPolicy() & Qt::TabFocus);
  QVERIFY(!dialog.ButtonDeviceSignIn->accessibleName().isEmpty());

  // From the keyboard: focus and space.
  dialog.ButtonDeviceSignIn->setFocus();
  QTest::keyClick(dialog.ButtonDeviceSignIn, Qt::Key_Space);
  QVERIFY(dialog.SigningIn());
  QVERIFY(dialog.DeviceCodeBox->isVisible());
  // While the device sign-in runs, the browser sign-in button is disabled.
  QVERIFY(!dialog.ButtonSignIn->isEnabled()); // one sign-in at a time
  // The code label fills in once CodeReady has arrived, so the test polls for it for up to 10 s.
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.DeviceCodeBox->LabelCode->text().isEmpty(), 10000);
  const QString userCode = dialog.DeviceCodeBox->LabelCode->text();
  QVERIFY2(
      dialog.DeviceCodeBox->LabelAddress->text().contains(FStub.Url(QStringLiteral("/verify"))),
      qPrintable(dialog.DeviceCodeBox->LabelAddress->text()));
  // The address, the code and the signed-in text all go into the leak check.
  FTexts << dialog.DeviceCodeBox->LabelAddress->text() << userCode << dialog.LabelSignedIn->text();
  QVERIFY(FStub.EnterCode(userCode));
  QTRY_COMPARE_WITH_TIMEOUT(dialog.LabelSignedIn->text(),
                            QStringLiteral("Signed in as dialog@example.test."), 10000);
  // Success hides the box and copies the address the provider named into the login name.
  QVERIFY(!dialog.SigningIn());
  QVERIFY(!dialog.DeviceCodeBox->isVisible());
  QCOMPARE(dialog.EditLoginName->text(), QStringLiteral("dialog@example.test"));
  FTexts << dialog.LabelSignedIn->text();

  // A second sign-in, ended from the box.
  QTest::mouseClick(dialog.ButtonDeviceSignIn, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.DeviceCodeBox->LabelCode->text().isEmpty(), 10000);
  // Cancel in the box ends the second sign-in with no wait, keeps the first sign-in's label, and
  // re-enables the browser button.
  QTest::mouseClick(dialog.DeviceCodeBox->ButtonCancel, Qt::LeftButton);
  QVERIFY(!dialog.SigningIn());
  QVERIFY(!dialog.DeviceCodeBox->isVisible());
  QCOMPARE(dialog.LabelSignedIn->text(), QStringLiteral("Signed in as dialog@example.test."));
  QVERIFY(dialog.ButtonSignIn->isEnabled());

  // Clicking Button1 writes the form into record.
  QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  QCOMPARE(record.SignInMethod, smOAuth2);
  QCOMPARE(record.OAuth.DeviceEndpoint, custom.DeviceEndpoint);
  // The stored refresh token is the first sign-in's, since the second one was cancelled.
  QCOMPARE(record.OAuth.RefreshToken,
           FStub.Stats().value(QStringLiteral("last_refresh")).toString());
}

void TestDeviceSignIn::StartChecker(QProcess &process, const QStringList &arguments) {
  // VANDREL_BINARY_DIR is a compile-time string joined to the path. The process reads its accounts
  // from FFolder.
  process.start(QStringLiteral(VANDREL_BINARY_DIR "/src/app/vandrel-check"),
                QStringList{QStringLiteral("--settings-dir"), FFolder,
                            QStringLiteral("--keep-passphrase-file")} +
                    arguments);
  // The result is not checked. A start failure shows up in the caller's later checks on output or
  // exit code.
  process.waitForStarted(10000);
}

// Collects stdout into output, which the caller keeps for error messages, and runs the regex over
// all of it so a line split across reads still matches. Returns {address, code}, or an empty list
// after 10 s or once the process has stopped.
QStringList TestDeviceSignIn::PrintedCode(QProcess &process, QString &output) {
  const QRegularExpression line(
      QStringLiteral("open (\\S+) on any device and enter the code (\\S+)"));
  QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired() && process.state() == QProcess::Running) {
    process.waitForReadyRead(100);
    output += QString::fromUtf8(process.readAllStandardOutput());
    const QRegularExpressionMatch match = line.match(output);
    if (match.hasMatch())
      return {match.captured(1), match.captured(2)};
  }
  return {};
}

// vandrel-check --sign-in --device prints the address and the code, waits
// while the user enters it elsewhere, and stores the refresh token
// encrypted in the account file, as the browser sign-in does.
void TestDeviceSignIn::checkerSignsIn() {
  QVERIFY(FStub.Control(QStringLiteral("device=user&device_interval=1&user=checker@example.test")));
  // AddAccountItem then writes into FFolder, the same folder the checker is pointed at.
  SetSettingsFolderOverride(FFolder);
  TAccountItemData account;
  account.ItemName = QStringLiteral("Code mail");
  account.HostName = QStringLiteral("127.0.0.1");
  account.Port = 993;
  account.ServerType = asIMAP;
  account.LoginName = QStringLiteral("checker@example.test");
  account.SignInMethod = smOAuth2;
  account.OAuth = Custom();
  AddAccountItem(account);
  // A copy of the account without a device endpoint, used by checkerEnds' "no device endpoint"
  // row.
  TAccountItemData noDevice = account;
  noDevice.ItemName = QStringLiteral("Browser only");
  noDevice.GUID = QUuid();
  noDevice.OAuth.DeviceEndpoint.clear();
  AddAccountItem(noDevice);

  QProcess process;
  StartChecker(process,
               {QStringLiteral("--sign-in"), account.ItemName, QStringLiteral("--device")});
  QString output;
  const QStringList printed = PrintedCode(process, output);
  // On failure the message shows everything printed, including stderr.
  QVERIFY2(printed.size() == 2, qPrintable(output + process.readAllStandardError()));
  QCOMPARE(printed[0], FStub.Url(QStringLiteral("/verify")));
  QVERIFY(FStub.EnterCode(printed[1]));
  QVERIFY(process.waitForFinished(20000));
  // Appends whatever was printed after the code, together with stderr.
  output += QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
  FTexts << output;
  QVERIFY2(process.exitCode() == 0, qPrintable(output));
  QVERIFY2(
      output.contains(QStringLiteral("Signed in as checker@example.test; 'Code mail' is ready")),
      qPrintable(output));

  const QString issued = FStub.Stats().value(QStringLiteral("last_refresh")).toString();
  const QString stored =
      TIniFile(account.FileName)
          .ReadString(QStringLiteral("Settings"), QStringLiteral("OAuth2 refresh token"), {});
  QVERIFY(!stored.isEmpty());
  // This comparison relies on EncryptString giving the same text for the same token and pass
  // phrase.
  QCOMPARE(stored, EncryptString(issued, PassPhrase()));
  const auto loaded = LoadAccountItem(account.FileName);
  // Loading the account decrypts the token back to the issued one.
  QCOMPARE(loaded->OAuth.RefreshToken, issued);
  QCOMPARE(loaded->OAuth.DeviceEndpoint, account.OAuth.DeviceEndpoint);
  // Clears the override so later tests use the default settings folder again.
  SetSettingsFolderOverride(QString());
}

void TestDeviceSignIn::checkerEnds_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<bool>("interrupt"); // Ctrl+C once the code is printed
  // Sign-in failures exit with 1 and misuse of the options with 2.
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("expected");
  QTest::newRow("Ctrl+C") << QStringList{"--sign-in", "Code mail", "--device"} << true << 1
                          << "The sign-in was cancelled.";
  QTest::newRow("declined") << QStringList{"--sign-in", "Code mail", "--device"} << false << 1
                            << "declined";
  QTest::newRow("no device endpoint") << QStringList{"--sign-in", "Browser only", "--device"}
                                      << false << 1 << "no sign-in with a code";
  QTest::newRow("--device alone") << QStringList{"--device"} << false << 2
                                  << "--device goes with --sign-in";
}

// Ctrl+C ends the wait at once; every way it fails leaves the stored
// sign-in as it was.
void TestDeviceSignIn::checkerEnds() {
  QFETCH(QStringList, arguments);
  QFETCH(bool, interrupt);
  QFETCH(int, exitCode);
  QFETCH(QString, expected);
  // Interrupt rows keep the stub pending so the checker is still waiting when SIGINT arrives. The
  // other rows are denied at the first poll.
  QVERIFY(FStub.Control(interrupt ? QStringLiteral("device=pending&device_interval=1")
                                  : QStringLiteral("device=denied&device_interval=0")));
  SetSettingsFolderOverride(FFolder);
  // Reads the token from disk on each call, so the check at the end sees what the checker left
  // behind.
  const auto storedToken = [] {
    QString token;
    for (const auto &item : LoadAccountItems().Items)
      if (item->ItemName == QLatin1String("Code mail"))
        token = item->OAuth.RefreshToken;
    return token;
  };
  const QString before = storedToken();
  // Depends on checkerSignsIn having run first and stored a token.
  QVERIFY(!before.isEmpty()); // from checkerSignsIn
  QProcess process;
  StartChecker(process, arguments);
  QString output;
  if (interrupt) {
    // Waiting for the printed code makes sure the signal lands during the poll, not during
    // start-up.
    QVERIFY2(PrintedCode(process, output).size() == 2, qPrintable(output));
    QElapsedTimer ended;
    ended.start();
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(5000));
    QVERIFY2(ended.elapsed() < 1000, qPrintable(QString::number(ended.elapsed())));
  }
  // For interrupt rows the process has already ended, so waitForFinished returns false and the
  // state check lets the line pass.
  QVERIFY(process.waitForFinished(15000) || process.state() == QProcess::NotRunning);
  output += QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
  FTexts << output;
  QCOMPARE(process.exitCode(), exitCode);
  QVERIFY2(output.contains(expected), qPrintable(output));
  // Neither an interrupt nor a failure changes the stored token.
  QCOMPARE(storedToken(), before);
  SetSettingsFolderOverride(QString());
}

// No text of the tests above holds a token or a device code the
// authorization server issued.
void TestDeviceSignIn::noTokenInAnyText() {
  // The lower bounds on both lists keep the check from passing trivially if earlier tests added
  // nothing, as would happen if this slot did not run last.
  QVERIFY(FTexts.size() > 15);
  const QJsonArray issued = FStub.Stats().value(QStringLiteral("issued")).toArray();
  QVERIFY(issued.size() > 10);
  for (const QString &text : std::as_const(FTexts))
    for (const QJsonValue &token : issued)
      QVERIFY2(!text.contains(token.toString()), qPrintable(text));
}

// QTEST_MAIN provides main() and the application object that the dialog tests need.
QTEST_MAIN(TestDeviceSignIn)
#include "test_device_signin.moc"
