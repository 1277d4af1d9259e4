// "Add new e-mail account" with only an address: the address, Find settings,
// the password, Save; the settings come from dnsmasq's SRV record (the name
// server from VANDREL_NAMESERVER, as a user would set it) and the saved
// account logs in to the test Dovecot. Run offscreen, and once more under
// Xvfb, where it leaves a screenshot of the filled dialog.

#include "../dialogs/TestPrompts.h"
#include "mail/monitor/QueryEmails.h"
#include "support/DnsmasqServer.h"
#include "support/DovecotServer.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"
#include "ui/AccountFinderPanel.h"
#include "ui/EmailAccountSettings.h"
#include "ui/ItemCommands.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

namespace {

const QString Address = QStringLiteral("new@dialog.test");
const QString Password = QStringLiteral("new pass");

} // namespace

class TestFindSettingsDialog : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  QTemporaryDir FCaFolder;
  TTestCertificates FCerts;
  TDovecotServer FDovecot;
  TDnsmasqServer FDns;
  QUdpSocket FSilentDns;
  QTcpServer FNoWeb; // a proxy that hangs up at once: no document anywhere
  TCheckContext FContext;
  TTestPrompts FPrompts;

  // The user's steps in the dialog; shown and found take what it showed.
  void UseDialog(TFormEditAccount *dialog, QString &shown, QString &found) {
    QVERIFY(dialog->FinderPanel);
    dialog->MailSettings.ExtraCaFile = FCerts.CaFile;
    // 1: the address, into the field that has the focus when the dialog opens.
    QCOMPARE(dialog->focusWidget(), dialog->FinderPanel->EditAddress);
    QTest::keyClicks(dialog->focusWidget(), Address);
    // 2: Find settings.
    QElapsedTimer search;
    search.start();
    QTest::mouseClick(dialog->FinderPanel->ButtonFindSettings, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->EditHost->text(), QStringLiteral("localhost"), 15000);
    qInfo("Find settings filled the fields in %lld ms", search.elapsed());
    shown = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                .arg(dialog->EditName->text(), dialog->ComboBoxProtocol->currentText())
                .arg(dialog->SpinEditPort->value())
                .arg(dialog->EditLoginName->text(), dialog->ComboBoxSecurity->currentText(),
                     dialog->ComboBoxSSLMethod->currentText(), dialog->LabelPortDefault->text());
    found = dialog->FinderPanel->LabelFound->text();
    // 3: the password, where the focus went.
    QCOMPARE(dialog->focusWidget(), dialog->EditPassword);
    QTest::keyClicks(dialog->focusWidget(), Password);
    // The connection test proves the settings before anything is saved.
    QTest::mouseClick(dialog->Button3, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(FPrompts.Boxes.size(), size_t(1), 20000);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      QVERIFY(QDir().mkpath(QStringLiteral(VANDREL_BINARY_DIR "/screenshots")));
      QVERIFY(QTest::qWaitForWindowExposed(dialog));
      const QPixmap shot = dialog->screen()->grabWindow(dialog->winId());
      QVERIFY(shot.save(QStringLiteral(VANDREL_BINARY_DIR "/screenshots/find-settings.png")));
    }
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
  }

