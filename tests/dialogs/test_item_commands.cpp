// The add and edit commands of the three tool bars: real dialogs answered
// through the keyboard and mouse, real files in a private settings folder.

#include "TestPrompts.h"
#include "core/SettingsFolder.h"
#include "storage/Guid.h"
#include "support/TempHome.h"
#include "ui/EmailAccountSettings.h"
#include "ui/ItemCommands.h"
#include "ui/NotificationSettings.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Selects all first so that typed text replaces the field's initial text rather than joining it.
void Type(QWidget *field, const QString &text) {
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
}

// Sorted by name, so a listing can be compared with an expected list directly.
QStringList Files(const QString &folder) {
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Must be called before the command, because the command blocks inside the modal dialog. Types the
// name, then clicks Button1 to save or Button2 to cancel. The returned flag shows whether the
// dialog was answered.
std::shared_ptr<bool> AnswerAccount(const QString &name, bool save) {
  return WhenModal<TFormEditAccount>([name, save](TFormEditAccount *dialog) {
    Type(dialog->EditName, name);
    QTest::mouseClick(save ? dialog->Button1 : dialog->Button2, Qt::LeftButton);
  });
}

// The notification dialog cancels with Button3, not Button2.
std::shared_ptr<bool> AnswerNotification(const QString &name, bool save) {
  return WhenModal<TFormNotificationSettings>([name, save](TFormNotificationSettings *dialog) {
    Type(dialog->EditName, name);
    QTest::mouseClick(save ? dialog->Button1 : dialog->Button3, Qt::LeftButton);
  });
}

} // namespace

class TestItemCommands : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;

