// Token sign-in against real servers on loopback: Dovecot checking tokens
// at a local authorization server, aiosmtpd with XOAUTH2 and OAUTHBEARER,
// the scripted server for the exact exchange; the browser sign-in against
// the same authorization server with a test browser that follows the
// redirect; and what every outcome tells the user, never with a token in it.

#include "core/Error.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "core/ShellServices.h"
#include "mail/auth/OAuthProfile.h"
#include "mail/imap/ImapClient.h"
#include "mail/imap/ImapIdleWatcher.h"
#include "mail/monitor/QueryEmails.h"
#include "mail/signin/BrowserSignIn.h"
#include "mail/smtp/SmtpClient.h"
#include "mail/transport/ServerText.h"
#include "storage/CryptoUtils.h"
#include "storage/PassPhrase.h"
#include "support/DovecotAccount.h"
#include "support/DovecotServer.h"
#include "support/OAuthStub.h"
#include "support/ScriptedServer.h"
#include "support/SmtpSink.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"
#include "ui/EmailAccountSettings.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>
#include <mutex>

Q_DECLARE_METATYPE(TServerAccountType)

namespace {

QByteArray Message(const QByteArray &subject) {
  return "From: Sender <s@example.org>\r\nTo: me@example.org\r\nSubject: " + subject +
         "\r\n\r\nHello.\r\n";
}

// The browser: fetches the authorization page and follows its redirect to
// our loopback server, as a real one does. rewrite may change the address
// first (a forged return).
class TTestBrowser : public TShellOpener {
public:
  std::function<QUrl(QUrl)> Rewrite;
  bool Follow = true;
  int Opened = 0;
  QByteArray LastPage;

  bool Open(const QString &target) override {
    ++Opened;
    if (!Follow)
      return true;
    QUrl url(target);
    if (Rewrite)
      url = Rewrite(url);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = FNetwork.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
      LastPage = reply->readAll();
      reply->deleteLater();
    });
    return true;
  }

private:
  QNetworkAccessManager FNetwork;
};

} // namespace

class TestSignIn : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void signsInToEachServer_data();
  void signsInToEachServer();
  void exactExchange_data();
  void exactExchange();
  void outcomes_data();
  void outcomes();
  void tokenRefreshedOnlyWhenDue();
  void refusedTokenIsRenewedInTheSameCheck();
  void pushSignsIn();
  void browserSignIn();
  void browserSignInEnds_data();
  void browserSignInEnds();
  void profiles();
  void dialogSignsIn();
  void checkerSignsIn();
  void noTokenInAnyText();

private:
  TAccountItemData TokenAccount(TServerAccountType type, const QString &mechanism,
                                const QList<QByteArray> &messages = {});
  TMailSettings Settings() const;

  TTempHome FHome;
  QTemporaryDir FDir;
  TTestCertificates FCerts;
  TOAuthStub FStub;
  TDovecotServer FDovecot;
  TSmtpSink FSmtp;
  int FUsers = 0;
  // Every text the program showed the user in these tests, for the leak check.
  QStringList FTexts;
};

TMailSettings TestSignIn::Settings() const {
  TMailSettings settings;
  settings.ExtraCaFile = FCerts.CaFile;
  return settings;
}

TAccountItemData TestSignIn::TokenAccount(TServerAccountType type, const QString &mechanism,
                                          const QList<QByteArray> &messages) {
  const QString user = QStringLiteral("user%1@example.test").arg(++FUsers);
  // The password is never sent: a token login must work without it.
  TAccountItemData account =
      DovecotAccount(FDovecot, user, QStringLiteral("unused"), type, messages);
  account.Password.clear();
  account.SignInMethod = smOAuth2;
  account.OAuth.Provider = QStringLiteral("custom");
  account.OAuth.AuthorizationEndpoint = FStub.Url(QStringLiteral("/authorize"));
  account.OAuth.TokenEndpoint = FStub.Url(QStringLiteral("/token"));
  account.OAuth.ClientId = QStringLiteral("test-client");
  account.OAuth.Scope = QStringLiteral("mail");
  account.OAuth.Mechanism = mechanism;
  account.OAuth.RefreshToken = FStub.IssueRefreshToken(user);
  if (account.OAuth.RefreshToken.isEmpty())
    qFatal("the authorization server issued no refresh token");
  return account;
}

