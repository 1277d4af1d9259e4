// The account, SMTP account, notification and send e-mail settings dialogs as
// real widgets (offscreen), with connection tests against the test Dovecot and
// SMTP servers.

#include "TestPrompts.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "mail/monitor/CheckCycle.h"
#include "mail/monitor/KnownMessageList.h"
#include "mail/transport/MailStream.h"
#include "storage/Guid.h"
#include "support/DovecotServer.h"
#include "support/RecordingHost.h"
#include "support/ScriptedServer.h"
#include "support/SmtpSink.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"
#include "ui/EmailAccountSettings.h"
#include "ui/NotificationSettings.h"
#include "ui/SMTPAccountSettings.h"
#include "ui/SendEMail.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The one password shared by the Dovecot users, the SMTP sink's login and the connection tests'
// right-password rows; the wrong-password rows type "wrong" instead.
const QString Password = QStringLiteral("dialog pass");
// The character the password box displays for each hidden character: accountDialogOpens expects
// three of them for the stored password "abc", read through displayText().
const QChar Mask(0x25CF);

// Chooses which dialog MakeAccountDialog builds; the data rows carry it as an int and the tests
// cast it back.
enum TAccountDialogKind { dkIncoming, dkOutgoing };

// Returns the incoming or the SMTP dialog through their common base, so one test body drives both;
// any value other than dkIncoming gives the SMTP dialog.
std::unique_ptr<TFormAccountSettingsBase> MakeAccountDialog(TAccountDialogKind kind) {
  if (kind == dkIncoming)
    return std::make_unique<TFormEditAccount>(nullptr);
  return std::make_unique<TFormEditSMTPAccount>(nullptr);
}

// Replaces a field's text the way a user does: select all, type (or delete).
void Type(QWidget *field, const QString &text) {
  // Ctrl+A selects the whole text first, so the characters that follow replace it instead of being
  // appended; in a spin box this replaces the number.
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  // Typing nothing would leave the old text selected but still there, so an empty text needs an
  // explicit Delete to clear the field.
  if (text.isEmpty())
    QTest::keyClick(field, Qt::Key_Delete);
  // Each character is sent with Key_unknown and the character as its text, so characters that have
  // no key code, such as the "ä" in "pä ss", still arrive as typed text.
  for (const QChar ch : text)
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void Click(QWidget *widget) {
  // With no position given, QTest clicks the widget's centre.
  QTest::mouseClick(widget, Qt::LeftButton);
}

// What an account dialog shows, as one line.
QString Shown(const TFormAccountSettingsBase &d) {
  // The fields are joined with '|' in a fixed order, so one QCOMPARE checks the whole dialog. The
  // protocol reads "-" where the dialog has no protocol list (the SMTP dialog), the password is
  // what the box displays, and the last part says whether the method list is enabled, e.g.
  // "...|-|465|Default: 465 (25)|...|enabled".
  return QStringList{d.EditName->text(),
                     d.EditHost->text(),
                     d.ComboBoxProtocol ? d.ComboBoxProtocol->currentText() : QStringLiteral("-"),
                     d.SpinEditPort->text(),
                     d.LabelPortDefault->text(),
                     d.EditLoginName->text(),
                     d.EditPassword->displayText(),
                     d.ComboBoxSecurity->currentText(),
                     d.ComboBoxSSLMethod->currentText(),
                     d.ComboBoxSSLMethod->isEnabled() ? QStringLiteral("enabled")
                                                      : QStringLiteral("disabled")}
      .join(QLatin1Char('|'));
}

QString Stored(const TAccountItemData &a) {
  // The enums are written as numbers, so an untouched row ending "0|0|0" means Security, SSLMethod
  // and ServerType are all at their first values. GUID and FileName come last so the save test can
  // append them after its expected text.
  return QStringList{a.ItemName,
                     a.HostName,
                     QString::number(a.Port),
                     a.LoginName,
                     a.Password,
                     QString::number(a.Security),
                     QString::number(a.SSLMethod),
                     QString::number(a.ServerType),
                     GUIDToString(a.GUID),
                     a.FileName}
      .join(QLatin1Char('|'));
}

QString Shown(const TFormNotificationSettings &d) {
  // Each check box reads "[x]" or "[ ]" followed by a short name, e.g. "[x]sound", placed among
  // the text fields in the dialog's order.
  auto check = [](const QCheckBox *box) { return box->isChecked() ? "[x]" : "[ ]"; };
  return QStringList{d.EditName->text(),
                     d.EditSender->text(),
                     d.EditSubject->text(),
                     check(d.CheckBoxPlaySound) + QStringLiteral("sound"),
                     d.EditNotificationAudioFileName->text(),
                     check(d.CheckBoxLoopAudio) + QStringLiteral("loop"),
                     check(d.CheckBoxPopUpBalloon) + QStringLiteral("balloon"),
                     check(d.CheckBoxSendEMail) + QStringLiteral("forward"),
                     check(d.CheckBoxExecute) + QStringLiteral("run"),
                     d.EditExecute->text()}
      .join(QLatin1Char('|'));
}

QString Stored(const TNotifyItemData &n) {
  auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
  // Same order as the notification dialog's Shown, with flags as "1" or "0"; both GUIDs and the
  // FileName come last, where notificationDialogSaveMapsControls appends its tail.
  return QStringList{n.ItemName,
                     n.Sender,
                     n.Subject,
                     flag(n.PlaySound),
                     n.AudioFileName,
                     flag(n.AudioLoop),
                     flag(n.PopUpBalloon),
                     flag(n.SendEMail),
                     flag(n.RunCommand),
                     n.RunCommandString,
                     GUIDToString(n.GUID),
                     GUIDToString(n.AccountGUID),
                     n.FileName}
      .join(QLatin1Char('|'));
}

TAccountItemData StoredImapAccount() {
  // IMAP on 143 with no security but TLSv1_2 as the method: the open test sees the method list
  // still enabled under "None", and saving must keep the fixed GUID and FileName.
  TAccountItemData a;
  a.GUID = CreateGUID();
  a.FileName = QStringLiteral("/nowhere/a.vdrai");
  a.ItemName = QStringLiteral("Work");
  a.HostName = QStringLiteral("imap.example.org");
  a.Port = 143;
  a.LoginName = QStringLiteral("worker");
  a.Password = QStringLiteral("abc");
  a.Security = asNone;
  a.SSLMethod = sslvTLSv1_2;
  a.ServerType = asIMAP;
  return a;
}

std::unique_ptr<TNotifyItemData> StoredNotifyItem() {
  // Every flag is the opposite of a new item's (sound on, loop off, balloon on, forward off, run
  // off in the "new item" row), so the open and cancel tests notice any field that is not loaded
  // or is written back.
  auto n = TNotifyItemData::Create();
  n->GUID = CreateGUID();
  n->AccountGUID = CreateGUID();
  n->FileName = QStringLiteral("/nowhere/n.vdrni");
  n->ItemName = QStringLiteral("Boss");
  n->Sender = QStringLiteral("boss@example.org");
  n->Subject = QStringLiteral("urgent");
  n->PlaySound = false;
  n->AudioFileName = QStringLiteral("/sounds/bell.flac");
  n->AudioLoop = true;
  n->PopUpBalloon = false;
  n->SendEMail = true;
  n->RunCommand = true;
  n->RunCommandString = QStringLiteral("/usr/bin/true --flag");
  return n;
}

// True when one of the filter's patterns matches fileName.
bool FilterAccepts(const QString &filter, const QString &fileName) {
  // Captures the text inside each pair of parentheses, where a file filter lists its patterns;
  // each space-separated pattern is then turned into a wildcard expression.
  static const QRegularExpression patterns(QStringLiteral("\\(([^)]*)\\)"));
  // wildcardToRegularExpression anchors the expression to the whole name, so a pattern must cover
  // the complete file name, dots included.
  for (auto m = patterns.globalMatch(filter); m.hasNext();)
    for (const QString &pattern : m.next().captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
              .match(fileName)
              .hasMatch())
        return true;
  // Reached when no pattern matched, and also when the filter holds no parentheses at all.
  return false;
}

QByteArray Message(const QByteArray &subject) {
  // A minimal message with CRLF line ends and the subject inserted as given; the forward test
  // later looks for that subject in the forwarded mail's Subject header.
  return "From: Anna <anna@example.org>\r\nTo: me@example.org\r\nSubject: " + subject +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n";
}

// A check host whose forwarding settings are the send e-mail window's fields.
class TFormEMailHost : public TRecordingHost {
public:
  // The check cycle reads its forwarding settings from the global FormEMail window's live fields,
  // so unsavedToIsUsedByNextForward can show that unsaved text is used; FormEMail must point to a
  // live window while CheckEmails runs.
  TForwardSettings ForwardSettings() const override { return FormEMail->SendSettings(); }
};

} // namespace