private slots:
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FHome->IsValid());
    QVERIFY(FCaFolder.isValid());
    FCerts = MakeTestCa(FCaFolder.path());
    FContext.Settings.ExtraCaFile = FCerts.CaFile;
    QVERIFY(FDovecot.AddUser(Address, Password));
    QVERIFY2(FDovecot.Start(FCerts.ServerCert, FCerts.ServerKey),
             qPrintable(FDovecot.ErrorString()));
    // POP3 too, so the dialog has to prefer IMAP.
    QVERIFY2(FDns.Start({QStringLiteral("srv-host=_imaps._tcp.dialog.test,localhost,%1")
                             .arg(FDovecot.ImapTlsPort()),
                         QStringLiteral("srv-host=_pop3s._tcp.dialog.test,localhost,%1")
                             .arg(FDovecot.Pop3TlsPort())}),
             qPrintable(FDns.ErrorString()));
    QVERIFY(FSilentDns.bind(FreeLoopbackForDns({FDns.Address()}), 53));
    qputenv("VANDREL_NAMESERVER", FDns.Address().toString().toLatin1());
    qputenv("RES_OPTIONS", "timeout:3 attempts:1");
    // The documents' host names would go to the system's resolver, whose
    // speed is the machine's; through this proxy they fail at once.
    QVERIFY(FNoWeb.listen(QHostAddress::LocalHost));
    connect(&FNoWeb, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = FNoWeb.nextPendingConnection()) {
        socket->close();
        socket->deleteLater();
      }
    });
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(FNoWeb.serverPort());
    qputenv("https_proxy", proxy);
    qputenv("http_proxy", proxy);
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
  }
  void cleanupTestCase() { FDovecot.Stop(); }

  // Three inputs and Save: nothing else is clicked or focused by hand.
  void addressToWorkingAccount() {
    TPromptsScope scope(FPrompts);
    FPrompts.Boxes.clear();
    QString shown, found;
    auto ran = WhenModal<TFormEditAccount>([&](TFormEditAccount *dialog) {
      // A failed check leaves the steps; the dialog still closes.
      [&] { UseDialog(dialog, shown, found); }();
      if (dialog->isVisible())
        dialog->reject();
    });
    const auto account = AddAccountCommand(nullptr);
    QVERIFY(*ran);
    QVERIFY(account);
    QCOMPARE(shown, QStringLiteral("%1|IMAP|%2|%1|SSL/TLS|SSLv23|Default: 993")
                        .arg(Address)
                        .arg(FDovecot.ImapTlsPort()));
    QVERIFY2(found.contains(QStringLiteral("DNS service records")), qPrintable(found));
    QCOMPARE(FPrompts.Boxes.at(0).Text, QStringLiteral("Connection successful."));
    QCOMPARE(account->ServerType, asIMAP);
    QCOMPARE(account->Password, Password);
    QVERIFY(TestIMAPConnection(FContext, *account));
  }

  // Stop ends a search that would wait for a silent name server; the fields
  // keep what they had, and the dialog answers at once.
  void stopLeavesTheFields() {
    TFormEditAccount dialog(nullptr, true);
    dialog.FinderPanel->Options.Nameserver = FSilentDns.localAddress();
    dialog.show();
    QTest::keyClicks(dialog.FinderPanel->EditAddress, QStringLiteral("jo@silent.test"));
    QTest::mouseClick(dialog.FinderPanel->ButtonFindSettings, Qt::LeftButton);
    QVERIFY(dialog.FinderPanel->Searching());
    QCOMPARE(dialog.FinderPanel->ButtonFindSettings->text(), QStringLiteral("Stop"));
    QTest::mouseClick(dialog.FinderPanel->ButtonFindSettings, Qt::LeftButton);
    QVERIFY(!dialog.FinderPanel->Searching());
    QCOMPARE(dialog.FinderPanel->ButtonFindSettings->text(), QStringLiteral("Find settings"));
    QCOMPARE(dialog.FinderPanel->LabelFound->text(), QStringLiteral("The search was stopped."));
    QCOMPARE(dialog.EditHost->text(), QStringLiteral("mail.example.com"));
  }

  // Editing an account shows no search.
  void onlyForNewAccounts() {
    TFormEditAccount editing(nullptr);
    QVERIFY(!editing.FinderPanel);
  }

  // A found server fills the fields and the sign-in method; a display name
  // the user typed stays.
  void fillFromFound_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("security");
    QTest::addColumn<int>("signIn");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("clientId"); // typed for the custom profile
    QTest::addColumn<QString>("shown");
    QTest::newRow("POP3, STARTTLS, password")
        << int(asPOP3) << int(asSTARTTLS) << int(smPassword) << QString() << QString()
        << "Work|host.dialog.test|POP3|1995|STARTTLS|new|0|EditPassword";
    QTest::newRow("OAuth2, custom profile")
        << int(asIMAP) << int(asSSLTLS) << int(smOAuth2) << "custom"
        << "test-client"
        << "Work|host.dialog.test|IMAP|1995|SSL/TLS|new|1 custom|ButtonSignIn";
    // This build has no client id for the profile: nothing to press yet.
    QTest::newRow("OAuth2, profile without a client id")
        << int(asIMAP) << int(asSSLTLS) << int(smOAuth2) << "microsoft" << QString()
        << "Work|host.dialog.test|IMAP|1995|SSL/TLS|new|1 microsoft|EditAddress";
  }
  void fillFromFound() {
    QFETCH(int, protocol);
    QFETCH(int, security);
    QFETCH(int, signIn);
    QFETCH(QString, provider);
    QFETCH(QString, clientId);
    QFETCH(QString, shown);
    TFormEditAccount dialog(nullptr, true);
    dialog.EditName->setText(QStringLiteral("Work"));
    dialog.EditClientId->setText(clientId);
    TDiscoveredSettings settings;
    settings.Address = Address;
    TDiscoveredServer server;
    server.Protocol = TServerAccountType(protocol);
    server.Host = QStringLiteral("host.dialog.test");
    server.Port = 1995;
    server.Security = TAccountSecurity(security);
    server.SignIn = TSignInMethod(signIn);
    server.OAuth2Provider = provider;
    server.LoginName = QStringLiteral("new");
    server.Source = ssSrvRecord;
    settings.Slot(server.Protocol) = server;
    dialog.FillFromFound(settings);
    const QString signedIn =
        QString::number(dialog.SignInMethod()) +
        (dialog.SignInMethod() == smOAuth2 ? u' ' + dialog.SignInProvider() : QString());
    QWidget *focus = dialog.focusWidget();
    QCOMPARE(QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                 .arg(dialog.EditName->text(), dialog.EditHost->text(),
                      dialog.ComboBoxProtocol->currentText())
                 .arg(dialog.SpinEditPort->value())
                 .arg(dialog.ComboBoxSecurity->currentText(), dialog.EditLoginName->text(),
                      signedIn,
                      focus == dialog.EditPassword               ? QStringLiteral("EditPassword")
                      : focus == dialog.ButtonSignIn             ? QStringLiteral("ButtonSignIn")
                      : focus == dialog.FinderPanel->EditAddress ? QStringLiteral("EditAddress")
                                                                 : QStringLiteral("other")),
             shown);
    QVERIFY(dialog.ComboBoxSSLMethod->isEnabled());
  }
};

int main(int argc, char *argv[]) {
  TReportingApplication app(argc, argv);
  TestFindSettingsDialog test;
  return QTest::qExec(&test, argc, argv);
}
#include "test_find_settings_dialog.moc"