void TestSignIn::initTestCase() {
  QVERIFY(FHome.IsValid());
  QVERIFY(FDir.isValid());
  FCerts = MakeTestCa(FDir.path());
  QVERIFY2(FStub.Start(), qPrintable(FStub.ErrorString()));
  FDovecot.SetOAuth2Introspection(FStub.Url(QStringLiteral("/introspect")));
  QVERIFY2(FDovecot.Start(FCerts.ServerCert, FCerts.ServerKey), qPrintable(FDovecot.ErrorString()));
  TSmtpSinkOptions smtp;
  smtp.CertFile = FCerts.ServerCert;
  smtp.KeyFile = FCerts.ServerKey;
  smtp.Introspection = FStub.Url(QStringLiteral("/introspect"));
  QVERIFY2(FSmtp.Start(smtp), qPrintable(FSmtp.ErrorString()));
}

void TestSignIn::cleanupTestCase() {
  FSmtp.Stop();
  FDovecot.Stop();
  FStub.Stop();
}

void TestSignIn::init() {
  QVERIFY(FStub.Control(QStringLiteral("mode=ok&introspect=ok&expires_in=3600")));
}

void TestSignIn::signsInToEachServer_data() {
  QTest::addColumn<TServerAccountType>("type");
  QTest::addColumn<QString>("mechanism");
  for (const QString &mechanism : {QStringLiteral("XOAUTH2"), QStringLiteral("OAUTHBEARER")}) {
    const QByteArray name = mechanism.toLatin1();
    QTest::newRow("IMAP " + name) << asIMAP << mechanism;
    QTest::newRow("POP3 " + name) << asPOP3 << mechanism;
    QTest::newRow("SMTP " + name) << asSMTP << mechanism;
  }
}

// The connection test and the check (or, for SMTP, a message sent) each
// sign in with the token alone.
void TestSignIn::signsInToEachServer() {
  QFETCH(TServerAccountType, type);
  QFETCH(QString, mechanism);
  TCheckContext context(Settings());
  if (type == asSMTP) {
    TAccountItemData account = TokenAccount(asIMAP, mechanism);
    account.ServerType = asSMTP;
    account.Port = FSmtp.Port();
    QVERIFY(TestSMTPConnection(context, account));
    const qsizetype before = FSmtp.Messages().size();
    TSmtpClient client(context, account);
    client.Connect();
    client.Authenticate();
    client.SendMail(QStringLiteral("s@example.org"), {QStringLiteral("me@example.org")},
                    QByteArray(Message("sent with a token") + ".\r\n"));
    client.Quit();
    QVERIFY(FSmtp.WaitForMessages(int(before) + 1));
    const TReceivedMail mail = FSmtp.Messages().last();
    QVERIFY(mail.Authenticated);
    QCOMPARE(mail.Login, account.LoginName);
    return;
  }
  const TAccountItemData account = TokenAccount(type, mechanism, {Message("one")});
  QString failure;
  const bool tested = type == asIMAP ? TestIMAPConnection(context, account, &failure)
                                     : TestPOP3Connection(context, account);
  QVERIFY2(tested, qPrintable(failure));
  TMessageHeaders headers;
  const bool found = type == asIMAP ? QueryIMAPHeaders(context, account, headers, false)
                                    : QueryPOP3Headers(context, account, headers, false);
  const TAccountStatus status = context.StatusOf(account.GUID);
  QVERIFY2(found, qPrintable(status.Reason));
  QCOMPARE(status.Outcome, aoOk);
  QCOMPARE(headers.size(), size_t(1));
  QCOMPARE(headers[0].Subject(), QStringLiteral("one"));
}

void TestSignIn::exactExchange_data() {
  QTest::addColumn<QByteArray>("capabilities");
  QTest::addColumn<QString>("mechanism");
  QTest::addColumn<bool>("initialResponse");
  QTest::newRow("XOAUTH2 with SASL-IR")
      << QByteArray("SASL-IR AUTH=XOAUTH2") << QStringLiteral("XOAUTH2") << true;
  QTest::newRow("XOAUTH2 without SASL-IR")
      << QByteArray("AUTH=XOAUTH2") << QStringLiteral("XOAUTH2") << false;
  QTest::newRow("OAUTHBEARER with SASL-IR")
      << QByteArray("SASL-IR AUTH=OAUTHBEARER") << QStringLiteral("OAUTHBEARER") << true;
  QTest::newRow("OAUTHBEARER without SASL-IR")
      << QByteArray("AUTH=OAUTHBEARER") << QStringLiteral("OAUTHBEARER") << false;
}