class TestDialogs : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  // Holds the test CA's files; it is declared before FCerts and the servers, so it is destroyed
  // after them.
  QTemporaryDir FCaFolder;
  // Server certificate and key for Dovecot, plus the CA file the dialogs get as
  // MailSettings.ExtraCaFile, so the TLS row can verify the local server.
  TTestCertificates FCerts;
  TDovecotServer FDovecot;
  TSmtpSink FSmtp;
  // Filled in initTestCase; the Dovecot login the incoming connection tests type.
  QString FUser;
  // The login the SMTP sink is started with, typed by the outgoing connection tests and set on the
  // forwarding host.
  QString FSmtpUser = QStringLiteral("sender");

private slots:
  // Runs once before every test: the temporary home first, then the CA, then both servers, which
  // all connection and forward tests share; a failed step ends the run.
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FHome->IsValid());
    QVERIFY(FCaFolder.isValid());
    // The CA must exist before Dovecot starts, because Dovecot serves the certificate made here.
    FCerts = MakeTestCa(FCaFolder.path());
    QVERIFY2(FDovecot.Start(FCerts.ServerCert, FCerts.ServerKey),
             qPrintable(FDovecot.ErrorString()));
    FUser = QStringLiteral("dialogs");
    QVERIFY(FDovecot.AddUser(FUser, Password));
    QVERIFY2(FSmtp.Start({QString(), QString(), FSmtpUser, Password}),
             qPrintable(FSmtp.ErrorString()));
  }

  // Stops both servers after the last test; the temporary folders go with the fixture object.
  void cleanupTestCase() {
    FDovecot.Stop();
    FSmtp.Stop();
  }

  // ---- account dialogs ----

  void accountDialogOpens_data();
  void accountDialogOpens();
  void accountDialogFillsOnlyOnce();
  void accountDialogSaveMapsControls_data();
  void accountDialogSaveMapsControls();
  void accountDialogCancelLeavesRecord();
  void securityAndProtocolChoices();
  void protocolMovesDefaultPort_data();
  void protocolMovesDefaultPort();
  void pushBoxFollowsProtocol_data();
  void pushBoxFollowsProtocol();
  void connectionTest_data();
  void connectionTest();
  void closingAbandonsConnectionTest();

  // ---- notification dialog ----

  void notificationDialogOpens_data();
  void notificationDialogOpens();
  void notificationDialogSaveMapsControls_data();
  void notificationDialogSaveMapsControls();
  void notificationDialogCancelLeavesItem();
  void fileChoosers();
  void settingsLinkOpensSendEMailWindow();

  // ---- send e-mail settings ----

  void sendEMailFirstRunTexts();
  void sendEMailSaveAndCancel();
  void unsavedToIsUsedByNextForward();
  void outgoingAccountDialog_data();
  void outgoingAccountDialog();
};

// A new record shows the initial texts; a stored one its values. The method
// list stays enabled and the port label stays at POP3's text until the user
// changes the choices.
void TestDialogs::accountDialogOpens_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<bool>("stored");
  QTest::addColumn<QString>("expected");
  // Three mask characters for the stored password "abc"; a new record's password is empty, so its
  // box shows nothing.
  const QString masked(3, Mask);
  // New incoming record: the initial texts, POP3 with 995 and the label at POP3's default, and the
  // method list enabled although security is None.
  QTest::newRow("new incoming")
      << int(dkIncoming) << false
      << "E-mail account name|mail.example.com|POP3|995|Default: 995|My account login "
         "name||None|SSLv2|enabled";
  // The stored IMAP record shows IMAP and 143, but the label still reads POP3's "Default: 995":
  // the label moves only when the user changes the protocol.
  QTest::newRow("stored IMAP") << int(dkIncoming) << true
                               << "Work|imap.example.org|IMAP|143|Default: 995|worker|" + masked +
                                      "|None|TLSv1_2|enabled";
  // The SMTP dialog has no protocol list, hence "-", and its label names 465 with 25 in brackets.
  QTest::newRow("new outgoing")
      << int(dkOutgoing) << false
      << "E-mail account name|mail.example.com|-|465|Default: 465 (25)|My account login "
         "name||None|SSLv2|enabled";
  // The same IMAP record opened in the SMTP dialog shows its host and port as stored, whatever its
  // server type.
  QTest::newRow("stored outgoing")
      << int(dkOutgoing) << true
      << "Work|imap.example.org|-|143|Default: 465 (25)|worker|" + masked + "|None|TLSv1_2|enabled";
}