private slots:
  // Every test gets a fresh home, so its folder listings see only its own files.
  void init() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FHome->IsValid());
  }
  void cleanup() { FHome.reset(); }

  // OK saves a new account under its GUID and sanitised name; Cancel writes
  // nothing.
  void addAccount() {
    // In the file name each of '/', ':' and '?' becomes '_', giving "a_b_c_", while ItemName keeps
    // "a/b:c?".
    auto ran = AnswerAccount(QStringLiteral("a/b:c?"), true);
    const auto account = AddAccountCommand(nullptr);
    QVERIFY(*ran);
    QVERIFY(account);
    QVERIFY(!account->GUID.isNull());
    const QString expectedName = GUIDToString(account->GUID) + " - a_b_c_.vdrai";
    QCOMPARE(Files(GetAccountItemsFolder()), QStringList{expectedName});
    QCOMPARE(account->FileName, GetAccountItemsFolder() + expectedName);
    const auto loaded = LoadAccountItem(account->FileName);
    QCOMPARE(loaded->GUID, account->GUID);
    QCOMPARE(loaded->ItemName, QString("a/b:c?"));
    // Only the name was typed, so the dialog's initial host text is what gets saved.
    QCOMPARE(loaded->HostName, QString("mail.example.com")); // the untouched initial text

    // A fresh flag for the second dialog; the first flag has already been checked.
    ran = AnswerAccount(QStringLiteral("never"), false);
    // Cancel returns null, and the folder still holds the single first file.
    QVERIFY(!AddAccountCommand(nullptr));
    QVERIFY(*ran);
    QCOMPARE(Files(GetAccountItemsFolder()), QStringList{expectedName});
  }

  // A rename writes the new file and removes the old one, keeping the GUID;
  // Cancel changes nothing on disk or in the record.
  void editAccount() {
    TAccountItemData account;
    account.GUID = CreateGUID();
    account.ItemName = QStringLiteral("Old");
    account.HostName = QStringLiteral("pop.example.org");
    // The account is stored directly, not through a dialog, so the edit starts from a known file.
    AddAccountItem(account);
    const QUuid guid = account.GUID;

    auto ran = AnswerAccount(QStringLiteral("New"), false);
    // Cancel leaves the record alone even though "New" was typed into the dialog.
    QVERIFY(!EditAccountCommand(nullptr, account));
    QVERIFY(*ran);
    QCOMPARE(account.ItemName, QString("Old"));
    QCOMPARE(Files(GetAccountItemsFolder()), QStringList{GUIDToString(guid) + " - Old.vdrai"});

    ran = AnswerAccount(QStringLiteral("New"), true);
    QVERIFY(EditAccountCommand(nullptr, account));
    QVERIFY(*ran);
    // The file under the old name is gone, and the new one keeps the same GUID prefix.
    QCOMPARE(Files(GetAccountItemsFolder()), QStringList{GUIDToString(guid) + " - New.vdrai"});
    QCOMPARE(account.FileName, GetAccountItemsFolder() + GUIDToString(guid) + " - New.vdrai");
    const auto loaded = LoadAccountItem(account.FileName);
    QCOMPARE(loaded->GUID, guid);
    QCOMPARE(loaded->ItemName, QString("New"));
    QCOMPARE(loaded->HostName, QString("pop.example.org"));
  }

  // Global and per-account items get their account GUID; a per-account add
  // without a selected account only asks for one.
  void addNotification() {
    TAccountItemData account;
    account.GUID = CreateGUID();
    auto ran = AnswerNotification(QStringLiteral("Bills"), true);
    // The per-account add stamps the new item with this account's GUID.
    const auto own = AddAccountNotificationCommand(nullptr, &account);
    QVERIFY(*ran);
    QVERIFY(own);
    QCOMPARE(own->AccountGUID, account.GUID);
    ran = AnswerNotification(QStringLiteral("All"), true);
    // EmptyGUID makes the item global.
    const auto global = AddNotificationCommand(nullptr, EmptyGUID);
    QVERIFY(*ran);
    QCOMPARE(global->AccountGUID, EmptyGUID);
    QStringList expected{GUIDToString(own->GUID) + " - Bills.vdrni",
                         GUIDToString(global->GUID) + " - All.vdrni"};
    // Random GUIDs: compare both lists in one order, not the folder's own.
    expected.sort();
    QStringList files = Files(GetNotificationItemsFolder());
    files.sort();
    QCOMPARE(files, expected);
    TNotifyItems items;
    // Loading for the account yields only its own item, "Bills", and not the global "All".
    QVERIFY(LoadNotifyItems(items, account.GUID).empty());
    QCOMPARE(items.size(), size_t(1));
    QCOMPARE(items[0]->ItemName, QString("Bills"));

    ran = AnswerNotification(QStringLiteral("never"), false);
    QVERIFY(!AddNotificationCommand(nullptr, EmptyGUID));
    QVERIFY(*ran);

    // For the scope's lifetime, message boxes are recorded in prompts instead of being shown.
    TTestPrompts prompts;
    TPromptsScope scope(prompts);
    // With no account there is no dialog to answer: only an information box appears, and the
    // result is null.
    QVERIFY(!AddAccountNotificationCommand(nullptr, nullptr));
    QCOMPARE(prompts.Boxes.size(), size_t(1));
    QCOMPARE(prompts.Boxes[0].Text, QString("Please select an e-mail account first!"));
    QCOMPARE(prompts.Boxes[0].Type, mtInformation);
    QCOMPARE(prompts.Boxes[0].Buttons, int(mbCancel));
    // Neither the cancelled add nor the refused one wrote a file.
    QCOMPARE(Files(GetNotificationItemsFolder()).size(), 2);
  }

  // Renaming keeps the GUID and the fields that were not edited, such as Subject.
  void editNotification() {
    auto item = TNotifyItemData::Create();
    item->ItemName = QStringLiteral("Old");
    item->Subject = QStringLiteral("invoice");
    AddNotificationItem(*item);
    const QUuid guid = item->GUID;
    auto ran = AnswerNotification(QStringLiteral("New"), true);
    QVERIFY(EditNotificationCommand(nullptr, *item));
    QVERIFY(*ran);
    QCOMPARE(Files(GetNotificationItemsFolder()), QStringList{GUIDToString(guid) + " - New.vdrni"});
    const auto loaded = LoadNotificationItem(item->FileName, EmptyGUID);
    QVERIFY(loaded);
    QCOMPARE(loaded->GUID, guid);
    QCOMPARE(loaded->Subject, QString("invoice"));
  }
};

int main(int argc, char **argv) {
  // The offscreen platform is used unless the environment already chose one, so the dialogs need
  // no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // A hand-written main, so that the test runs under TReportingApplication.
  TReportingApplication app(argc, argv);
  TestItemCommands test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_item_commands.moc"
