// A first account as a new user makes it: the add command's dialog with only
// the host, the server's port, the login and the password typed, saved, and
// then connected to the test Dovecot's implicit-TLS listener.

#include "TestPrompts.h"
#include "mail/transport/MailStream.h"
#include "mail/monitor/QueryEmails.h"
#include "support/DovecotServer.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"
#include "ui/EmailAccountSettings.h"
#include "ui/ItemCommands.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Password = QStringLiteral("first pass");

// Ctrl+A selects whatever the field already holds, so the keystrokes replace it instead of
// appending; this is how the port spin box's default gives way to the listener's port.
void Type(QWidget *field, const QString &text) {
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
}

} // namespace

class TestFirstAccount : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  // Holds the files that MakeTestCa writes. As a member it lives as long as the test object, and
  // so does the server that was started with its certificate and key.
  QTemporaryDir FCaFolder;
  TTestCertificates FCerts;
  TDovecotServer FDovecot;
  TCheckContext FContext;

private slots:
  // Order matters: the temporary home comes first, so saved accounts land there. The CA comes
  // next, because Start needs its server certificate and key. The user is added before the server
  // starts.
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FHome->IsValid());
    QVERIFY(FCaFolder.isValid());
    FCerts = MakeTestCa(FCaFolder.path());
    // The connection checks get the test CA file through this context, which is how they can
    // accept the test server's certificate.
    FContext.Settings.ExtraCaFile = FCerts.CaFile;
    QVERIFY(FDovecot.AddUser(QStringLiteral("first"), Password));
    QVERIFY2(FDovecot.Start(FCerts.ServerCert, FCerts.ServerKey),
             qPrintable(FDovecot.ErrorString()));
  }
  void cleanupTestCase() {
    FDovecot.Stop();
  }

  // The protocol choice moves the port between the two defaults before the
  // user types the test server's own.
  void newAccountConnects_data() {
    QTest::addColumn<bool>("imap");
    QTest::newRow("POP3") << false;
    QTest::newRow("IMAP") << true;
  }
  void newAccountConnects() {
    QFETCH(bool, imap);
    // Each row connects to the implicit-TLS listener of its own protocol.
    const quint16 port = imap ? FDovecot.ImapTlsPort() : FDovecot.Pop3TlsPort();
    QString shown;
    // The callback answers the dialog that AddAccountCommand opens and blocks on, so it must be
    // armed before that call. Afterwards *ran proves the callback actually ran.
    auto ran = WhenModal<TFormEditAccount>([&](TFormEditAccount *dialog) {
      // Captures the defaults before anything is typed. For the POP3 row this gives
      // "SSL/TLS|SSLv23|995".
      shown = QStringLiteral("%1|%2|%3")
                  .arg(dialog->ComboBoxSecurity->currentText(),
                       dialog->ComboBoxSSLMethod->currentText())
                  .arg(dialog->SpinEditPort->value());
      if (imap) {
        // Down moves the protocol to IMAP, and the port follows to 993, so shown becomes
        // "SSL/TLS|SSLv23|995|993".
        QTest::keyClick(dialog->ComboBoxProtocol, Qt::Key_Down);
        shown += u'|' + QString::number(dialog->SpinEditPort->value());
      }
      Type(dialog->EditHost, QStringLiteral("localhost"));
      Type(dialog->SpinEditPort, QString::number(port));
      Type(dialog->EditLoginName, QStringLiteral("first"));
      Type(dialog->EditPassword, Password);
      // Button1 is the save button.
      QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    });
    const auto account = AddAccountCommand(nullptr);
    QVERIFY(*ran);
    QVERIFY(account);
    QCOMPARE(shown, imap ? QStringLiteral("SSL/TLS|SSLv23|995|993")
                         : QStringLiteral("SSL/TLS|SSLv23|995"));
    // The saved port is the typed one, not either default.
    QCOMPARE(account->Port, int(port));
    QCOMPARE(account->ServerType, imap ? asIMAP : asPOP3);
    QVERIFY(imap ? TestIMAPConnection(FContext, *account)
                 : TestPOP3Connection(FContext, *account));
  }
};

QTEST_MAIN(TestFirstAccount)
#include "test_first_account.moc"