void TestDialogs::accountDialogOpens() {
  QFETCH(int, kind);
  QFETCH(bool, stored);
  QFETCH(QString, expected);
  // A default-constructed record is a new account.
  TAccountItemData record = stored ? StoredImapAccount() : TAccountItemData{};
  auto dialog = MakeAccountDialog(TAccountDialogKind(kind));
  dialog->MailSettings.ExtraCaFile = FCerts.CaFile;
  // The record is set before show(): the dialog reads it when first shown, not when constructed.
  dialog->AccountItemData = &record;
  dialog->show();
  // Waiting for exposure lets the show-time fill run before the fields are read.
  QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
  QCOMPARE(Shown(*dialog), expected);
  QCOMPARE(dialog->windowTitle(), kind == dkIncoming ? QString("E-mail account settings")
                                                     : QString("SMTP account settings"));
}

// Hiding and showing again keeps what the user typed.
void TestDialogs::accountDialogFillsOnlyOnce() {
  // Changing the record while the dialog is hidden proves that the second show does not read it
  // again.
  TAccountItemData record = StoredImapAccount();
  TFormEditAccount dialog(nullptr);
  dialog.AccountItemData = &record;
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  Type(dialog.EditHost, QStringLiteral("typed.example.net"));
  dialog.hide();
  // Had the second show refilled the form, the host would now read changed.example.net.
  record.HostName = QStringLiteral("changed.example.net");
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(dialog.EditHost->text(), QString("typed.example.net"));
  QVERIFY(dialog.AlreadyFilled);
}

// "Save" copies every control into the record and closes with OK; GUID and
// FileName stay the opener's.
void TestDialogs::accountDialogSaveMapsControls_data() {
  QTest::addColumn<int>("kind");
  // Five texts in the order of the fields array below; "*" leaves a field as the dialog filled it.
  QTest::addColumn<QStringList>("typed"); // name, host, port, login, password; "*" = untouched
  QTest::addColumn<QList<int>>("lists");  // protocol, security, method; -1 = untouched
  QTest::addColumn<QString>("expected");  // without GUID and FileName
  const QStringList untouched{"*", "*", "*", "*", "*"};
  // An untouched new record stores the initial texts as they are, port 995, and index 0 in every
  // list.
  QTest::newRow("untouched new record stores the initial texts")
      << int(dkIncoming) << untouched << QList<int>{-1, -1, -1}
      << "E-mail account name|mail.example.com|995|My account login name||0|0|0";
  // The list indexes go straight into the record: protocol 1, security 1 and method 5 store
  // ServerType 1, Security 1 and SSLMethod 5. "pä ss" checks a non-ASCII password with a space.
  QTest::newRow("IMAP over SSL/TLS")
      << int(dkIncoming)
      << QStringList{"Home", "imap.example.org", "993", "me@example.org", "pä ss"}
      << QList<int>{1, 1, 5} << "Home|imap.example.org|993|me@example.org|pä ss|1|5|1";
  // Indexes {0, 2, 1} store Security 2, SSLMethod 1 and ServerType 0.
  QTest::newRow("POP3 with STARTTLS")
      << int(dkIncoming) << QStringList{"Pop", "pop.example.org", "110", "u", "p"}
      << QList<int>{0, 2, 1} << "Pop|pop.example.org|110|u|p|2|1|0";
  // Cleared boxes store empty texts instead of the initial ones, and a cleared port stores 0.
  QTest::newRow("empty texts and a cleared port are accepted")
      << int(dkIncoming) << QStringList{"", "", "", "", ""} << QList<int>{-1, -1, -1}
      << "||0|||0|0|0";
  // The spin box takes -70000 and the record stores it unchanged.
  QTest::newRow("port without limits")
      << int(dkIncoming) << QStringList{"*", "*", "-70000", "*", "*"} << QList<int>{-1, -1, -1}
      << "E-mail account name|mail.example.com|-70000|My account login name||0|0|0";
  // The SMTP dialog has no protocol list, so its protocol entry must be -1, and ServerType is
  // stored as 2 regardless of the other choices.
  QTest::newRow("outgoing account is always SMTP")
      << int(dkOutgoing) << QStringList{"Out", "smtp.example.org", "587", "s", "t"}
      << QList<int>{-1, 1, 3} << "Out|smtp.example.org|587|s|t|1|3|2";
}

void TestDialogs::accountDialogSaveMapsControls() {
  QFETCH(int, kind);
  QFETCH(QStringList, typed);
  QFETCH(QList<int>, lists);
  QFETCH(QString, expected);
  TAccountItemData record;
  record.GUID = CreateGUID();
  // GUID and FileName are set beforehand so the comparison proves that Save leaves them alone.
  record.FileName = QStringLiteral("/nowhere/x.vdrai");
  auto dialog = MakeAccountDialog(TAccountDialogKind(kind));
  dialog->MailSettings.ExtraCaFile = FCerts.CaFile;
  dialog->AccountItemData = &record;
  dialog->show();
  QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
  // Same order as the typed column.
  QWidget *fields[] = {dialog->EditName, dialog->EditHost, dialog->SpinEditPort,
                       dialog->EditLoginName, dialog->EditPassword};
  for (int i = 0; i < 5; ++i)
    if (typed[i] != "*")
      Type(fields[i], typed[i]);
  // ComboBoxProtocol is null in the SMTP dialog; its row's -1 keeps the loop from touching it.
  QComboBox *combos[] = {dialog->ComboBoxProtocol, dialog->ComboBoxSecurity,
                         dialog->ComboBoxSSLMethod};
  for (int i = 0; i < 3; ++i)
    if (lists[i] >= 0)
      combos[i]->setCurrentIndex(lists[i]);
  // Button1 is Save.
  Click(dialog->Button1);
  QCOMPARE(dialog->result(), int(QDialog::Accepted));
  QVERIFY(!dialog->isVisible());
  // GUID and FileName are appended, so they must come out exactly as set above.
  QCOMPARE(Stored(record),
           expected + "|" + GUIDToString(record.GUID) + "|" + QStringLiteral("/nowhere/x.vdrai"));
}

// Cancel, the close box and Escape leave the record as it was, after edits.
void TestDialogs::accountDialogCancelLeavesRecord() {
  // Each way gets a fresh record and dialog, so one way's edits cannot carry into the next.
  for (const char *way : {"Cancel", "close box", "Escape"}) {
    TAccountItemData record = StoredImapAccount();
    const QString before = Stored(record);
    TFormEditAccount dialog(nullptr);
    dialog.AccountItemData = &record;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Name, port and security are all edited, so any write-back would show in Stored.
    Type(dialog.EditName, QStringLiteral("Other"));
    Type(dialog.SpinEditPort, QStringLiteral("1"));
    QTest::keyClick(dialog.ComboBoxSecurity, Qt::Key_Down);
    // In this dialog Button2 is Cancel.
    if (QByteArray(way) == "Cancel")
      Click(dialog.Button2);
    else if (QByteArray(way) == "close box")
      dialog.close();
    else
      QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY2(!dialog.isVisible(), way);
    // The close box and Escape end with Rejected too, just like Cancel.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(Stored(record), before);
  }
}