// The error continuation: the server's JSON challenge is answered (an empty
// line for XOAUTH2, AQ== for OAUTHBEARER) before its refusal, and the
// refusal says why in words, with the token the server echoed masked.
void TestSignIn::exactExchange() {
  QFETCH(QByteArray, capabilities);
  QFETCH(QString, mechanism);
  QFETCH(bool, initialResponse);
  const bool bearer = mechanism == QLatin1String("OAUTHBEARER");
  const QByteArray challenge =
      QByteArray(R"({"status":"invalid_token","schemes":"bearer","scope":"mail"})").toBase64();
  TScript script = TScript()
                       .Send({"* OK ready"})
                       .ExpectMatch("A\\d+ CAPABILITY",
                                    {"* CAPABILITY IMAP4rev1 " + capabilities, "$TAG OK done"});
  const QString command = QStringLiteral("A\\d+ AUTHENTICATE ") + mechanism;
  if (initialResponse) {
    script.ExpectMatch(command + QStringLiteral(" [A-Za-z0-9+/=]+"), {"+ " + challenge});
  } else {
    script.ExpectMatch(command, {"+ "});
    script.ExpectMatch(QStringLiteral("[A-Za-z0-9+/=]+"), {"+ " + challenge});
  }
  // The answer lines carry no tag: AUTHENTICATE is the second command.
  script.Expect(bearer ? "AQ==" : "", {"A2 NO [AUTHENTICATIONFAILED] Authentication failed"});
  TScriptedServer server(script);

  TAccountItemData account = TokenAccount(asIMAP, mechanism);
  account.HostName = QStringLiteral("127.0.0.1");
  account.Port = server.Port();
  account.Security = asNone;
  TCheckContext context(Settings());
  QString failure;
  QVERIFY(!TestIMAPConnection(context, account, &failure));
  QVERIFY2(server.Errors().isEmpty(), qPrintable(server.Errors().join('\n')));
  QVERIFY2(failure.startsWith(QStringLiteral("Login refused by the server: the sign-in was not "
                                             "accepted")),
           qPrintable(failure));
  FTexts << failure;

  // What went to the server holds the login name and the token.
  const QByteArrayList received = server.Received();
  const QByteArray response = QByteArray::fromBase64(
      initialResponse ? received.value(1).split(' ').value(3) : received.value(2));
  const QString token = FStub.Stats().value(QStringLiteral("last_access")).toString();
  QVERIFY(!token.isEmpty());
  const QByteArray expected =
      bearer ? "n,a=" + account.LoginName.toUtf8() +
                   ",\x01host=127.0.0.1\x01port=" + QByteArray::number(server.Port()) + "\x01" +
                   "auth=Bearer " + token.toUtf8() + "\x01\x01"
             : "user=" + account.LoginName.toUtf8() + "\x01" + "auth=Bearer " + token.toUtf8() +
                   "\x01\x01";
  QCOMPARE(response, expected);
}

void TestSignIn::outcomes_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<int>("kind"); // how the scan's failure is classed; -1: none
  QTest::newRow("signed in") << QString() << QString() << -1;
  QTest::newRow("refresh refused (invalid_grant)")
      << QStringLiteral("mode=invalid_grant") << QStringLiteral("Sign-in expired: sign in again")
      << int(mkSignInExpired);
  QTest::newRow("token server error 500")
      << QStringLiteral("mode=500") << QStringLiteral("tried again at the next check")
      << int(mkTemporary);
  QTest::newRow("token answer not JSON")
      << QStringLiteral("mode=broken") << QStringLiteral("tried again at the next check")
      << int(mkTemporary);
  QTest::newRow("token server too slow")
      << QStringLiteral("mode=slow") << QStringLiteral("tried again at the next check")
      << int(mkTemporary);
  // Dovecot cannot ask whether the token is good: [UNAVAILABLE], not a refusal.
  QTest::newRow("mail server cannot check the token")
      << QStringLiteral("introspect=401") << QStringLiteral("tried again at the next check")
      << int(mkTemporary);
}

