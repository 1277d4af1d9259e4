// The add and edit commands through the main window: tool bar buttons and
// double clicks open the real dialogs, rows and files follow; the send e-mail
// window is the live source of the forwarding settings.

#include "TestPrompts.h"
#include "alerts/SoundLogic.h"
#include "core/SettingsFolder.h"
#include "storage/Guid.h"
#include "support/Controls.h"
#include "support/RecordingTrayArea.h"
#include "support/SilentServices.h"
#include "support/TempHome.h"
#include "ui/EmailAccountSettings.h"
#include "ui/FormMain.h"
#include "ui/NotificationSettings.h"
#include "ui/SendEMail.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Reports success without opening anything, so no outside program starts during the tests.
class TNoShell : public TShellOpener {
public:
  bool Open(const QString &) override { return true; }
};

void Type(QWidget *field, const QString &text) {
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
}

std::shared_ptr<bool> AnswerAccount(const QString &name, bool save) {
  return WhenModal<TFormEditAccount>([name, save](TFormEditAccount *dialog) {
    Type(dialog->EditName, name);
    QTest::mouseClick(save ? dialog->Button1 : dialog->Button2, Qt::LeftButton);
  });
}

std::shared_ptr<bool> AnswerNotification(const QString &name, bool save) {
  return WhenModal<TFormNotificationSettings>([name, save](TFormNotificationSettings *dialog) {
    Type(dialog->EditName, name);
    QTest::mouseClick(save ? dialog->Button1 : dialog->Button3, Qt::LeftButton);
  });
}

// The first column of each top-level row, in display order.
QStringList Rows(const QTreeWidget *list) {
  QStringList rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    rows << list->topLevelItem(i)->text(0);
  return rows;
}