// A port holding the other protocol's default follows the protocol; any
// other port is the user's and stays.
void TestDialogs::protocolMovesDefaultPort_data() {
  QTest::addColumn<int>("storedPort");
  QTest::addColumn<int>("storedType");
  QTest::addColumn<QList<int>>("ports"); // after POP3 -> IMAP -> POP3
  // A new account shows POP3's 995, so the steps move it to 993 and back to 995.
  QTest::newRow("new account") << 0 << int(asPOP3) << QList<int>{993, 995};
  // 993 is IMAP's default: it becomes 995 on POP3, back to 993 on IMAP, then 995 again.
  QTest::newRow("IMAP default") << 993 << int(asIMAP) << QList<int>{993, 995};
  // 143 is neither default, so no protocol change moves it.
  QTest::newRow("typed 143") << 143 << int(asIMAP) << QList<int>{143, 143};
  QTest::newRow("typed 1995") << 1995 << int(asPOP3) << QList<int>{1995, 1995};
}

void TestDialogs::protocolMovesDefaultPort() {
  QFETCH(int, storedPort);
  QFETCH(int, storedType);
  QFETCH(QList<int>, ports);
  TAccountItemData record;
  record.Port = storedPort;
  record.ServerType = TServerAccountType(storedType);
  TFormEditAccount dialog(nullptr);
  dialog.AccountItemData = &record;
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // Up goes to POP3, or stays there if it is already the first item; Down then reaches IMAP. Every
  // row therefore passes through POP3 before IMAP, whatever its stored type.
  QTest::keyClick(dialog.ComboBoxProtocol, Qt::Key_Up);
  QTest::keyClick(dialog.ComboBoxProtocol, Qt::Key_Down);
  QCOMPARE(dialog.ComboBoxProtocol->currentText(), QString("IMAP"));
  QCOMPARE(dialog.SpinEditPort->value(), ports[0]);
  // Back on POP3: a default port becomes 995, a typed one stays.
  QTest::keyClick(dialog.ComboBoxProtocol, Qt::Key_Up);
  QCOMPARE(dialog.SpinEditPort->value(), ports[1]);
}

// "Get new mail at once (IMAP IDLE)" shows the stored choice, is offered
// only for IMAP, and a POP3 account never stores it on.
void TestDialogs::pushBoxFollowsProtocol_data() {
  QTest::addColumn<int>("storedType");
  QTest::addColumn<bool>("storedPush");
  QTest::addColumn<int>("chosenType"); // -1: left as stored
  QTest::addColumn<bool>("click");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<bool>("saved");
  // Rows: stored type, stored choice, protocol picked afterwards, whether the box is clicked, and
  // the expected enabled state and stored value.
  QTest::newRow("IMAP, ticked by the user") << int(asIMAP) << false << -1 << true << true << true;
  QTest::newRow("IMAP, stored on, shown ticked")
      << int(asIMAP) << true << -1 << false << true << true;
  // Clicking a ticked box unticks it, so Save stores off.
  QTest::newRow("IMAP, stored on, unticked") << int(asIMAP) << true << -1 << true << true << false;
  // A click on the disabled box does nothing, so off is stored.
  QTest::newRow("POP3: offered disabled") << int(asPOP3) << false << -1 << true << false << false;
  // A stored on for IMAP is dropped once the user picks POP3: the box turns disabled and Save
  // stores off.
  QTest::newRow("switched to POP3 after ticking")
      << int(asIMAP) << true << int(asPOP3) << false << false << false;
}

void TestDialogs::pushBoxFollowsProtocol() {
  QFETCH(int, storedType);
  QFETCH(bool, storedPush);
  QFETCH(int, chosenType);
  QFETCH(bool, click);
  QFETCH(bool, enabled);
  QFETCH(bool, saved);
  TAccountItemData record = StoredImapAccount();
  record.ServerType = TServerAccountType(storedType);
  record.ImapIdle = storedPush;
  TFormEditAccount dialog(nullptr);
  dialog.AccountItemData = &record;
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(dialog.CheckBoxImapIdle->text().remove(u'&'),
           QString("Get new mail at once (IMAP IDLE)"));
  QCOMPARE(dialog.CheckBoxImapIdle->isChecked(), storedPush);
  // The list index equals the TServerAccountType value, so the enum is used directly as an index.
  if (chosenType >= 0)
    dialog.ComboBoxProtocol->setCurrentIndex(chosenType);
  // Clicks near the left edge, where the indicator is, instead of at the widget's centre.
  if (click)
    QTest::mouseClick(dialog.CheckBoxImapIdle, Qt::LeftButton, {},
                      QPoint(6, dialog.CheckBoxImapIdle->height() / 2));
  QCOMPARE(dialog.CheckBoxImapIdle->isEnabled(), enabled);
  // The enabled state is checked after the protocol change and the click, then Save writes the box
  // into the record.
  Click(dialog.Button1);
  QCOMPARE(record.ImapIdle, saved);
}