// What each outcome of a check's sign-in tells the user, for IMAP and POP3;
// only a refused refresh asks to sign in again.
void TestSignIn::outcomes() {
  QFETCH(QString, control);
  QFETCH(QString, expected);
  QFETCH(int, kind);
  for (const TServerAccountType type : {asIMAP, asPOP3}) {
    const TAccountItemData account = TokenAccount(type, QStringLiteral("XOAUTH2"), {Message("m")});
    if (!control.isEmpty())
      QVERIFY(FStub.Control(control));
    TMailSettings settings = Settings();
    // The slow token server answers after 30 s; the check gives up sooner.
    settings.Imap.ReadMs = settings.Imap.ReplyMs = 1500;
    TCheckContext context(settings);
    TMessageHeaders headers;
    const bool found = type == asIMAP ? QueryIMAPHeaders(context, account, headers, false)
                                      : QueryPOP3Headers(context, account, headers, false);
    const TAccountStatus status = context.StatusOf(account.GUID);
    FTexts << status.Text();
    if (kind < 0) {
      QVERIFY2(found, qPrintable(status.Reason));
      continue;
    }
    QVERIFY(!found);
    QCOMPARE(status.Outcome, aoFailed);
    QVERIFY2(status.Reason.contains(expected), qPrintable(status.Reason));
    QCOMPARE(status.Reason.contains(QStringLiteral("sign in again")), kind == mkSignInExpired);
    // The connection test tells the same.
    QString failure;
    if (type == asIMAP) {
      QVERIFY(!TestIMAPConnection(context, account, &failure));
    } else {
      try {
        TestPOP3Connection(context, account);
        QFAIL("the POP3 test passed");
      } catch (const TMailError &error) {
        QCOMPARE(int(error.Kind()), kind);
        failure = UserErrorText(error);
      }
    }
    QVERIFY2(failure.contains(expected), qPrintable(failure));
    FTexts << failure;
    QVERIFY(FStub.Control(QStringLiteral("mode=ok&introspect=ok")));
  }
}

// A valid token costs no request to the provider and no command more than a
// password check; one within a minute of its expiry is renewed first.
void TestSignIn::tokenRefreshedOnlyWhenDue() {
  const TAccountItemData token = TokenAccount(asIMAP, QStringLiteral("XOAUTH2"), {Message("t")});
  TAccountItemData password = DovecotAccount(FDovecot, QStringLiteral("password-user"),
                                             QStringLiteral("secret"), asIMAP, {Message("p")});
  const auto refreshes = [this] {
    return FStub.Stats().value(QStringLiteral("refresh_requests")).toInt();
  };
  const auto check = [](TCheckContext &context, const TAccountItemData &account) {
    TMessageHeaders headers;
    const std::uint64_t before = context.Stats.CommandsSent;
    if (!QueryIMAPHeaders(context, account, headers, false))
      qWarning() << context.StatusOf(account.GUID).Reason;
    return context.Stats.CommandsSent - before;
  };
  TCheckContext context(Settings());
  const int start = refreshes();
  check(context, token);
  QCOMPARE(refreshes(), start + 1);
  const std::uint64_t tokenCommands = check(context, token);
  const std::uint64_t passwordCommands = check(context, password);
  QCOMPARE(refreshes(), start + 1);
  QCOMPARE(context.AccessTokens.Requests(), 1);
  QCOMPARE(tokenCommands, passwordCommands);
  QCOMPARE(context.StatusOf(token.GUID).Outcome, aoOk);

  // Tokens that live 30 s are always within the renewal margin.
  QVERIFY(FStub.Control(QStringLiteral("expires_in=30")));
  TCheckContext shortLived(Settings());
  check(shortLived, token);
  check(shortLived, token);
  QCOMPARE(refreshes(), start + 3);
  QCOMPARE(shortLived.StatusOf(token.GUID).Outcome, aoOk);
}