QStringList Files(const QString &folder) {
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Mouse events go to the viewport at the row's centre in viewport coordinates. The single click
// comes first, so the row is current before the double click.
void DoubleClickRow(QTreeWidget *list, int index) {
  QTreeWidgetItem *row = list->topLevelItem(index);
  const QPoint at = list->visualItemRect(row).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class TestMainWindowItems : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  TRecordingTrayArea FTray;
  TSilentEngine FEngine;
  std::unique_ptr<TSoundLogic> FSound;
  TNoLogon FLogon;
  TNoMailto FMailto;
  TNoShell FShell;
  // Reset in init, so each test counts only its own message boxes.
  TTestPrompts FPrompts;
  std::unique_ptr<TPromptsScope> FPromptsScope;
  std::unique_ptr<TFormMain> FForm;

  // A main window as the program entry makes it, over a fresh settings folder.
  TFormMain &Form() {
    FForm = std::make_unique<TFormMain>(
        TFormMainServices{FTray, *FSound, FLogon, FMailto, FShell, QStringLiteral("/opt/vandrel"),
                          96, QStringLiteral("https://help.example.org/")});
    // CreateFormEMail follows FormCreate and comes before show, matching the order the program
    // entry uses.
    FForm->FormCreate();
    FForm->CreateFormEMail();
    FForm->show();
    // A window that is not exposed only produces a warning; the clicks that follow would then be
    // what fails.
    if (!QTest::qWaitForWindowExposed(FForm.get()))
      qWarning("main window not exposed");
    return *FForm;
  }

  // Writes the account straight to the settings folder, so a window made afterwards lists it.
  static QUuid StoreAccount(const QString &name) {
    TAccountItemData data;
    data.GUID = CreateGUID();
    data.ItemName = name;
    data.HostName = QStringLiteral("pop.example.org");
    AddAccountItem(data);
    return data.GUID;
  }

private slots:
  void init() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FHome->IsValid());
    FSound = std::make_unique<TSoundLogic>(FEngine, QDir::tempPath());
    FPrompts = TTestPrompts();
    FPromptsScope = std::make_unique<TPromptsScope>(FPrompts);
  }
  // The form goes first because it uses the sound logic and the prompt scope. The home goes last,
  // so nothing still alive can write into a removed folder.
  void cleanup() {
    FForm.reset();
    FPromptsScope.reset();
    FSound.reset();
    FHome.reset();
  }

  // Add: OK lists the account and writes "{GUID} - <sanitised name>.vdrai";
  // Cancel leaves no row and no file. The check cycle's list follows.
  void addAccount() {
    TFormMain &form = Form();
    // Armed before the click, since the click opens the modal dialog and blocks until it is
    // answered.
    auto ran = AnswerAccount(QStringLiteral("Home: mail"), true);
    QTest::mouseClick(&Control<QToolButton>(form, "ToolButtonAddNewSearchItem"), Qt::LeftButton);
    QVERIFY(*ran);
    QCOMPARE(Rows(&Control<QTreeWidget>(form, "ListViewAccounts")), QStringList{"Home: mail"});
    // The row carries the saved record, which is the only place the random GUID can be read from.
    const auto &record =
        static_cast<TAccountRow *>(Control<QTreeWidget>(form, "ListViewAccounts").topLevelItem(0))
            ->Record();
    // "Home: mail" turns into "Home_ mail": the colon is replaced and the space is kept.
    QCOMPARE(Files(GetAccountItemsFolder()),
             QStringList{GUIDToString(record.GUID) + " - Home_ mail.vdrai"});
    // The check cycle's list holds a pointer to the very record the row shows, not a copy.
    QCOMPARE(form.AccountList(), TAccountList{const_cast<TAccountItemData *>(&record)});

    ran = AnswerAccount(QStringLiteral("Never"), false);
    QTest::mouseClick(&Control<QToolButton>(form, "ToolButtonAddNewSearchItem"), Qt::LeftButton);
    QVERIFY(*ran);
    QCOMPARE(Rows(&Control<QTreeWidget>(form, "ListViewAccounts")), QStringList{"Home: mail"});
    QCOMPARE(Files(GetAccountItemsFolder()).size(), 1);
    // The cancelled add left the cycle's list at one account as well.
    QCOMPARE(form.AccountList().size(), size_t(1));
  }

  // A double click edits the row's account; a new name renames its file,
  // keeping the GUID.
  void editAccountRenames() {
    const QUuid guid = StoreAccount(QStringLiteral("Old"));
    TFormMain &form = Form();
    auto ran = AnswerAccount(QStringLiteral("New"), true);
    DoubleClickRow(&Control<QTreeWidget>(form, "ListViewAccounts"), 0);
    // The double click opened the edit dialog for row 0, the stored account.
    QVERIFY(*ran);
    QCOMPARE(Rows(&Control<QTreeWidget>(form, "ListViewAccounts")), QStringList{"New"});
    QCOMPARE(Files(GetAccountItemsFolder()), QStringList{GUIDToString(guid) + " - New.vdrai"});
    const auto loaded =
        LoadAccountItem(GetAccountItemsFolder() + GUIDToString(guid) + " - New.vdrai");
    QCOMPARE(loaded->GUID, guid);
    QCOMPARE(loaded->HostName, QString("pop.example.org"));
    // After the rename the cycle's list still holds one account, now carrying the new name.
    QCOMPARE(form.AccountList().size(), size_t(1));
    QCOMPARE(form.AccountList().front()->ItemName, QString("New"));
  }

  // The second page's add needs a selected account; its new item belongs to
  // that account and shows on the second page only.
  void addAccountNotification() {
    const QUuid guid = StoreAccount(QStringLiteral("Work"));
    TFormMain &form = Form();
    // Nothing is selected yet, so the click only brings up the information box.
    QTest::mouseClick(&Control<QToolButton>(form, "ToolButton7"), Qt::LeftButton);
    QCOMPARE(FPrompts.Boxes.size(), size_t(1));
    QCOMPARE(FPrompts.Boxes[0].Text, QString("Please select an e-mail account first!"));
    QCOMPARE(FPrompts.Boxes[0].Type, mtInformation);
    QCOMPARE(FPrompts.Boxes[0].Buttons, int(mbCancel));
    QVERIFY(Files(GetNotificationItemsFolder()).isEmpty());

    // Selecting the row gives ToolButton7 an account to attach the new item to.
    Control<QTreeWidget>(form, "ListViewAccounts").topLevelItem(0)->setSelected(true);
    auto ran = AnswerNotification(QStringLiteral("Boss"), true);
    QTest::mouseClick(&Control<QToolButton>(form, "ToolButton7"), Qt::LeftButton);
    QVERIFY(*ran);
    QCOMPARE(Rows(&Control<QTreeWidget>(form, "ListViewNotificationsAccount")),
             QStringList{"Boss"});
    // The per-account item does not appear among the global rows.
    QVERIFY(Rows(&Control<QTreeWidget>(form, "ListViewNotificationsGlobal")).isEmpty());
    TNotifyItems items;
    QVERIFY(LoadNotifyItems(items, guid).empty());
    QCOMPARE(items.size(), size_t(1));
    QCOMPARE(items[0]->ItemName, QString("Boss"));
    QCOMPARE(Files(GetNotificationItemsFolder()),
             QStringList{GUIDToString(items[0]->GUID) + " - Boss.vdrni"});
  }

  // Empty texts match everything, and the list says so.
  void emptyTextsShowAny_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("shown");
    // Each row gives the sender, the subject and the expected column 1 and 2 texts joined by '|'.
    QTest::newRow("both empty") << ""
                                << ""
                                << "Any sender|Any subject";
    QTest::newRow("sender only") << "boss@example.org"
                                 << ""
                                 << "boss@example.org|Any subject";
    QTest::newRow("subject only") << ""
                                  << "Report"
                                  << "Any sender|Report";
  }
  void emptyTextsShowAny() {
    QFETCH(QString, sender);
    QFETCH(QString, subject);
    QFETCH(QString, shown);
    auto item = TNotifyItemData::Create();
    item->GUID = CreateGUID();
    item->AccountGUID = EmptyGUID;
    item->ItemName = QStringLiteral("All");
    item->Sender = sender;
    item->Subject = subject;
    AddNotificationItem(*item);
    TFormMain &form = Form();
    // A global item is listed on the first page only.
    QCOMPARE(Control<QTreeWidget>(form, "ListViewNotificationsGlobal").topLevelItemCount(), 1);
    const QTreeWidgetItem *row =
        Control<QTreeWidget>(form, "ListViewNotificationsGlobal").topLevelItem(0);
    // An empty sender shows as "Any sender" and an empty subject as "Any subject", each
    // independently of the other.
    QCOMPARE(row->text(1) + u'|' + row->text(2), shown);
    // Shown, never stored: the record keeps the empty texts.
    const TNotifyItemData &record = static_cast<const TNotifyRow *>(row)->Record();
    QCOMPARE(record.Sender, sender);
    QCOMPARE(record.Subject, subject);
  }

  // Global items: add lists on the first page; edit by double click renames.
  void globalNotificationAddAndEdit() {
    TFormMain &form = Form();
    auto ran = AnswerNotification(QStringLiteral("All"), true);
    // ToolButton2 is the first page's add, which makes a global item.
    QTest::mouseClick(&Control<QToolButton>(form, "ToolButton2"), Qt::LeftButton);
    QVERIFY(*ran);
    QCOMPARE(Rows(&Control<QTreeWidget>(form, "ListViewNotificationsGlobal")), QStringList{"All"});
    // The GUID is random, so it is read back from the row's record.
    const QUuid guid =
        static_cast<TNotifyRow *>(
            Control<QTreeWidget>(form, "ListViewNotificationsGlobal").topLevelItem(0))
            ->Record()
            .GUID;
    QCOMPARE(Files(GetNotificationItemsFolder()), QStringList{GUIDToString(guid) + " - All.vdrni"});

    // The double click edits the existing item; its file is renamed and keeps the same GUID.
    ran = AnswerNotification(QStringLiteral("Everything"), true);
    DoubleClickRow(&Control<QTreeWidget>(form, "ListViewNotificationsGlobal"), 0);
    QVERIFY(*ran);
    QCOMPARE(Rows(&Control<QTreeWidget>(form, "ListViewNotificationsGlobal")),
             QStringList{"Everything"});
    QCOMPARE(Files(GetNotificationItemsFolder()),
             QStringList{GUIDToString(guid) + " - Everything.vdrni"});
  }

  // The send e-mail window made at program entry holds the live settings and
  // edits the main window's outgoing account.
  void sendEMailWindowIsTheLiveSource() {
    TFormMain &form = Form();
    // The global that CreateFormEMail set while Form() built the window.
    QVERIFY(FormEMail);
    // Compared by address: the send window edits the main window's own outgoing account object.
    QVERIFY(FormEMail->OutgoingEmailAccount == &form.OutgoingEmailAccount());
    Type(FormEMail->EditTo, QStringLiteral("live@example.net"));
    // Typing alone changes the forwarding settings; nothing is saved in between.
    QCOMPARE(form.ForwardSettings().To, QString("live@example.net"));
    // Destroying the main window also clears the global send window pointer.
    FForm.reset();
    QVERIFY(!FormEMail);
  }
};

int main(int argc, char **argv) {
  // Offscreen unless the environment already names a platform, so the windows need no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TReportingApplication app(argc, argv);
  TestMainWindowItems test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_main_window_items.moc"