// The user's choices: both TLS choices enable "Method:", "None" disables it;
// the protocol changes the port label but not the port.
void TestDialogs::securityAndProtocolChoices() {
  TAccountItemData record = StoredImapAccount();
  // SSL/TLS, so the method list starts enabled.
  record.Security = asSSLTLS;
  TFormEditAccount dialog(nullptr);
  dialog.AccountItemData = &record;
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QVERIFY(dialog.ComboBoxSSLMethod->isEnabled());
  // Each step is "key:expected text:method enabled". The list reads None, SSL/TLS, STARTTLS, so Up
  // from SSL/TLS gives None, and two Downs reach STARTTLS.
  const QStringList steps{"Up:None:0", "Down:SSL/TLS:1", "Down:STARTTLS:1", "Up:SSL/TLS:1"};
  for (const QString &step : steps) {
    const QStringList p = step.split(':');
    QTest::keyClick(dialog.ComboBoxSecurity, p[0] == "Up" ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(dialog.ComboBoxSecurity->currentText(), p[1]);
    QCOMPARE(dialog.ComboBoxSSLMethod->isEnabled(), p[2] == "1");
    // Label9 must follow the method list's enabled state.
    QCOMPARE(dialog.Label9->isEnabled(), p[2] == "1");
  }
  // The label still reads POP3's 995 for this IMAP record, because the user has not changed the
  // protocol yet.
  QCOMPARE(dialog.LabelPortDefault->text(), QString("Default: 995"));
  QTest::keyClick(dialog.ComboBoxProtocol, Qt::Key_Up);
  QCOMPARE(dialog.ComboBoxProtocol->currentText(), QString("POP3"));
  QCOMPARE(dialog.LabelPortDefault->text(), QString("Default: 995"));
  // Back on IMAP the label shows 993, but the port stays at 143 because 143 is not POP3's default.
  QTest::keyClick(dialog.ComboBoxProtocol, Qt::Key_Down);
  QCOMPARE(dialog.LabelPortDefault->text(), QString("Default: 993"));
  QCOMPARE(dialog.SpinEditPort->value(), 143);
}

// "Test connection" runs the engine's test on the shown settings: success and
// the IMAP failure are boxes, a POP3 or SMTP error reaches the general error
// report with its own text. The edited record never changes, and the busy
// cursor is gone before any box.
void TestDialogs::connectionTest_data() {
  QTest::addColumn<int>("kind");
  // Chooses the port below; "refusing" is the scripted server that answers 554.
  QTest::addColumn<QString>("server"); // pop3, pop3tls, imap, smtp, refusing
  QTest::addColumn<bool>("rightPassword");
  // A TTestPrompts message type, compared as an int.
  QTest::addColumn<int>("boxType");
  QTest::addColumn<QString>("textPart"); // part of an error report's text
  QTest::newRow("POP3") << int(dkIncoming) << "pop3" << true << int(mtInformation) << "";
  QTest::newRow("POP3 over SSL/TLS")
      << int(dkIncoming) << "pop3tls" << true << int(mtInformation) << "";
  QTest::newRow("IMAP") << int(dkIncoming) << "imap" << true << int(mtInformation) << "";
  // The IMAP refusal is a warning box beginning with "Connecting to server failed." and the
  // login-refused text.
  QTest::newRow("IMAP wrong password")
      << int(dkIncoming) << "imap" << false << int(mtWarning) << "Login refused by the server: ";
  // A POP3 login failure goes to the error report with the engine's own message.
  QTest::newRow("POP3 wrong password")
      << int(dkIncoming) << "pop3" << false << int(mtError) << "Authentication failed";
  QTest::newRow("SMTP") << int(dkOutgoing) << "smtp" << true << int(mtInformation) << "";
  // With a wrong password the SMTP test still reports success, because the test does not log in.
  QTest::newRow("SMTP wrong password does not log in")
      << int(dkOutgoing) << "smtp" << false << int(mtInformation) << "";
  // The server greets with 554, which the engine reports as an error.
  QTest::newRow("SMTP server refusing")
      << int(dkOutgoing) << "refusing" << true << int(mtError) << "No SMTP service here";
}

void TestDialogs::connectionTest() {
  QFETCH(int, kind);
  QFETCH(QString, server);
  QFETCH(bool, rightPassword);
  QFETCH(int, boxType);
  QFETCH(QString, textPart);

  // Serves the engine's own call and the dialog's.
  const TScript refusal = TScript().Send({"554 No SMTP service here"});
  // Two sessions, because for an error row the engine is called once directly below and then again
  // by the dialog. Only the "refusing" row connects to it.
  TScriptedServer refusing(std::vector<TScript>{refusal, refusal});
  int port = 0;
  if (server == "pop3")
    port = FDovecot.Pop3Port();
  else if (server == "pop3tls")
    port = FDovecot.Pop3TlsPort();
  else if (server == "imap")
    port = FDovecot.ImapPort();
  else if (server == "smtp")
    port = FSmtp.Port();
  else
    port = refusing.Port();

  // Every row edits the same stored IMAP record, and the snapshot proves the test never writes to
  // it.
  TAccountItemData record = StoredImapAccount();
  const QString before = Stored(record);
  auto dialog = MakeAccountDialog(TAccountDialogKind(kind));
  dialog->MailSettings.ExtraCaFile = FCerts.CaFile;
  dialog->AccountItemData = &record;
  dialog->show();
  QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
  Type(dialog->EditHost, QStringLiteral("localhost"));
  Type(dialog->SpinEditPort, QString::number(port));
  Type(dialog->EditLoginName, kind == dkIncoming ? FUser : FSmtpUser);
  Type(dialog->EditPassword, rightPassword ? Password : QStringLiteral("wrong"));
  // Only the incoming dialog has a protocol list; its index is the server type's enum value.
  if (dialog->ComboBoxProtocol)
    dialog->ComboBoxProtocol->setCurrentIndex(server == "imap" ? asIMAP : asPOP3);
  // SSL/TLS only for the TLS POP3 port; every other row runs in plain text.
  dialog->ComboBoxSecurity->setCurrentIndex(server == "pop3tls" ? asSSLTLS : asNone);
  dialog->ComboBoxSSLMethod->setCurrentIndex(sslvSSLv23);

  // The text the engine raises for these settings, to compare with the report.
  QString engineError;
  // For error rows the engine's own message is fetched first, so the report can be compared with
  // it exactly.
  if (boxType == mtError) {
    TAccountItemData same;
    // Copies the shown controls into a separate record, leaving the edited one untouched.
    dialog->FillDataFromForm(same);
    try {
      TCheckContext context(dialog->MailSettings);
      // Among incoming rows only the POP3 wrong-password row expects an error, so the POP3 test is
      // the one called.
      kind == dkIncoming ? TestPOP3Connection(context, same) : TestSMTPConnection(context, same);
    } catch (const TError &error) {
      engineError = error.Message();
    }
    // If the engine did not throw, the row's premise is wrong and the comparison below would mean
    // nothing.
    QVERIFY(!engineError.isEmpty());
    QVERIFY2(engineError.contains(textPart), qPrintable(engineError));
  }

  TTestPrompts prompts;
  // While the scope lives, boxes and file choosers go to prompts, which records them.
  TPromptsScope scope(prompts);
  // Button3 is "Test connection".
  Click(dialog->Button3);
  // The test runs on a worker: the dialog shows it is under way and takes
  // no second one meanwhile.
  QVERIFY(dialog->Testing());
  QVERIFY(!dialog->Button3->isEnabled());
  // This second click lands on a disabled button; the single box checked below proves that no
  // second test started.
  Click(dialog->Button3);
  // Keeps processing events for up to 20 seconds until the worker has finished.
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->Testing(), 20000);
  QVERIFY(dialog->Button3->isEnabled());
  QCOMPARE(prompts.Boxes.size(), size_t(1));
  const TTestPrompts::TBox &box = prompts.Boxes.front();
  QCOMPARE(int(box.Type), boxType);
  switch (boxType) {
  case mtInformation:
    QCOMPARE(box.Text, QString("Connection successful."));
    QCOMPARE(box.Buttons, int(mbOK));
    break;
  case mtWarning:
    // What went wrong follows, in the words of the account's status.
    QVERIFY2(box.Text.startsWith("Connecting to server failed.\n\n" + textPart),
             qPrintable(box.Text));
    // The password typed into the dialog must not appear in the box text.
    QVERIFY(!box.Text.contains("wrong"));
    QCOMPARE(box.Buttons, int(mbCancel));
    break;
  default:
    // Error rows: the report's text is exactly what the engine raised.
    QCOMPARE(box.Text, engineError);
  }
  // The cursor state is recorded when the box appears, so the busy cursor must be off by then and
  // no override cursor may be left.
  QVERIFY(!box.BusyCursor);
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QVERIFY(dialog->isVisible()); // the dialog stays open
  QCOMPARE(Stored(record), before);
}