// A token the server stops taking during a run (revoked access, or lapsed
// early) is replaced in the same check: one new token, asked for once, on the
// same connection. A fresh token refused is the answer (no loop), and is
// not kept. A revoked refresh token then asks to sign in again.
void TestSignIn::refusedTokenIsRenewedInTheSameCheck() {
  const TAccountItemData account =
      TokenAccount(asIMAP, QStringLiteral("OAUTHBEARER"), {Message("r")});
  const auto refreshes = [this] {
    return FStub.Stats().value(QStringLiteral("refresh_requests")).toInt();
  };
  TCheckContext context(Settings());
  TMessageHeaders headers;
  QVERIFY(QueryIMAPHeaders(context, account, headers, false));
  int start = refreshes();
  QVERIFY(FStub.Control(QStringLiteral("expire_access=1")));
  QVERIFY2(QueryIMAPHeaders(context, account, headers, false),
           qPrintable(context.StatusOf(account.GUID).Reason));
  QCOMPARE(refreshes(), start + 1);

  // Every token the provider hands out now is dead on arrival.
  QVERIFY(FStub.Control(QStringLiteral("expire_access=1&expires_in=-5")));
  start = refreshes();
  QVERIFY(!QueryIMAPHeaders(context, account, headers, false));
  QCOMPARE(refreshes(), start + 1);
  const TAccountStatus refused = context.StatusOf(account.GUID);
  QVERIFY2(refused.Reason.startsWith(QStringLiteral("Login refused by the server")),
           qPrintable(refused.Reason));
  QVERIFY(!refused.SignInExpired);
  FTexts << refused.Reason;
  QVERIFY(FStub.Control(QStringLiteral("expires_in=3600")));
  QVERIFY2(QueryIMAPHeaders(context, account, headers, false),
           qPrintable(context.StatusOf(account.GUID).Reason));
  QCOMPARE(refreshes(), start + 2);

  QVERIFY(FStub.Control(QStringLiteral("revoke=1")));
  QVERIFY(!QueryIMAPHeaders(context, account, headers, false));
  QVERIFY(!QueryIMAPHeaders(context, account, headers, false));
  QCOMPARE(context.StatusOf(account.GUID).Reason, QStringLiteral("Sign-in expired: sign in again"));
  QVERIFY(context.StatusOf(account.GUID).SignInExpired);
}

// A push connection signs in with the token as the check does.
void TestSignIn::pushSignsIn() {
  TAccountItemData account = TokenAccount(asIMAP, QStringLiteral("XOAUTH2"));
  account.ImapIdle = true;
  std::mutex mutex;
  QStringList statuses;
  TImapIdleWatcher watcher(Settings(), account,
                           {[] {},
                            [&](const QString &text) {
                              const std::lock_guard lock(mutex);
                              statuses << text;
                            }});
  watcher.Start();
  const auto last = [&] {
    const std::lock_guard lock(mutex);
    return statuses.isEmpty() ? QString() : statuses.last();
  };
  QTRY_VERIFY_WITH_TIMEOUT(last().contains(QStringLiteral("waiting for new mail")), 15000);
  watcher.Stop();
  const std::lock_guard lock(mutex);
  FTexts << statuses;
}

// The whole browser sign-in: the authorization page opened, the redirect to
// our loopback server with the code and state, the code traded with the
// PKCE verifier (the server checks it), the address named by the provider.
void TestSignIn::browserSignIn() {
  QVERIFY(FStub.Control(QStringLiteral("user=browser@example.test")));
  TTestBrowser browser;
  TOAuthSettings settings;
  settings.Provider = QStringLiteral("custom");
  settings.AuthorizationEndpoint = FStub.Url(QStringLiteral("/authorize"));
  settings.TokenEndpoint = FStub.Url(QStringLiteral("/token"));
  settings.ClientId = QStringLiteral("test-client");
  settings.Scope = QStringLiteral("mail");
  TBrowserSignIn signIn(OAuthProfileFor(settings), QStringLiteral("browser@example.test"), browser);
  QSignalSpy finished(&signIn, &TBrowserSignIn::Finished);
  QVERIFY(signIn.Start());
  const QUrlQuery query(signIn.AuthorizationUrl());
  QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
  QVERIFY(query.queryItemValue(QStringLiteral("redirect_uri"))
              .startsWith(QStringLiteral("http://127.0.0.1:")));
  QVERIFY(finished.wait(15000));
  const auto result = finished.at(0).at(0).value<TSignInResult>();
  QVERIFY2(result.Ok, qPrintable(result.Error));
  QCOMPARE(result.Address, QStringLiteral("browser@example.test"));
  QCOMPARE(result.RefreshToken, FStub.Stats().value(QStringLiteral("last_refresh")).toString());
  QTRY_VERIFY(browser.LastPage.contains("You can close this window."));
  QCOMPARE(browser.Opened, 1);
  QVERIFY(FStub.Control(QStringLiteral("user=oauth@example.test")));
}

