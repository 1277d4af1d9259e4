// A sign-in the provider refused (the refresh token was revoked) on a desktop:
// the account's status says so, one desktop notification tells the user
// however many checks fail, its action opens the account's dialog with the
// browser sign-in under way, and once the user signed in and pressed OK the
// account is checked again. The provider is the local authorization server,
// the mail server Dovecot taking tokens, the browser a script on PATH that
// follows the redirect back to the program.

#include "NotifyingDesktop.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "storage/AccountItems.h"
#include "storage/Guid.h"
#include "support/DovecotServer.h"
#include "support/NotificationService.h"
#include "support/OAuthStub.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QTemporaryDir>

class TestSignInExpired : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  QTemporaryDir FDir;
  TOAuthStub FStub;
  TDovecotServer FDovecot;
  TNotificationService FService;
  TDesktopSession FDesktop;
  std::unique_ptr<QProcess> FProgram;
  QString FOpened; // the browser script appends each address it was given

  QList<TNotificationService::TNotice> SignInNotices() const {
    QList<TNotificationService::TNotice> found;
    for (const auto &notice : FService.Notices)
      if (notice.Summary == QLatin1String("Sign-in expired"))
        found << notice;
    return found;
  }

  int TokenRequests() { return FStub.Stats().value(QStringLiteral("token_requests")).toInt(); }

  bool CheckNow() {
    if (!FDesktop.OpenTrayMenu())
      return false;
    FDesktop.Run(QStringLiteral("xdotool"), {"key", "Down", "Return"});
    return true;
  }

private slots:
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FDir.isValid());
    QVERIFY2(FStub.Start(), qPrintable(FStub.ErrorString()));
    FDovecot.SetOAuth2Introspection(FStub.Url(QStringLiteral("/introspect")));
    const TTestCertificates certs = MakeTestCa(FDir.path());
    QVERIFY2(FDovecot.Start(certs.ServerCert, certs.ServerKey), qPrintable(FDovecot.ErrorString()));
  }

  void cleanupTestCase() {
    if (FProgram)
      TDesktopSession::Stop(*FProgram);
    FDovecot.Stop();
    FStub.Stop();
  }

  void noticeOnceThenSignInAgain() {
    const QString user = QStringLiteral("expired@example.test");
    QVERIFY(FDovecot.AddUser(user, QStringLiteral("unused")));
    QVERIFY(FStub.Control(QStringLiteral("user=") + user));
    TAccountItemData account;
    account.GUID = CreateGUID();
    account.ItemName = QStringLiteral("Token mail");
    account.HostName = QStringLiteral("localhost");
    account.ServerType = asIMAP;
    account.Port = FDovecot.ImapPort();
    account.LoginName = user;
    account.SignInMethod = smOAuth2;
    account.OAuth.Provider = QStringLiteral("custom");
    account.OAuth.AuthorizationEndpoint = FStub.Url(QStringLiteral("/authorize"));
    account.OAuth.TokenEndpoint = FStub.Url(QStringLiteral("/token"));
    account.OAuth.ClientId = QStringLiteral("test-client");
    account.OAuth.Scope = QStringLiteral("mail");
    account.OAuth.RefreshToken = QStringLiteral("a-token-the-provider-revoked");
    QVERIFY(QDir().mkpath(GetAccountItemsFolder()));
    AddAccountItem(account);

    const QString bin = FDir.path() + QStringLiteral("/bin");
    FOpened = FDir.path() + QStringLiteral("/opened");
    QVERIFY(QDir().mkpath(bin));
    QFile browser(bin + QStringLiteral("/xdg-open"));
    QVERIFY(browser.open(QIODevice::WriteOnly));
    browser.write("#!/usr/bin/python3\nimport sys, urllib.request\nopen('" +
                  QFile::encodeName(FOpened) +
                  "', 'a').write(sys.argv[1] + '\\n')\n"
                  "urllib.request.urlopen(sys.argv[1], timeout=20).read()\n");
    browser.close();
    QVERIFY(browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QString missing = StartNotifyingDesktop(FDesktop, FService);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QProcessEnvironment env = FDesktop.Environment();
    env.insert(QStringLiteral("PATH"), bin + ':' + env.value(QStringLiteral("PATH")));
    FProgram = FDesktop.StartProgram(QStringLiteral(VANDREL_TRAY_BINARY), {"-startminimized"}, env);
    QVERIFY(FProgram->waitForStarted());
    QVERIFY2(WaitFor([&] { return FDesktop.DockedIcon().has_value(); }), "the icon did not dock");

    // Two checks refused by the provider: one notice.
    const int before = TokenRequests();
    QVERIFY(CheckNow());
    QVERIFY2(WaitFor([&] { return TokenRequests() > before; }), "no check asked for a token");
    QVERIFY2(WaitFor([&] { return SignInNotices().size() == 1; }), "no notice");
    QVERIFY(CheckNow());
    QVERIFY(WaitFor([&] { return TokenRequests() > before + 1; }));
    QVERIFY(!WaitFor([&] { return SignInNotices().size() > 1; }, 2000));
    const TNotificationService::TNotice notice = SignInNotices().constFirst();
    QVERIFY2(notice.Body.contains(account.ItemName), qPrintable(notice.Body));
    QVERIFY2(notice.Actions.contains(QStringLiteral("Sign in")),
             qPrintable(notice.Actions.join(',')));

    // Its action: the window and the account's dialog, the sign-in started.
    FService.InvokeAction(notice.Id, QStringLiteral("default"));
    QVERIFY2(WaitFor([&] { return QFile::exists(FOpened); }), "the sign-in opened no browser");
    QFile opened(FOpened);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    const QString address = QString::fromUtf8(opened.readAll());
    QVERIFY2(address.startsWith(FStub.Url(QStringLiteral("/authorize"))), qPrintable(address));
    QVERIFY(address.contains(QStringLiteral("client_id=test-client")));
    QVERIFY(FDesktop.MainWindowShown());

    // The browser came back; OK stores the new sign-in, and checks pass again.
    const QString fileName = LoadAccountItems().Items.at(0)->FileName;
    QVERIFY2(WaitFor([&] { return !FStub.Stats().value("last_refresh").toString().isEmpty(); }),
             "the code was never traded");
    const QString issued = FStub.Stats().value(QStringLiteral("last_refresh")).toString();
    QTest::qWait(1500); // the token answer reaches the dialog
    FDesktop.Run(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "Return"});
    QVERIFY2(WaitFor([&] { return LoadAccountItem(fileName)->OAuth.RefreshToken == issued; }),
             "OK did not store the new sign-in");
    const int signedIn = TokenRequests();
    QVERIFY(CheckNow());
    QVERIFY(WaitFor([&] {
      return TokenRequests() > signedIn &&
             FStub.Stats().value(QStringLiteral("introspections")).toInt() > 0;
    }));
    QVERIFY(!WaitFor([&] { return SignInNotices().size() > 1; }, 2000));
    QVERIFY(FProgram->state() == QProcess::Running);
  }
};

QTEST_GUILESS_MAIN(TestSignInExpired)
#include "test_signin_expired.moc"