// Closing the dialog while a server keeps a test waiting ends the test at
// once: its connection closes and no box follows.
void TestDialogs::closingAbandonsConnectionTest() {
  // Accepts the connection and never answers, so the SMTP test keeps waiting.
  TScriptedServer silent(TScript().Hold());
  auto dialog = MakeAccountDialog(dkOutgoing);
  TAccountItemData record = StoredImapAccount();
  dialog->AccountItemData = &record;
  dialog->show();
  QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
  Type(dialog->EditHost, QStringLiteral("127.0.0.1"));
  Type(dialog->SpinEditPort, QString::number(silent.Port()));
  // A plain connection, so no TLS handshake is involved in the wait.
  dialog->ComboBoxSecurity->setCurrentIndex(asNone);
  TTestPrompts prompts;
  TPromptsScope scope(prompts);
  Click(dialog->Button3);
  // Waits until the worker has really connected before the dialog is closed.
  QTRY_COMPARE(silent.Connections(), 1);
  QElapsedTimer timer;
  timer.start();
  // Testing() must be false right away, without letting any events run.
  dialog->reject();
  QVERIFY(!dialog->Testing());
  // The server must see the client go within a second, and the whole close must take under a
  // second too.
  QVERIFY(silent.WaitFinished(1000)); // the client went away
  QVERIFY(timer.elapsed() < 1000);
  // Destroying the dialog and running queued events gives any late box from the abandoned test the
  // chance to arrive before the check.
  dialog.reset();
  QCoreApplication::processEvents();
  QVERIFY(prompts.Boxes.empty());
}

// ---- notification dialog ----

void TestDialogs::notificationDialogOpens_data() {
  QTest::addColumn<bool>("stored");
  QTest::addColumn<QString>("expected");
  // A new item shows empty name, sender and subject, and the hint texts as the real text of the
  // audio and command boxes.
  QTest::newRow("new item")
      << false
      << "|||[x]sound|Select an audio file else the default sound will be played...|[ "
         "]loop|[x]balloon|[ ]forward|[ ]run|Specify a program or script, with "
         "arguments if needed...";
  QTest::newRow("stored item") << true
                               << "Boss|boss@example.org|urgent|[ "
                                  "]sound|/sounds/bell.flac|[x]loop|[ ]balloon|[x]forward|[x]"
                                  "run|/usr/bin/true --flag";
}

void TestDialogs::notificationDialogOpens() {
  QFETCH(bool, stored);
  QFETCH(QString, expected);
  // A freshly created item is a new notification.
  auto item = stored ? StoredNotifyItem() : TNotifyItemData::Create();
  TFormNotificationSettings dialog(nullptr);
  dialog.NotifyItemData = item.get();
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(Shown(dialog), expected);
  QCOMPARE(dialog.windowTitle(), QString("Notification settings"));
  // No store-apps-only mode here: the run-a-program row is there.
  QVERIFY(dialog.EditExecute->isVisible());
  // The dialog keeps its 587 x 379 size here.
  QCOMPARE(dialog.size(), QSize(587, 379));
}

void TestDialogs::notificationDialogSaveMapsControls_data() {
  QTest::addColumn<QStringList>("typed"); // name, sender, subject, audio, command; "*" = untouched
  QTest::addColumn<QString>("toggled");   // check boxes clicked: s l b f r
  QTest::addColumn<QString>("expected");  // without GUIDs and FileName
  const QString audioHint =
      QStringLiteral("Select an audio file else the default sound will be played...");
  const QString runHint =
      QStringLiteral("Specify a program or script, with arguments if needed...");
  // An untouched new item stores the hint texts as its audio file and command.
  QTest::newRow("untouched new item stores the instruction texts")
      << QStringList{"*", "*", "*", "*", "*"} << ""
      << "|||1|" + audioHint + "|0|1|0|0|" + runHint;
  // "slbfr" toggles every box: sound and balloon go to 0, loop, forward and run go to 1.
  QTest::newRow("everything set")
      << QStringList{"Bills", "billing@example.com", "Invoice", "/tmp/a.ogg", "notify-send hi"}
      << "slbfr"
      << "Bills|billing@example.com|Invoice|0|/tmp/a.ogg|1|0|1|1|notify-send hi";
  // Cleared boxes store empty texts; the flags keep their initial values.
  QTest::newRow("cleared boxes store empty texts") << QStringList{"", "", "", "", ""} << ""
                                                   << "|||1||0|1|0|0|";
}

void TestDialogs::notificationDialogSaveMapsControls() {
  QFETCH(QStringList, typed);
  QFETCH(QString, toggled);
  QFETCH(QString, expected);
  auto item = TNotifyItemData::Create();
  item->GUID = CreateGUID();
  item->AccountGUID = CreateGUID();
  item->FileName = QStringLiteral("/nowhere/n.vdrni");
  // The GUIDs and FileName must survive Save unchanged.
  const QString tail =
      "|" + GUIDToString(item->GUID) + "|" + GUIDToString(item->AccountGUID) + "|/nowhere/n.vdrni";
  TFormNotificationSettings dialog(nullptr);
  dialog.NotifyItemData = item.get();
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QWidget *fields[] = {dialog.EditName, dialog.EditSender, dialog.EditSubject,
                       dialog.EditNotificationAudioFileName, dialog.EditExecute};
  for (int i = 0; i < 5; ++i)
    if (typed[i] != "*")
      Type(fields[i], typed[i]);
  // Letters as in the toggled column.
  const std::pair<char, QCheckBox *> checks[] = {{'s', dialog.CheckBoxPlaySound},
                                                 {'l', dialog.CheckBoxLoopAudio},
                                                 {'b', dialog.CheckBoxPopUpBalloon},
                                                 {'f', dialog.CheckBoxSendEMail},
                                                 {'r', dialog.CheckBoxExecute}};
  for (const auto &[letter, box] : checks)
    if (toggled.contains(QLatin1Char(letter)))
      Click(box);
  Click(dialog.Button1);
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(Stored(*item), expected + tail);
}

void TestDialogs::notificationDialogCancelLeavesItem() {
  // Covers Cancel (Button3 in this dialog) and the close box.
  for (const bool closeBox : {false, true}) {
    auto item = StoredNotifyItem();
    const QString before = Stored(*item);
    TFormNotificationSettings dialog(nullptr);
    dialog.NotifyItemData = item.get();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Type(dialog.EditSubject, QStringLiteral("other"));
    Click(dialog.CheckBoxSendEMail);
    // Both arms of the conditional must be void, hence the cast on close().
    closeBox ? void(dialog.close()) : Click(dialog.Button3);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(Stored(*item), before);
  }
}