void TestSignIn::browserSignInEnds_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<QString>("expected");
  QTest::newRow("cancelled") << QStringLiteral("cancel") << QStringLiteral("cancelled");
  QTest::newRow("time limit") << QStringLiteral("time limit") << QStringLiteral("too long");
  // A forged return (another state) is answered and ignored; the sign-in
  // goes on waiting until it is ended.
  QTest::newRow("wrong state") << QStringLiteral("wrong state") << QStringLiteral("cancelled");
  QTest::newRow("token server error") << QStringLiteral("500") << QStringLiteral("500");
  QTest::newRow("no client id") << QStringLiteral("no client id") << QStringLiteral("no client id");
}

void TestSignIn::browserSignInEnds() {
  QFETCH(QString, how);
  QFETCH(QString, expected);
  TTestBrowser browser;
  browser.Follow = how == QLatin1String("wrong state") || how == QLatin1String("500");
  if (how == QLatin1String("wrong state"))
    browser.Rewrite = [](QUrl url) {
      QUrlQuery query(url);
      query.removeAllQueryItems(QStringLiteral("state"));
      query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
      url.setQuery(query);
      return url;
    };
  if (how == QLatin1String("500"))
    QVERIFY(FStub.Control(QStringLiteral("mode=500")));
  TOAuthSettings settings;
  settings.Provider = QStringLiteral("custom");
  settings.AuthorizationEndpoint = FStub.Url(QStringLiteral("/authorize"));
  settings.TokenEndpoint = FStub.Url(QStringLiteral("/token"));
  if (how != QLatin1String("no client id"))
    settings.ClientId = QStringLiteral("test-client");
  TBrowserSignIn signIn(OAuthProfileFor(settings), QString(), browser);
  QSignalSpy finished(&signIn, &TBrowserSignIn::Finished);
  const bool started = signIn.Start(how == QLatin1String("time limit") ? 300 : 60000);
  QCOMPARE(started, how != QLatin1String("no client id"));
  const QUrl redirect(
      QUrlQuery(signIn.AuthorizationUrl()).queryItemValue(QStringLiteral("redirect_uri")));
  if (how == QLatin1String("wrong state")) {
    QTRY_VERIFY_WITH_TIMEOUT(browser.LastPage.contains("does not belong"), 10000);
    QVERIFY(finished.isEmpty());
  }
  if (how == QLatin1String("cancel") || how == QLatin1String("wrong state")) {
    signIn.Cancel();
    QCOMPARE(finished.size(), 1); // at once
  }
  if (finished.isEmpty())
    QVERIFY(finished.wait(15000));
  QCOMPARE(finished.size(), 1);
  const auto result = finished.at(0).at(0).value<TSignInResult>();
  QVERIFY(!result.Ok);
  QVERIFY(result.RefreshToken.isEmpty());
  QVERIFY2(result.Error.contains(expected), qPrintable(result.Error));
  FTexts << result.Error;
  // Nothing listens for the browser any more.
  if (redirect.port() > 0) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(redirect.port()));
    QVERIFY(!socket.waitForConnected(2000));
  }
}