// The "..." buttons: a chosen file's path goes into the box, a cancelled
// chooser leaves it; the filters offer every format the audio engine decodes
// and, for the command, programs without any extension and scripts.
void TestDialogs::fileChoosers() {
  TTestPrompts prompts;
  TPromptsScope scope(prompts);
  TFormNotificationSettings dialog(nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));

  // Answers are used in order: the first chooser gets the path, the second gets an empty answer,
  // which means cancelled and leaves the box as it was.
  prompts.FileAnswers = {QStringLiteral("/music/ring tone.opus"), QString()};
  // Button2 opens the audio chooser.
  Click(dialog.Button2);
  QCOMPARE(dialog.EditNotificationAudioFileName->text(), QString("/music/ring tone.opus"));
  Click(dialog.Button2);
  QCOMPARE(dialog.EditNotificationAudioFileName->text(), QString("/music/ring tone.opus"));

  prompts.FileAnswers = {QStringLiteral("/usr/local/bin/alert.sh"), QString()};
  // Button8 opens the command chooser.
  Click(dialog.Button8);
  QCOMPARE(dialog.EditExecute->text(), QString("/usr/local/bin/alert.sh"));
  Click(dialog.Button8);
  QCOMPARE(dialog.EditExecute->text(), QString("/usr/local/bin/alert.sh"));

  // One filter per chooser opened, in order: two audio and then two command, so index 0 is an
  // audio filter and index 2 a command filter.
  QCOMPARE(prompts.Filters.size(), 4);
  for (const char *file : {"a.mp3", "a.wav", "a.ogg", "a.flac", "a.opus"})
    QVERIFY2(FilterAccepts(prompts.Filters[0], file), file);
  // A .txt name must fail, so the audio filter does not accept everything.
  QVERIFY(!FilterAccepts(prompts.Filters[0], "a.txt"));
  // The command filter must accept a name without an extension as well as scripts.
  for (const char *file : {"notify-send", "alert.sh", "hook.py"})
    QVERIFY2(FilterAccepts(prompts.Filters[2], file), file);
}

// "settings..." shows the send e-mail window modally over the dialog and
// comes back to it unchanged.
void TestDialogs::settingsLinkOpensSendEMailWindow() {
  TFormEMail window;
  // The link opens the window FormEMail points to; it is reset below because window is a local
  // destroyed at the end of the test.
  FormEMail = &window;
  auto item = StoredNotifyItem();
  TFormNotificationSettings dialog(nullptr);
  dialog.NotifyItemData = item.get();
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  const QString before = Shown(dialog);
  bool wasModal = false;
  // Runs when a TFormEMail is shown modally and closes it, so the modal loop returns and the click
  // below comes back; *ran says whether it ran.
  auto ran = WhenModal<TFormEMail>([&](TFormEMail *shown) {
    wasModal = shown == &window && shown->isModal();
    shown->close();
  });
  // Here Label9 is the "settings..." link.
  QTest::mouseClick(dialog.Label9, Qt::LeftButton);
  FormEMail = nullptr;
  QVERIFY(*ran);
  QVERIFY(wasModal);
  QVERIFY(dialog.isVisible());
  QCOMPARE(Shown(dialog), before);
  QCOMPARE(dialog.Label9->text(), QString("settings..."));
  QCOMPARE(dialog.Label9->cursor().shape(), Qt::PointingHandCursor);
}

// ---- send e-mail settings ----

namespace {

bool IsReservedExampleAddress(const QString &address) {
  // The domain is the lower-cased part after the first '@'; an address without '@' has an empty
  // domain and is rejected.
  const QString domain = address.section(QLatin1Char('@'), 1).toLower();
  if (domain == "localhost")
    return true;
  // The "." prefix accepts subdomains such as mail.example.com but not names like notexample.com.
  for (const char *reserved : {"example.com", "example.net", "example.org"})
    if (domain == reserved || domain.endsWith(QStringLiteral(".") + reserved))
      return true;
  for (const char *tld : {".example", ".invalid", ".test"})
    if (domain.endsWith(tld))
      return true;
  return false;
}

void RemoveSettingsFile() {
  // Removes the settings file from the temporary home, so each send e-mail test starts from the
  // first-run state.
  QFile::remove(GetSettingsFileName());
  QVERIFY(!QFile::exists(GetSettingsFileName()));
}

// The live settings, which must be the four fields' texts.
QString Fields(const TFormEMail &w) {
  // Returns a single string when the live settings match the boxes, and otherwise a message that
  // shows both, so a failing QCOMPARE reveals the mismatch.
  const TSendSettings s = w.SendSettings();
  const QString live = QStringList{s.From, s.To, s.CC, s.Subject}.join(QLatin1Char('|'));
  const QString shown =
      QStringList{w.EditFrom->text(), w.EditTo->text(), w.EditCC->text(), w.EditSubject->text()}
          .join(QLatin1Char('|'));
  return live == shown ? live : QStringLiteral("live %1 differs from shown %2").arg(live, shown);
}

QString StoredFields() {
  // Read straight from the file, independent of any window.
  const TSendSettings s = TSendSettings::Load(GetSettingsFileName());
  return QStringList{s.From, s.To, s.CC, s.Subject}.join(QLatin1Char('|'));
}

} // namespace

void TestDialogs::sendEMailFirstRunTexts() {
  // Without a settings file the window shows its first-run texts.
  RemoveSettingsFile();
  TFormEMail window;
  QCOMPARE(window.windowTitle(), QString("Send e-mail settings"));
  for (const QLineEdit *address : {window.EditFrom, window.EditTo, window.EditCC})
    QVERIFY2(IsReservedExampleAddress(address->text()), qPrintable(address->text()));
  // The first-run To and CC must differ.
  QVERIFY(window.EditTo->text() != window.EditCC->text());
  QCOMPARE(window.EditSubject->text(), QString("Vandrel"));
  // Constructing the window must not create the settings file.
  QVERIFY(!QFile::exists(GetSettingsFileName())); // opening writes nothing
}