// The built-in profiles and the client ids of the settings file.
void TestSignIn::profiles() {
  const TOAuthProfile microsoft = BuiltInOAuthProfile(QStringLiteral("microsoft"));
  QVERIFY(microsoft.AuthorizationEndpoint.startsWith(
      QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/")));
  for (const QString &scope :
       {QStringLiteral("IMAP.AccessAsUser.All"), QStringLiteral("POP.AccessAsUser.All"),
        QStringLiteral("SMTP.Send"), QStringLiteral("offline_access")})
    QVERIFY2(microsoft.Scope.contains(scope), qPrintable(scope));
  QVERIFY(BuiltInOAuthProfile(QStringLiteral("google"))
              .Scope.contains(QStringLiteral("https://mail.google.com/")));
  TOAuthSettings google;
  google.Provider = QStringLiteral("google");
  QCOMPARE(OAuthProfileFor(google).Mechanism, QStringLiteral("XOAUTH2"));

  // A client id in the settings file is this build's client for the profile.
  QFile ini(GetSettingsFileName());
  QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ini.write("[OAuth2]\ngoogle client id=packaged-id\ngoogle client secret=packaged-secret\n");
  ini.close();
  const TOAuthProfile packaged = BuiltInOAuthProfile(QStringLiteral("google"));
  QCOMPARE(packaged.ClientId, QStringLiteral("packaged-id"));
  QCOMPARE(packaged.ClientSecret, QStringLiteral("packaged-secret"));
  QVERIFY(packaged.HasClientId());
  // The account's own client id wins over both.
  TOAuthSettings own = google;
  own.ClientId = QStringLiteral("own-id");
  QCOMPARE(OAuthProfileFor(own).ClientId, QStringLiteral("own-id"));
  QVERIFY(QFile::remove(GetSettingsFileName()));
}

// The account dialog: the method and provider set from outside, a provider
// without a client id says so, the sign-in through the browser shows the
// address, and Save puts the sign-in into the record.
void TestSignIn::dialogSignsIn() {
  QVERIFY(FStub.Control(QStringLiteral("user=dialog@example.test")));
  TTestBrowser browser;
  TAccountItemData record;
  TFormEditAccount dialog(nullptr);
  dialog.AccountItemData = &record;
  dialog.SignInOpener = &browser;
  dialog.show();
  QCOMPARE(dialog.SignInMethod(), smPassword);
  QVERIFY(dialog.EditPassword->isVisibleTo(&dialog));
  QVERIFY(!dialog.ButtonSignIn->isVisibleTo(&dialog));

  dialog.SetSignIn(smOAuth2, QStringLiteral("microsoft"));
  QCOMPARE(dialog.SignInProvider(), QStringLiteral("microsoft"));
  QVERIFY(!dialog.EditPassword->isVisibleTo(&dialog));
  QVERIFY(dialog.ButtonSignIn->isVisibleTo(&dialog));
  // This build has no client id and the settings file names none.
  QVERIFY(!dialog.ButtonSignIn->isEnabled());
  QVERIFY2(dialog.LabelSignedIn->text().contains(QStringLiteral("no client id")),
           qPrintable(dialog.LabelSignedIn->text()));

  dialog.SetSignIn(smOAuth2, QStringLiteral("custom"));
  dialog.EditAuthEndpoint->setText(FStub.Url(QStringLiteral("/authorize")));
  dialog.EditTokenEndpoint->setText(FStub.Url(QStringLiteral("/token")));
  dialog.EditScope->setText(QStringLiteral("mail"));
  QTest::keyClicks(dialog.EditClientId, QStringLiteral("test-client"));
  QVERIFY(dialog.ButtonSignIn->isEnabled());
  QTest::mouseClick(dialog.ButtonSignIn, Qt::LeftButton);
  QVERIFY(dialog.SigningIn());
  QTRY_COMPARE_WITH_TIMEOUT(dialog.LabelSignedIn->text(),
                            QStringLiteral("Signed in as dialog@example.test."), 15000);
  QVERIFY(!dialog.SigningIn());
  QCOMPARE(dialog.EditLoginName->text(), QStringLiteral("dialog@example.test"));
  FTexts << dialog.LabelSignedIn->text();

  QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  QCOMPARE(record.SignInMethod, smOAuth2);
  QCOMPARE(record.OAuth.Provider, QStringLiteral("custom"));
  QCOMPARE(record.OAuth.ClientId, QStringLiteral("test-client"));
  QCOMPARE(record.OAuth.TokenEndpoint, FStub.Url(QStringLiteral("/token")));
  QCOMPARE(record.OAuth.RefreshToken,
           FStub.Stats().value(QStringLiteral("last_refresh")).toString());
  QCOMPARE(record.Password, QString());
  QVERIFY(FStub.Control(QStringLiteral("user=oauth@example.test")));
}

// vandrel-check --sign-in runs the browser sign-in (the desktop's opener
// here a test browser on PATH) and stores the refresh token encrypted in
// the account file; the next check signs in with it.
void TestSignIn::checkerSignsIn() {
  const QString folder = FDir.path() + QStringLiteral("/checker-settings/");
  QVERIFY(QDir().mkpath(folder));
  SetSettingsFolderOverride(folder);
  TAccountItemData account =
      TokenAccount(asIMAP, QStringLiteral("XOAUTH2"), {Message("via checker")});
  account.OAuth.RefreshToken.clear();
  account.ItemName = QStringLiteral("Token mail");
  AddAccountItem(account);
  QVERIFY(FStub.Control(QStringLiteral("user=") + account.LoginName));

  const QString bin = FDir.path() + QStringLiteral("/bin");
  QVERIFY(QDir().mkpath(bin));
  QFile opener(bin + QStringLiteral("/xdg-open"));
  QVERIFY(opener.open(QIODevice::WriteOnly));
  opener.write(
      "#!/usr/bin/python3\n# The browser: follows the redirect back to the program.\n"
      "import sys, urllib.request\nurllib.request.urlopen(sys.argv[1], timeout=20).read()\n");
  opener.close();
  QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PATH"), bin + ':' + environment.value(QStringLiteral("PATH")));
  const auto run = [&](const QStringList &arguments) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VANDREL_BINARY_DIR "/src/app/vandrel-check"),
                  QStringList{QStringLiteral("--settings-dir"), folder,
                              QStringLiteral("--keep-passphrase-file")} +
                      arguments);
    if (!process.waitForFinished(60000))
      process.kill();
    const QString output =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    FTexts << output;
    return std::make_pair(process.exitCode(), output);
  };
  const auto [signedIn, signInOutput] = run({QStringLiteral("--sign-in"), account.ItemName});
  QVERIFY2(signedIn == 0, qPrintable(signInOutput));
  QVERIFY2(signInOutput.contains(QStringLiteral("Signed in as ") + account.LoginName),
           qPrintable(signInOutput));

  const QString issued = FStub.Stats().value(QStringLiteral("last_refresh")).toString();
  const QString fileName = LoadAccountItems().Items.at(0)->FileName;
  const QString stored = TIniFile(fileName).ReadString(QStringLiteral("Settings"),
                                                       QStringLiteral("OAuth2 refresh token"), {});
  QVERIFY(!stored.isEmpty());
  QCOMPARE(stored, EncryptString(issued, PassPhrase()));
  QCOMPARE(LoadAccountItem(fileName)->OAuth.RefreshToken, issued);

  const auto [checked, checkOutput] =
      run({QStringLiteral("--json"), QStringLiteral("--ca-file"), FCerts.CaFile});
  QVERIFY2(checked == 0, qPrintable(checkOutput));
  QVERIFY2(checkOutput.contains(QStringLiteral("\"ok\":true,\"messages\":1")),
           qPrintable(checkOutput));

  // A provider that replaces the refresh token at each use and drops the old
  // one: each run stores the new one, so the next run (a restart) signs in.
  QVERIFY(FStub.Control(QStringLiteral("rotate=1")));
  for (int run_ = 0; run_ < 2; ++run_) {
    const auto [rotated, rotatedOutput] =
        run({QStringLiteral("--json"), QStringLiteral("--ca-file"), FCerts.CaFile});
    QVERIFY2(rotated == 0 && rotatedOutput.contains(QStringLiteral("\"ok\":true")),
             qPrintable(rotatedOutput));
    const QString current = FStub.Stats().value(QStringLiteral("last_refresh")).toString();
    QVERIFY(current != issued);
    QCOMPARE(LoadAccountItem(fileName)->OAuth.RefreshToken, current);
  }
  QVERIFY(FStub.Control(QStringLiteral("rotate=0")));
  SetSettingsFolderOverride(QString());
  QVERIFY(FStub.Control(QStringLiteral("user=oauth@example.test")));
}

// Every text the tests above made the program show holds neither a refresh
// token nor an access token the authorization server issued.
void TestSignIn::noTokenInAnyText() {
  QVERIFY(FTexts.size() > 10);
  const QJsonArray issued = FStub.Stats().value(QStringLiteral("issued")).toArray();
  QVERIFY(issued.size() > 10);
  for (const QString &text : std::as_const(FTexts))
    for (const QJsonValue &token : issued)
      QVERIFY2(!text.contains(token.toString()), qPrintable(text));
}

QTEST_MAIN(TestSignIn)
#include "test_signin.moc"