// Save stores and closes; Cancel closes and brings back what is stored (the
// initial texts before anything was stored); the close box keeps the typed
// texts live without storing them; the next start reads the stored values.
void TestDialogs::sendEMailSaveAndCancel() {
  RemoveSettingsFile();
  TFormEMail window;
  // The first-run texts, which Cancel should bring back while nothing is stored.
  const QString initial = Fields(window);

  window.show();
  Type(window.EditTo, QStringLiteral("first@example.net"));
  // Button2 is Cancel: with nothing stored, the first-run texts come back.
  Click(window.Button2);
  QVERIFY(!window.isVisible());
  QCOMPARE(Fields(window), initial);

  window.show();
  Type(window.EditFrom, QStringLiteral("me@example.org"));
  Type(window.EditTo, QStringLiteral("to@example.org"));
  // An empty CC is stored empty, as the saved string shows.
  Type(window.EditCC, QString());
  Type(window.EditSubject, QStringLiteral("Fwd"));
  // Button1 is Save: the file and the live settings now hold the same values.
  Click(window.Button1);
  QVERIFY(!window.isVisible());
  const QString saved = QStringLiteral("me@example.org|to@example.org||Fwd");
  QCOMPARE(StoredFields(), saved);
  QCOMPARE(Fields(window), saved);

  window.show();
  Type(window.EditTo, QStringLiteral("changed@example.org"));
  Type(window.EditSubject, QStringLiteral("X"));
  // Cancel now restores the stored values, not the first-run ones.
  Click(window.Button2);
  QCOMPARE(Fields(window), saved);

  window.show();
  Type(window.EditTo, QStringLiteral("live@example.org"));
  // The close box keeps the typed To live while the file stays as saved.
  window.close();
  QVERIFY(!window.isVisible());
  QCOMPARE(window.SendSettings().To, QString("live@example.org"));
  QCOMPARE(StoredFields(), saved);

  // A new window reads the stored values.
  TFormEMail nextRun;
  QCOMPARE(Fields(nextRun), saved);
}

// A To address typed and left with the close box is where the next forward
// goes, on the real SMTP server.
void TestDialogs::unsavedToIsUsedByNextForward() {
  // No stored settings, so the typed To and the cleared CC are the only changes from the first-run
  // texts.
  RemoveSettingsFile();
  const QString user = QStringLiteral("forwarder");
  QVERIFY(FDovecot.AddUser(user, Password));
  // One new message in the mailbox, so the check should report 1.
  QVERIFY(!FDovecot.DeliverNew(user, Message("Quarterly numbers")).isEmpty());
  TAccountItemData account;
  account.GUID = CreateGUID();
  account.ItemName = user;
  account.HostName = QStringLiteral("localhost");
  account.Port = FDovecot.Pop3Port();
  account.LoginName = user;
  account.Password = Password;
  account.ServerType = asPOP3;
  auto item = TNotifyItemData::Create();
  item->GUID = CreateGUID();
  item->ItemName = QStringLiteral("forward all");
  item->SendEMail = true;
  // Stores the forwarding item; its file is removed once the check has run.
  AddNotificationItem(*item);

  TFormEMail window;
  // TFormEMailHost reads this window through FormEMail.
  FormEMail = &window;
  window.show();
  Type(window.EditTo, QStringLiteral("typed@example.net"));
  // With CC cleared, the typed To is the only recipient, which the RcptTos comparison requires.
  Type(window.EditCC, QString());
  window.close();

  TFormEMailHost host;
  // RealForward makes the host send through the SMTP sink configured below.
  host.RealForward = true;
  host.Outgoing.HostName = QStringLiteral("localhost");
  host.Outgoing.Port = FSmtp.Port();
  host.Outgoing.LoginName = FSmtpUser;
  host.Outgoing.Password = Password;
  // The count before, so the wait is for exactly one new message.
  const int before = FSmtp.Messages().size();
  TCheckContext context;
  QCOMPARE(CheckEmails(context, host, {account}), std::optional<int>(1));
  FormEMail = nullptr;
  QFile::remove(item->FileName);
  QVERIFY2(host.Warnings.isEmpty(), qPrintable(host.Warnings.join('\n')));
  QVERIFY(FSmtp.WaitForMessages(before + 1));
  const TReceivedMail mail = FSmtp.Messages().last();
  QCOMPARE(mail.RcptTos, QStringList{"typed@example.net"});
  // The forwarded subject is the first-run subject "Vandrel", " - " and then the original subject.
  QVERIFY(mail.Data.contains("Subject: Vandrel - Quarterly numbers\r\n"));
}

// "Outgoing e-mail SMTP server settings...": Save fills the outgoing account
// and stores it (as SMTP) in the settings file; Cancel and the close box read
// it back from the file, dropping whatever it held in memory.
void TestDialogs::outgoingAccountDialog_data() {
  QTest::addColumn<QString>("way");
  QTest::newRow("Save") << "Save";
  QTest::newRow("Cancel") << "Cancel";
  QTest::newRow("close box") << "close box";
}

void TestDialogs::outgoingAccountDialog() {
  QFETCH(QString, way);
  // The settings file starts with just the stored SMTP account.
  RemoveSettingsFile();
  TAccountItemData stored;
  stored.FileName = GetSettingsFileName();
  stored.ItemName = QStringLiteral("Outgoing");
  stored.HostName = QStringLiteral("smtp.example.org");
  stored.Port = 587;
  stored.LoginName = QStringLiteral("sender");
  stored.Password = QStringLiteral("secret");
  stored.ServerType = asSMTP;
  SaveAccountItem(stored);

  TAccountItemData outgoing = stored;
  // The window's account differs from the file only in its host, so what the dialog shows tells
  // memory from file.
  outgoing.HostName = QStringLiteral("unsaved.example.org"); // held in memory only
  TFormEMail window;
  window.OutgoingEmailAccount = &outgoing;
  window.show();
  QString shownHost;
  // The modal SMTP dialog gets edits to host, port and security and then ends the way the row
  // names.
  auto ran = WhenModal<TFormEditSMTPAccount>([&](TFormEditSMTPAccount *dialog) {
    shownHost = dialog->EditHost->text();
    Type(dialog->EditHost, QStringLiteral("relay.example.net"));
    Type(dialog->SpinEditPort, QStringLiteral("2525"));
    dialog->ComboBoxSecurity->setCurrentIndex(asSTARTTLS);
    if (way == "Save")
      Click(dialog->Button1);
    else if (way == "Cancel")
      Click(dialog->Button2);
    else
      dialog->close();
  });
  // Button3 opens the outgoing account dialog modally and returns once it has closed.
  Click(window.Button3);
  QVERIFY(*ran);
  // The dialog showed the account in memory, not the one in the file.
  QCOMPARE(shownHost, QString("unsaved.example.org"));

  TAccountItemData reread;
  reread.FileName = GetSettingsFileName();
  // Reading the file into a fresh record shows what was actually stored.
  LoadAccountItem(GetSettingsFileName(), reread);
  if (way == "Save") {
    // After Save, both memory and file hold the edits, and the type is still SMTP.
    QCOMPARE(outgoing.HostName, QString("relay.example.net"));
    QCOMPARE(outgoing.Port, 2525);
    QCOMPARE(outgoing.Security, asSTARTTLS);
    QCOMPARE(outgoing.ServerType, asSMTP);
    QCOMPARE(Stored(reread), Stored(outgoing));
  } else {
    // Cancel and the close box reload the file, which drops the memory-only host as well as the
    // dialog's edits.
    QCOMPARE(Stored(outgoing), Stored(stored));
    QCOMPARE(Stored(reread), Stored(stored));
  }
}

int main(int argc, char **argv) {
  // Offscreen unless the environment already names a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TReportingApplication app(argc, argv);
  TestDialogs test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_dialogs.moc"
