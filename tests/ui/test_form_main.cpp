// The main window and controller with real widgets (offscreen) over doubles of
// the tray area, the audio engine, the logon entry, the mail program lookup,
// the shell and the message boxes; the check command against the test Dovecot.

#include "alerts/SoundLogic.h"
#include "core/Error.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "core/Version.h"
#include "mail/monitor/KnownMessageList.h"
#include "mail/transport/MailStream.h"
#include "storage/PassPhrase.h"
#include "support/Controls.h"
#include "support/DovecotServer.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingTrayArea.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"
#include "ui/Anchors.h"
#include "ui/Application.h"
#include "ui/FormAbout.h"
#include "ui/FormAboutDefs.h"
#include "ui/FormMain.h"
#include "ui/Prompts.h"
#include "ui/SettingsGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <deque>

namespace {

// A caption as shown: its mnemonic marks taken out ("E&xit" shows "Exit").
QString Shown(QString text) {
  // A doubled "&&" collapses to one shown "&", since the pattern takes each "&" together with the
  // character after it; a lone "&" at the very end has no character to take and is left as it
  // stands.
  return text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
}

// One log for every double, so the order of the creation steps shows.
QStringList Log;

// Passes each call to the recording base, then reads the base's newest entry in Calls and logs
// only its first field (the action) and last field (the tip). The fields between them are dropped,
// so the shared log reads "tray add|No new messages.".
class TLoggingTrayArea : public TRecordingTrayArea {
public:
  void NotifyIcon(TTrayAction action, const TTrayInfo &info) override {
    // The base runs first, so Calls.last() read on the next statement is this call's own entry.
    TRecordingTrayArea::NotifyIcon(action, info);
    // The pictures are the artwork's business; the action and tip are ours.
    Log << QStringLiteral("tray ") + Calls.last().section(QLatin1Char('|'), 0, 0) +
               QLatin1Char('|') + Calls.last().section(QLatin1Char('|'), -1);
  }
};

// An audio engine that only records. It offers two devices, opens a device by number or the
// default for a negative number, and logs each call in the shared Log with file names cut to their
// last part.
class TRecordingEngine : public TAudioEngine {
public:
  // A device's number is its index here: 0 is "Speakers" and 1 is "Headphones". A saved "speakers"
  // or "HEADPHONES" in the tests selects 0 or 1, since case is ignored.
  QStringList Devices{QStringLiteral("Speakers"), QStringLiteral("Headphones")};
  // The device a negative number opens. audioDeviceOnFirstNeed expects index 1 when the saved name
  // is gone or nothing was saved.
  int DefaultDevice = 1;
  // -1 while no device is open; Init sets it and Free puts it back.
  int Open = -1;
  // Logs only when asked for number 0, so one walk of the list leaves a single "audio devices"
  // line. Any number outside 0..size-1, for example 2 with the two devices above, gives nullopt.
  std::optional<QString> DeviceName(int number) override {
    if (number == 0)
      Log << QStringLiteral("audio devices");
    if (number < 0 || number >= Devices.size())
      return std::nullopt;
    return Devices[number];
  }
  // Always succeeds and never reports the device as already open. The log keeps the number as
  // asked, before a negative one is turned into DefaultDevice.
  bool Init(int number, bool *alreadyOpen) override {
    Log << QStringLiteral("audio init %1").arg(number);
    if (alreadyOpen)
      *alreadyOpen = false;
    // Init(-1) opens device 1 with the defaults above; Init(0) opens device 0.
    Open = number < 0 ? DefaultDevice : number;
    return true;
  }
  int CurrentDevice() const override { return Open; }
  void Free() override {
    Log << QStringLiteral("audio free");
    Open = -1;
  }
  // Only the file name is logged, so lines do not depend on the application folder. Every file
  // gets the same handle 7, which the stream calls below ignore.
  TStream CreateFileStream(const QString &fileName) override {
    Log << QStringLiteral("audio stream %1").arg(QFileInfo(fileName).fileName());
    return 7;
  }
  // Looping, playing and freeing a stream leave no trace, so stopping a sound shows in the log
  // only as Free's "audio free", which stopSoundFromTheTrayMenu and trayClicks expect.
  bool SetLooping(TStream) override { return true; }
  bool Play(TStream) override { return true; }
  void FreeStream(TStream) override {}
};

// Stands in for the logon entry. Present is the entry's state, and every call logs itself, so the
// order of checks and writes can be compared.
class TRecordingLogon : public TLogonEntry {
public:
  bool Present = false;
  // When set, Write logs and then throws TWriteError before Present changes, so a refused write
  // leaves the entry as it was.
  bool Refuse = false;
  bool Exists() const override {
    Log << QStringLiteral("logon exists");
    return Present;
  }
  void Write(const QString &programPath) override {
    Log << QStringLiteral("logon write ") + programPath;
    if (Refuse)
      throw TWriteError(QStringLiteral("Unable to write to Vandrel.desktop"));
    // Reached only after a write that was not refused.
    Present = true;
  }
  void Remove() override {
    Log << QStringLiteral("logon remove");
    Present = false;
  }
};

// The mail program lookup. An empty Command stands for no registered program; trayClicks expects
// "No default mail client." in that case.
class TFixedMailto : public TMailtoRegistry {
public:
  QString Command;
  QString MailtoCommand() const override { return Command; }
};

// Runs nothing and reports success for every request, logging what would have been opened or
// started.
class TRecordingShell : public TShellOpener {
public:
  bool Open(const QString &target) override {
    Log << QStringLiteral("open ") + target;
    return true;
  }
  bool Start(const QString &program, const QStringList &arguments,
             const QMap<QString, QString> &) override {
    // Program and arguments are joined with single spaces and the environment is ignored, so a
    // start of the mailer with "-compose" logs "start <path> -compose".
    Log << (QStringList{QStringLiteral("start"), program} + arguments).join(u' ');
    return true;
  }
};

// Answers message boxes from a queue (Cancel, or OK, when it runs dry).
class TRecordingPrompts : public TPrompts {
public:
  // Read from the front, one answer per box; an answer left over stays for a later box in the same
  // test.
  std::deque<TModalResult> Answers;
  std::function<void()> OnBox; // looks at the screen while a box is open
  // Calls OnBox first, so it sees the screen as the box opens. Then it logs "box
  // type|buttons|text" and returns the next queued answer, or the default.
  TModalResult MessageDlg(const QString &text, TMsgDlgType type, int buttons) override {
    if (OnBox)
      OnBox();
    // The type value is used directly as an index into these four names.
    static const char *types[] = {"info", "warning", "error", "confirm"};
    QStringList names;
    // Buttons are named in this fixed order whatever the bits, so mbYes|mbCancel gives
    // "Yes,Cancel" and mbCancel alone gives "Cancel".
    for (const auto &[bit, name] :
         {std::pair{mbYes, "Yes"}, {mbNo, "No"}, {mbOK, "OK"}, {mbCancel, "Cancel"}})
      if (buttons & bit)
        names << QLatin1String(name);
    // The text comes last, so cutting the line at its first two "|" leaves "box type|buttons"
    // however long the message is.
    Log << QStringLiteral("box %1|%2|%3").arg(QLatin1String(types[type]), names.join(','), text);
    if (!Answers.empty()) {
      const TModalResult answer = Answers.front();
      Answers.pop_front();
      return answer;
    }
    // With the queue empty, a box that offers Cancel is cancelled and any other box gets OK. For
    // example "confirm|Yes,Cancel" is cancelled, while "info|OK" is accepted.
    return (buttons & mbCancel) ? mrCancel : mrOK;
  }
  // Acts as if the file dialog were always cancelled.
  std::optional<QString> OpenFileName(QWidget *, const QString &, const QString &,
                                      const QString &) override {
    return std::nullopt;
  }
};

// Raises from its event handler, as a broken command would.
class TThrowingObject : public QObject {
public:
  // Counts every User event it takes, the one that throws included. errorReport posts two events
  // and waits for the count to reach 2.
  int Handled = 0;
  bool event(QEvent *event) override {
    // Events other than User go to the normal handling, so only the posted events reach the throw
    // below.
    if (event->type() != QEvent::User)
      return QObject::event(event);
    // Only the first User event throws; the second returns true, which shows that the event loop
    // went on after the report.
    if (++Handled == 1)
      throw TError(QStringLiteral("Broken handler"));
    return true;
  }
};

// The message boxes in the order they opened, each without its "box " prefix, so an entry reads
// "type|buttons|text".
QStringList Boxes() {
  QStringList boxes;
  for (const QString &line : Log)
    if (line.startsWith(QStringLiteral("box ")))
      boxes << line.mid(4);
  return boxes;
}

// A failing QVERIFY here records the failure and returns from this helper only. The QFile closes
// when it goes out of scope, so the content is on disk before the form reads it.
void WriteFile(const QString &path, const QByteArray &content) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// The names of the stored items, from their file names "{GUID} - name.ext".
QStringList StoredItemNames() {
  QStringList names;
  // Accounts and notifications together, so deleting an account with its items removes names from
  // both folders.
  for (const QString &folder : {GetAccountItemsFolder(), GetNotificationItemsFolder()})
    for (const QString &file : QDir(folder).entryList(QDir::Files))
      names << file.section(QStringLiteral(" - "), 1).section(QLatin1Char('.'), 0, 0);
  // Sorted so the comparison does not depend on the order in which the folder lists its files.
  names.sort();
  return names;
}

} // namespace

// Builds a TFormMain over the recording doubles. Every test starts from a fresh temporary home and
// a cleared Log, so a test's log holds only what its own steps caused.
class TestFormMain : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  // The doubles are members and are reset by assignment in init, so the references the form and
  // the sound logic hold stay valid across tests.
  TLoggingTrayArea FTray;
  TRecordingEngine FEngine;
  // Rebuilt in each init over FEngine, which it takes by reference.
  std::unique_ptr<TSoundLogic> FSound;
  TRecordingLogon FLogon;
  TFixedMailto FMailto;
  TRecordingShell FShell;
  TRecordingPrompts FPrompts;
  // Created on the first Form() call and destroyed in cleanup, before the prompts and the home it
  // uses go away.
  std::unique_ptr<TFormMain> FForm;

  // Builds the window once per test. The program path holds a space and appears unquoted in the
  // logon log lines. The 96 fills the same slot that test_captions fills with its run's DPI.
  TFormMain &Form() {
    if (!FForm) {
      FForm = std::make_unique<TFormMain>(TFormMainServices{
          FTray, *FSound, FLogon, FMailto, FShell, QStringLiteral("/opt/my apps/vandrel"), 96,
          QStringLiteral("https://help.example.org/")});
    }
    return *FForm;
  }

  // The full creation sequence, followed by the e-mail form. lockedKeyringListsAccountsAndWaits
  // uses Form() instead, because it runs only the window's part.
  TFormMain &Created() {
    Form().FormCreate();
    Form().CreateFormEMail();
    return *FForm;
  }

  // Stores an account whose host name is made from its name, for example "Good" gives
  // "good.example.org", and returns the GUID as a string so that callers can turn it back into an
  // item's account.
  static QString AddAccount(const QString &name) {
    TAccountItemData data;
    data.GUID = CreateGUID();
    data.ItemName = name;
    data.HostName = name.toLower() + QStringLiteral(".example.org");
    AddAccountItem(data);
    return GUIDToString(data.GUID);
  }

  static void AddItem(const QString &name, const QUuid &account) {
    auto item = TNotifyItemData::Create();
    item->GUID = CreateGUID();
    item->ItemName = name;
    item->AccountGUID = account;
    item->Sender = name + QStringLiteral("@example.org");
    item->Subject = QStringLiteral("about ") + name;
    AddNotificationItem(*item);
  }

  // The name must match exactly one row in column 0. If it does not, the QVERIFY2 ends only this
  // helper, and the caller goes on without a new selection.
  static void Select(QTreeWidget *list, const QString &name) {
    const QList<QTreeWidgetItem *> rows = list->findItems(name, Qt::MatchExactly, 0);
    QVERIFY2(rows.size() == 1, qPrintable(name));
    list->setCurrentItem(rows.first());
  }

private slots:
  // Runs before each test. The engine is reset before FSound is rebuilt over it, the prompts
  // double is installed for every message box, and the log is emptied last.
  void init() {
    FHome = std::make_unique<TTempHome>();
    FTray = TLoggingTrayArea();
    FEngine = TRecordingEngine();
    FSound = std::make_unique<TSoundLogic>(FEngine, QCoreApplication::applicationDirPath());
    FLogon = TRecordingLogon();
    FMailto = TFixedMailto();
    FPrompts = TRecordingPrompts();
    SetPrompts(&FPrompts);
    Log.clear();
  }

  // The form goes first, while the prompts double and the temporary home still exist, and the home
  // is removed last.
  void cleanup() {
    FForm.reset();
    SetPrompts(nullptr);
    FHome.reset();
  }

  // Checks the captions as shown, without their mnemonic marks, together with the list columns,
  // the spin box ranges, and the visible menus.
  void captions() {
    TFormMain &form = Created();
    QCOMPARE(form.windowTitle(), QString("Vandrel"));
    // The client area's design size at 96 DPI.
    QCOMPARE(form.centralWidget()->size(), QSize(1119, 442));
    const std::pair<QAbstractButton *, const char *> buttons[] = {
        {&Control<QToolButton>(form, "ToolButtonAddNewSearchItem"), " Add new e-mail account "},
        {&Control<QToolButton>(form, "ToolButtonDeleteSearchItems"),
         " Delete selected e-mail account "},
        {&Control<QToolButton>(form, "ToolButtonClearList"), " Delete all e-mail accounts "},
        {&Control<QToolButton>(form, "ToolButtonEditAccountItem"),
         " Edit selected e-mail account's settings "},
        {&Control<QToolButton>(form, "ToolButton2"), " Add new e-mail notification "},
        {&Control<QToolButton>(form, "ToolButton8"), " Delete selected e-mail notification "},
        {&Control<QToolButton>(form, "ToolButton9"), " Delete all e-mail notifications "},
        {&Control<QToolButton>(form, "ToolButton11"),
         " Edit selected e-mail notification's settings "},
        {&Control<QPushButton>(form, "Button2"), "Check for incoming e-mails now"},
        {&Control<QPushButton>(form, "ButtonClose"), "Close"},
        {&Control<QPushButton>(form, "Button1"), "Exit"},
        {&Control<QCheckBox>(form, "CheckBoxRunWithWindows"),
         "Start Vandrel automatically when I log in"},
        {&Control<QCheckBox>(form, "CheckBoxNoSplash"), "Don't show splash screen on startup"}};
    for (const auto &[button, text] : buttons)
      QCOMPARE(Shown(button->text()), QString(text));
    // The buttons' widths follow their captions: test_captions checks that they fit.
    QCOMPARE(Control<TSettingsGroup>(form, "GroupBox5").title(), QString(" Settings: "));
    // The four captions are joined into one string, so a caption that moves from one label to
    // another would still pass.
    QCOMPARE(Shown(Control<QLabel>(form, "Label1").text() + Control<QLabel>(form, "Label2").text() +
                   Control<QLabel>(form, "Label3").text() + Control<QLabel>(form, "Label4").text()),
             QString("E-mail check interval:minutessecondsAudio device:"));
    QCOMPARE(Control<QTabWidget>(form, "PageControlNotifications").tabText(0),
             QString("Detection of all incomming e-mails"));
    QCOMPARE(Control<QTabWidget>(form, "PageControlNotifications").tabText(1),
             QString("Detection of selected e-mail account"));
    // The first page, with the global notifications, is the current one after creation.
    QCOMPARE(Control<QTabWidget>(form, "PageControlNotifications").currentIndex(), 0);
    const auto headers = [](QTreeWidget *list) {
      QStringList texts;
      for (int i = 0; i < list->columnCount(); ++i)
        texts << list->headerItem()->text(i);
      return texts;
    };
    QCOMPARE(headers(&Control<QTreeWidget>(form, "ListViewAccounts")),
             (QStringList{"Account name", "Server host name", "Last check"}));
    QCOMPARE(headers(&Control<QTreeWidget>(form, "ListViewNotificationsAccount")),
             (QStringList{"Notification name", "Sender", "Subject"}));
    // The width is set on the second column (index 1), not the first.
    QCOMPARE(Control<QTreeWidget>(form, "ListViewNotificationsGlobal").columnWidth(1), 250);
    // Minutes run from 1 to 60 and seconds up to 59, so the longest interval is 60 min 59 s = 3
    // 659 000 ms, as interval() checks.
    QCOMPARE(Control<QSpinBox>(form, "SpinEditScanTimerMins").minimum(), 1);
    QCOMPARE(Control<QSpinBox>(form, "SpinEditScanTimerMins").maximum(), 60);
    QCOMPARE(Control<QSpinBox>(form, "SpinEditScanTimerSecs").maximum(), 59);

    // Only visible menus count, so a menu that exists but is hidden is left out of the list.
    QStringList menus;
    for (QAction *action : form.menuBar()->actions())
      if (action->isVisible())
        menus << Shown(action->text());
    QCOMPARE(menus, (QStringList{"File", "Options"})); // Debug never shows
    QStringList tray;
    // Separators read as "-", so the check also fixes where the separators sit between the
    // entries.
    for (QAction *action : Control<QMenu>(form, "PopupMenuTrayIcon").actions())
      tray << (action->isSeparator() ? QStringLiteral("-") : Shown(action->text()));
    QCOMPARE(tray,
             (QStringList{"Check e-mails now", "Stop sound", "-", "Show Window...", "-", "Quit"}));
    // The tray double keeps the menu it was given, which must be the window's own tray menu.
    QCOMPARE(FTray.Menu, &Control<QMenu>(form, "PopupMenuTrayIcon"));
  }

  // The design geometry, the check button lined up under the settings group,
  // and the edges each control follows.
  void geometry() {
    // Shown and exposed first, so the geometry checked is that of the laid-out window.
    TFormMain &form = Created();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(Control<TSettingsGroup>(form, "GroupBox5").geometry(), QRect(764, 10, 345, 142));
    QCOMPARE(Control<QPushButton>(form, "Button2").geometry(), QRect(764, 158, 345, 25));
    QCOMPARE(Control<QTreeWidget>(form, "ListViewAccounts").geometry(), QRect(8, 46, 750, 122));
    QCOMPARE(Control<QPushButton>(form, "ButtonClose").geometry(), QRect(955, 409, 75, 25));
    QCOMPARE(Control<QPushButton>(form, "Button1").geometry(), QRect(1036, 409, 75, 25));
    // After growing by 100 × 50, the controls tied to the right move 100 px (764 to 864, 1036 to
    // 1136), and those tied to the bottom move 50 px (409 to 459). The account list widens from
    // 750 to 850, and the tab control follows all four edges: 1103 × 221 becomes 1203 × 271.
    form.resize(form.width() + 100, form.height() + 50);
    QCOMPARE(Control<TSettingsGroup>(form, "GroupBox5").geometry(), QRect(864, 10, 345, 142));
    QCOMPARE(Control<QTreeWidget>(form, "ListViewAccounts").geometry(), QRect(8, 46, 850, 122));
    QCOMPARE(Control<QPushButton>(form, "Button1").geometry(), QRect(1136, 459, 75, 25));
    QCOMPARE(Control<QTabWidget>(form, "PageControlNotifications").geometry(),
             QRect(8, 174, 1203, 271));
  }

  // Steps run in order, the window's (the account list among them, read
  // without its secrets) before those that need the stored secrets; a broken
  // notification file, a broken account file and an outgoing account that
  // cannot be decrypted are reported, and everything after them still comes
  // up.
  void creationOrderWithFailingSteps() {
    // One good account and one global item, so the good files can be seen loading next to the
    // broken ones.
    AddAccount(QStringLiteral("Good"));
    AddItem(QStringLiteral("Global"), EmptyGUID);
    // The account file's GUID cannot be parsed, so loading this file fails while the good account
    // still loads.
    WriteFile(GetAccountItemsFolder() + "{0} - Broken.vdrai",
              "[Settings]\nAccount item GUID=not a guid\n");
    WriteFile(GetNotificationItemsFolder() + "{0} - Broken.vdrni",
              "[Paremeters]\nAccount item GUID=not a guid\n");
    // 7 min 30 s gives 450 000 ms. The device name in capitals matches "Headphones" with case
    // ignored. The password value is the outgoing account that cannot be decrypted, which is
    // reported last.
    WriteFile(GetSettingsFileName(),
              "[Settings]\nScan interval minutes=7\nScan interval seconds=30\n"
              "Notification audio device name=HEADPHONES\n"
              "Alert only about new e-mails=1\n"
              "Server host login password=***\n");
    // With the entry present, the checkbox comes up checked, and the expected steps still include
    // a write of the program path after the check.
    FLogon.Present = true;
    FTray.Cursor = QPoint(1, 2);

    TFormMain &form = Created();
    // No audio call: the engine starts with the first sound or the shown list.
    QStringList steps;
    // Keeps each line's first two "|" fields and, from them, the first text line only, so the
    // steps compare the kind and buttons of each box without its full message.
    for (const QString &line : Log)
      steps << line.section(QLatin1Char('|'), 0, 1).section(QLatin1Char('\n'), 0, 0);
    // The notification file is reported before the account file, both before the logon and tray
    // steps, and the outgoing account after them.
    QCOMPARE(steps, (QStringList{"box error|OK", "box error|OK", "logon exists",
                                 "logon write /opt/my apps/vandrel", "tray add|No new messages.",
                                 "box error|OK"}));
    const QStringList boxes = Boxes();
    QVERIFY(boxes[0].contains("Broken.vdrni"));
    QVERIFY(boxes[1].contains("Broken.vdrai"));
    QVERIFY(!boxes[2].contains("Broken"));

    QCOMPARE(Control<QTreeWidget>(form, "ListViewAccounts").topLevelItemCount(), 1);
    // The broken account file gives no account, neither in the list nor in the one the check cycle
    // uses.
    QCOMPARE(form.AccountList().size(), size_t(1));
    QCOMPARE(Control<QTreeWidget>(form, "ListViewNotificationsGlobal").topLevelItemCount(), 1);
    // The device box is filled when the window shows, which is when the device list is first read.
    form.show();
    QCOMPARE(Control<QComboBox>(form, "ComboBoxAudioDevice").currentIndex(),
             1); // the saved name, case ignored
    QVERIFY(Control<QCheckBox>(form, "CheckBoxRunWithWindows").isChecked());
    QVERIFY(Control<QTimer>(form, "TimerStartup").isActive());
    QVERIFY(Control<QTimer>(form, "TimerCheckEmail").isActive());
    QCOMPARE(Control<QTimer>(form, "TimerCheckEmail").interval(), 7 * 60000 + 30 * 1000);
    QVERIFY(Control<QCheckBox>(form, "CheckBoxAlertOnlyNew").isChecked());
    QVERIFY(form.CheckContext().AlertOnlyNew);
    // The outgoing account is read from the settings file itself.
    QCOMPARE(form.OutgoingEmailAccount().FileName, GetSettingsFileName());
  }

  // The list is read when it is first needed: the window shown or a sound
  // asked for. A save before then keeps the saved name.
  void audioDeviceOnFirstNeed_data() {
    // "speakers" matches device 0 with case ignored. "USB headset" is not in the double's list, so
    // the default device 1 is used. An empty value writes no settings file at all.
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("bySound");
    QTest::addColumn<int>("selected");
    QTest::newRow("saved name, shown") << "speakers" << false << 0;
    QTest::newRow("saved name, sound") << "speakers" << true << 0;
    QTest::newRow("gone: the default device") << "USB headset" << false << 1;
    QTest::newRow("nothing saved: the default device") << "" << true << 1;
  }
  void audioDeviceOnFirstNeed() {
    QFETCH(QString, saved);
    QFETCH(bool, bySound);
    QFETCH(int, selected);
    // An empty saved value writes no settings file, so nothing at all is saved before the form
    // starts.
    if (!saved.isEmpty())
      WriteFile(GetSettingsFileName(),
                "[Settings]\nNotification audio device name=" + saved.toUtf8() + "\n");
    TFormMain &form = Created();
    // A save before the list is read keeps the saved name as it was, even a name the engine does
    // not offer, such as "USB headset".
    form.SaveSettings();
    QCOMPARE(TIniFile(GetSettingsFileName())
                 .ReadString("Settings", "Notification audio device name", QString()),
             saved);
    // Neither the creation sequence nor the save has touched the engine yet.
    QVERIFY2(Log.filter(QStringLiteral("audio")).isEmpty(), qPrintable(Log.join(u',')));
    if (bySound) {
      // The first sound reads the list and opens the chosen device; the last init logged shows
      // which device that was.
      form.PlaySound(QString(), false);
      QCOMPARE(Log.filter(QStringLiteral("audio init")).last(),
               QStringLiteral("audio init %1").arg(selected));
    } else {
      form.show();
    }
    QCOMPARE(Control<QComboBox>(form, "ComboBoxAudioDevice").currentIndex(), selected);
    // Picking a device opens it at once; sounds then go to it.
    Log.clear();
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // signal is emitted by hand to act as a pick.
    Control<QComboBox>(form, "ComboBoxAudioDevice").setCurrentIndex(0);
    emit Control<QComboBox>(form, "ComboBoxAudioDevice").activated(0);
    // The open device is freed before the picked one is opened, with nothing else in between.
    QCOMPARE(Log, (QStringList{"audio free", "audio init 0"}));
    // The Exit button saves the settings, as the savingRules rows show.
    form.Button1Click(); // the next save stores its name
    QCOMPARE(TIniFile(GetSettingsFileName())
                 .ReadString("Settings", "Notification audio device name", QString()),
             QString("Speakers"));
  }

  void interval() {
    TFormMain &form = Created();
    // With no settings file, the interval is 5 minutes.
    QCOMPARE(Control<QTimer>(form, "TimerCheckEmail").interval(), 5 * 60000);
    // 60 min and 59 s give 60·60 000 + 59·1 000 = 3 659 000 ms.
    Control<QSpinBox>(form, "SpinEditScanTimerMins").setValue(60);
    Control<QSpinBox>(form, "SpinEditScanTimerSecs").setValue(59);
    QCOMPARE(Control<QTimer>(form, "TimerCheckEmail").interval(), 3659000);
    // The minutes change first (1 min 59 s), then the seconds, which ends at 1 min 0 s = 60 000
    // ms.
    Control<QSpinBox>(form, "SpinEditScanTimerMins").setValue(1);
    Control<QSpinBox>(form, "SpinEditScanTimerSecs").setValue(0);
    QCOMPARE(Control<QTimer>(form, "TimerCheckEmail").interval(), 60000);
    // Every change starts the countdown again.
    QTest::qWait(300);
    // After the 300 ms wait, less than 59 800 ms remain of the 60 000.
    QVERIFY(Control<QTimer>(form, "TimerCheckEmail").remainingTime() < 59800);
    // 1 min 1 s gives 61 000 ms. More than 60 800 ms remaining shows that the countdown restarted
    // rather than going on from the earlier start.
    Control<QSpinBox>(form, "SpinEditScanTimerSecs").setValue(1);
    QVERIFY(Control<QTimer>(form, "TimerCheckEmail").isActive());
    QVERIFY(Control<QTimer>(form, "TimerCheckEmail").remainingTime() > 60800);
  }

  // The close box and Close save the settings and hide the window. The Exit button saves and ends.
  // Menu Exit and tray Quit end without saving. The window stays visible in each row that ends.
  void savingRules_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("ending");
    QTest::newRow("close box") << "close box" << true << false << false;
    QTest::newRow("Close") << "Close" << true << false << false;
    QTest::newRow("Exit button") << "Exit button" << true << true << true;
    QTest::newRow("menu Exit") << "menu Exit" << false << true << true;
    QTest::newRow("tray Quit") << "tray Quit" << false << true << true;
  }
  void savingRules() {
    QFETCH(QString, command);
    QFETCH(bool, saved);
    QFETCH(bool, shown);
    QFETCH(bool, ending);
    TFormMain &form = Created();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Saved as X = 123 when the row saves.
    form.move(123, 77);
    Control<QSpinBox>(form, "SpinEditScanTimerMins").setValue(9);
    Control<QCheckBox>(form, "CheckBoxAlertOnlyNew").setChecked(true);
    // The checkbox takes effect in the check context at once, without a save.
    QVERIFY(form.CheckContext().AlertOnlyNew); // in force before any save
    if (command == "close box")
      form.close();
    else if (command == "Close")
      QTest::mouseClick(&Control<QPushButton>(form, "ButtonClose"), Qt::LeftButton);
    else if (command == "Exit button")
      QTest::mouseClick(&Control<QPushButton>(form, "Button1"), Qt::LeftButton);
    else if (command == "menu Exit")
      form.findChild<QAction *>("Exit1")->trigger();
    else
      form.findChild<QAction *>("Quit1")->trigger();
    const TIniFile ini(GetSettingsFileName());
    QCOMPARE(ini.ValueExists("Window", "X"), saved);
    if (saved) {
      QCOMPARE(ini.ReadInteger("Window", "X", -1), 123);
      QCOMPARE(ini.ReadInteger("Settings", "Scan interval minutes", -1), 9);
      // -1 because no account is selected when the window closes.
      QCOMPARE(ini.ReadInteger("Settings", "Selected item index", 0), -1);
      QVERIFY(ini.ReadBool("Settings", "Alert only about new e-mails", false));
    }
    QCOMPARE(form.isVisible(), shown);
    QCOMPARE(form.Ending(), ending);
    // Holds in every row, whether the window was hidden or is ending.
    QVERIFY(Control<QTimer>(form, "TimerCheckEmail").isActive()); // hiding never stops the checks
    // Shown again from the tray menu.
    form.findChild<QAction *>("Show1")->trigger();
    // The tray's Show command brings the window back even in the rows that end.
    QVERIFY(form.isVisible());
  }

  // The entry is absent at start: the box is unchecked and nothing is written. Each click then
  // writes or removes the entry.
  void logonEntry() {
    TFormMain &form = Created();
    QVERIFY(!Control<QCheckBox>(form, "CheckBoxRunWithWindows").isChecked());
    // Unlike creationOrderWithFailingSteps, where the entry is present and gets written.
    QVERIFY(!Log.join('\n').contains("logon write")); // absent: nothing written
    Log.clear();
    QTest::mouseClick(&Control<QCheckBox>(form, "CheckBoxRunWithWindows"), Qt::LeftButton);
    QCOMPARE(Log, QStringList{"logon write /opt/my apps/vandrel"});
    QTest::mouseClick(&Control<QCheckBox>(form, "CheckBoxRunWithWindows"), Qt::LeftButton);
    QCOMPARE(Log.last(), QString("logon remove"));
    // A refused write reaches the general error report; the box keeps the user's choice.
    FLogon.Refuse = true;
    // Cleared so the comparison below holds only this click's write and its error box.
    Log.clear();
    QTest::mouseClick(&Control<QCheckBox>(form, "CheckBoxRunWithWindows"), Qt::LeftButton);
    QCOMPARE(Log, (QStringList{"logon write /opt/my apps/vandrel",
                               "box error|OK|Unable to write to Vandrel.desktop"}));
    // The failed write leaves the box checked, as the user set it.
    QVERIFY(Control<QCheckBox>(form, "CheckBoxRunWithWindows").isChecked());
  }

  // Depends on main's TApplication catching the exception thrown from the event handler and
  // showing it as an error box.
  void errorReport() {
    TThrowingObject object;
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    // QTRY_COMPARE runs the event loop until both posted events have been handled.
    QTRY_COMPARE(object.Handled, 2); // the program goes on after the report
    QCOMPARE(Boxes(), QStringList{"error|OK|Broken handler"});
  }

  // select is "" for no selection; "accounts:X" selects account X; "global:X" selects a global
  // item; "account:X" selects account A and then item X of A. An answer of mrNone queues nothing,
  // so the prompts double's default applies. An empty box means no box is expected.
  void deleteCommands_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("select"); // "list:name"
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("gone");
    const QString selectAccount = QStringLiteral("Please select an account first!");
    const QString selectItem = QStringLiteral("Please select a notification first!");
    QTest::newRow("account, none selected")
        << "ToolButtonDeleteSearchItems"
        << "" << int(mrNone) << "info|Cancel|" + selectAccount << QStringList{};
    // Deleting an account takes its items with it and asks for no confirmation.
    QTest::newRow("account with its items")
        << "ToolButtonDeleteSearchItems"
        << "accounts:A" << int(mrNone) << "" << QStringList{"A", "A1", "A2"};
    QTest::newRow("all accounts, cancelled")
        << "ToolButtonClearList"
        << "" << int(mrCancel)
        << "confirm|Yes,Cancel|Are you sure you wish to delete all e-mail accounts?"
        << QStringList{};
    QTest::newRow("all accounts")
        << "ToolButtonClearList"
        << "" << int(mrYes)
        << "confirm|Yes,Cancel|Are you sure you wish to delete all e-mail accounts?"
        << QStringList{"A", "A1", "A2", "B", "B1"};
    QTest::newRow("global, none selected")
        << "ToolButton3"
        << "" << int(mrNone) << "info|Cancel|" + selectItem << QStringList{};
    QTest::newRow("global item") << "ToolButton3"
                                 << "global:G1" << int(mrNone) << "" << QStringList{"G1"};
    QTest::newRow("all global items")
        << "ToolButton4"
        << "" << int(mrYes)
        << "confirm|Yes,Cancel|Are you sure you wish to delete all global e-mail notification?"
        << QStringList{"G1", "G2"};
    // The account is selected, but none of its items is, so no item is deleted.
    QTest::newRow("account item, none selected")
        << "ToolButton8"
        << "accounts:A" << int(mrNone) << "info|Cancel|" + selectItem << QStringList{};
    QTest::newRow("account item") << "ToolButton8"
                                  << "account:A2" << int(mrNone) << "" << QStringList{"A2"};
    QTest::newRow("all items of the account")
        << "ToolButton9"
        << "accounts:A" << int(mrYes)
        << "confirm|Yes,Cancel|Are you sure you wish to delete all e-mail notification for this "
           "account?"
        << QStringList{"A1", "A2"};
    QTest::newRow("all items of the account, cancelled")
        << "ToolButton9"
        << "accounts:B" << int(mrCancel)
        << "confirm|Yes,Cancel|Are you sure you wish to delete all e-mail notification for this "
           "account?"
        << QStringList{};
    // Adding an item to an account with no account selected shows an info box and deletes nothing.
    QTest::newRow("add item, no account")
        << "ToolButton7"
        << "" << int(mrNone) << "info|Cancel|Please select an e-mail account first!"
        << QStringList{};
  }
  // Starts from two accounts, two items of A, one item of B, and two global items, so that stored
  // names before the click are A, A1, A2, B, B1, G1 and G2.
  void deleteCommands() {
    QFETCH(QString, button);
    QFETCH(QString, select);
    QFETCH(int, answer);
    QFETCH(QString, box);
    QFETCH(QStringList, gone);
    const QUuid a = StringToGUID(AddAccount(QStringLiteral("A")));
    const QUuid b = StringToGUID(AddAccount(QStringLiteral("B")));
    AddItem(QStringLiteral("A1"), a);
    AddItem(QStringLiteral("A2"), a);
    AddItem(QStringLiteral("B1"), b);
    AddItem(QStringLiteral("G1"), EmptyGUID);
    AddItem(QStringLiteral("G2"), EmptyGUID);
    const QStringList all = StoredItemNames();
    TFormMain &form = Created();
    // "accounts:A" does not start with "account:", because its eighth character is "s", so it is
    // handled as the account list below.
    if (select.startsWith("account:")) {
      Select(&Control<QTreeWidget>(form, "ListViewAccounts"), QStringLiteral("A"));
      Select(&Control<QTreeWidget>(form, "ListViewNotificationsAccount"), select.section(':', 1));
    } else if (!select.isEmpty()) {
      // Both "global:" and "accounts:" select in a single list; only the prefix picks which list.
      Select(select.startsWith("global")
                 ? &Control<QTreeWidget>(form, "ListViewNotificationsGlobal")
                 : &Control<QTreeWidget>(form, "ListViewAccounts"),
             select.section(':', 1));
    }
    // Cancelled rows queue mrCancel and confirmed rows queue mrYes, each used by the row's one
    // box.
    if (answer != mrNone)
      FPrompts.Answers.push_back(TModalResult(answer));
    // Cleared after creation and selection, so only the click's boxes are compared.
    Log.clear();
    QTest::mouseClick(form.findChild<QToolButton *>(button), Qt::LeftButton);

    QCOMPARE(Boxes(), box.isEmpty() ? QStringList{} : QStringList{box});
    // The stored names before the click, less those the row expects to be gone.
    QStringList expected = all;
    for (const QString &name : gone)
      expected.removeAll(name);
    QCOMPARE(StoredItemNames(), expected);
    // The lists show what is left, and the cycle sees the same accounts.
    const auto rows = [](QTreeWidget *list) {
      // Reads column 0 of each top-level row.
      QStringList names;
      for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
      return names;
    };
    QStringList accounts = rows(&Control<QTreeWidget>(form, "ListViewAccounts"));
    accounts.sort();
    // Names of items in gone are not in this list, so removing them changes nothing; only account
    // names matter here.
    QStringList expectedAccounts{"A", "B"};
    for (const QString &name : gone)
      expectedAccounts.removeAll(name);
    QCOMPARE(accounts, expectedAccounts);
    // The accounts the check cycle holds must match the rows shown after the delete.
    QCOMPARE(form.AccountList().size(), size_t(accounts.size()));
    // Each notification still listed must also still be stored.
    for (const QString &name :
         rows(&Control<QTreeWidget>(form, "ListViewNotificationsGlobal")) +
             rows(&Control<QTreeWidget>(form, "ListViewNotificationsAccount")))
      QVERIFY2(expected.contains(name), qPrintable(name));
  }

  // With a fresh home and nothing stored, each delete-all command gives an info box with Cancel
  // only, not a confirmation.
  void emptyListMessages() {
    TFormMain &form = Created();
    QTest::mouseClick(&Control<QToolButton>(form, "ToolButtonClearList"), Qt::LeftButton);
    QTest::mouseClick(&Control<QToolButton>(form, "ToolButton4"), Qt::LeftButton);
    QTest::mouseClick(&Control<QToolButton>(form, "ToolButton9"), Qt::LeftButton);
    QCOMPARE(Boxes(), (QStringList{"info|Cancel|E-mail account list is empty!",
                                   "info|Cancel|Global e-mail notification list is empty!",
                                   "info|Cancel|E-mail notification list is empty!"}));
  }

  // Selecting an account shows its items on the second page; another account
  // replaces them; no selection empties the page.
  void selectionLoadsItems() {
    // Two accounts whose items differ in number, so replacing one account's items with the other's
    // shows as a change of count, from 2 to 1.
    const QUuid a = StringToGUID(AddAccount(QStringLiteral("A")));
    const QUuid b = StringToGUID(AddAccount(QStringLiteral("B")));
    AddItem(QStringLiteral("A1"), a);
    AddItem(QStringLiteral("A2"), a);
    AddItem(QStringLiteral("B1"), b);
    TFormMain &form = Created();
    // Nothing is selected after creation, so the account page starts empty.
    QCOMPARE(Control<QTreeWidget>(form, "ListViewNotificationsAccount").topLevelItemCount(), 0);
    Select(&Control<QTreeWidget>(form, "ListViewAccounts"), QStringLiteral("A"));
    QStringList names;
    for (int i = 0;
         i < Control<QTreeWidget>(form, "ListViewNotificationsAccount").topLevelItemCount(); ++i)
      names << Control<QTreeWidget>(form, "ListViewNotificationsAccount").topLevelItem(i)->text(0);
    names.sort();
    QCOMPARE(names, (QStringList{"A1", "A2"}));
    // The second column shows the item's sender, which AddItem made with "@example.org".
    QCOMPARE(Control<QTreeWidget>(form, "ListViewNotificationsAccount")
                 .topLevelItem(0)
                 ->text(1)
                 .endsWith("@example.org"),
             true);
    Select(&Control<QTreeWidget>(form, "ListViewAccounts"), QStringLiteral("B"));
    QCOMPARE(Control<QTreeWidget>(form, "ListViewNotificationsAccount").topLevelItemCount(), 1);
    QCOMPARE(Control<QTreeWidget>(form, "ListViewNotificationsAccount").topLevelItem(0)->text(0),
             QString("B1"));
    // Clearing the selection empties the page, even though the list's current item may stay.
    Control<QTreeWidget>(form, "ListViewAccounts").clearSelection();
    QCOMPARE(Control<QTreeWidget>(form, "ListViewNotificationsAccount").topLevelItemCount(), 0);
  }

  // The tray's clicks through the main window: the sound stops, the mail
  // program starts, or its absence is reported, and the blinking stops.
  void trayClicks_data() {
    // A double click stops the sound, starts the mail program or reports its absence, and then
    // stops the blinking. A balloon click stops the blinking before it starts the program. A left
    // click only stops the sound and keeps the blinking.
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("double click") << int(teLeftDoubleClick) << true
                                  << QStringList{"audio free", "start MAILER -compose",
                                                 "tray modify|No new messages."};
    QTest::newRow("double click, no mail program")
        << int(teLeftDoubleClick) << false
        << QStringList{"audio free", "box info|OK", "tray modify|No new messages."};
    QTest::newRow("balloon click")
        << int(teBalloonUserClick) << true
        << QStringList{"audio free", "tray modify|No new messages.", "start MAILER -compose"};
    QTest::newRow("left click") << int(teLeftButtonDown) << true << QStringList{"audio free"};
  }
  void trayClicks() {
    QFETCH(int, code);
    QFETCH(bool, registered);
    QFETCH(QStringList, expected);
    const QString mailer = QCoreApplication::applicationFilePath();
    // The path is quoted, as a registered command with spaces would be. The expected "start MAILER
    // -compose" shows that the program is started without the quotes, with "-compose" as its one
    // argument.
    FMailto.Command = registered ? '"' + mailer + "\" -compose" : QString();
    TFormMain &form = Created();
    // Two new e-mails and a blinking tray, so the click has a blink to stop and a tip to reset.
    form.SetNewEmailCount(2);
    form.StartTrayBlinking();
    Log.clear();
    // Calls the callback the form registered with the tray double, as the tray area would for that
    // event code.
    FTray.Callback(TrayCallbackMessage, code);
    QStringList calls;
    // Keeps the first two "|" fields of each line, and puts MAILER in place of the test program's
    // path so the expected lines do not depend on where it runs.
    for (const QString &line : Log)
      calls << line.section('|', 0, 1).replace(mailer, "MAILER");
    QCOMPARE(calls, expected);
    if (!registered)
      QCOMPARE(Boxes(), QStringList{"info|OK|No default mail client."});
    // Only the left click leaves the tray blinking.
    QCOMPARE(form.TrayLogic().IsBlinking(), code == teLeftButtonDown);
  }

  // The splash comes with the creation sequence unless switched off, and the
  // two start-up timers close it; the About command given meanwhile only
  // puts the OK button on the open card.
  void splash_data() {
    QTest::addColumn<bool>("noSplash");
    QTest::newRow("splash") << false;
    QTest::newRow("no splash") << true;
  }
  void splash() {
    QFETCH(bool, noSplash);
    // An empty file leaves the splash on; "No splash screen=1" under [Window] switches it off.
    WriteFile(GetSettingsFileName(), noSplash ? "[Window]\nNo splash screen=1\n" : "");
    TFormMain &form = Created();
    const TFormAbout &about = Control<TFormAbout>(form, "FormAbout");
    QCOMPARE(about.VersionString, QStringLiteral(VANDREL_VERSION));
    TFormAboutBox *box = about.Box();
    // The box exists only when the splash is on.
    QCOMPARE(box != nullptr, !noSplash);
    if (box) {
      QVERIFY(box->isVisible());
      // Shown while the user may be typing elsewhere: it takes no keyboard.
      QVERIFY(box->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
      // Together with the flag above, the splash neither takes focus nor activates on show.
      QVERIFY(box->testAttribute(Qt::WA_ShowWithoutActivating));
      // During the splash the card has no OK button; the About command adds it.
      QVERIFY(!box->ButtonOk2->isVisible());
      QAction *aboutCommand =
          Control<QMenu>(form, "MenuOptions").findChild<QAction *>(QStringLiteral("About1"));
      QVERIFY(aboutCommand);
      // The About command reuses the open card instead of opening a second, modal one.
      aboutCommand->trigger();
      QVERIFY(box->isVisible());
      QVERIFY(!box->isModal());
      QVERIFY(box->ButtonOk2->isVisible());
    }
    QVERIFY(Control<QTimer>(form, "TimerStartup").isActive());
    // Waits up to 10 s for both start-up timers to stop, after which the splash has closed.
    QTRY_VERIFY_WITH_TIMEOUT(!Control<QTimer>(form, "TimerStartup").isActive() &&
                                 !Control<QTimer>(form, "TimerSplash").isActive(),
                             10000);
    if (box)
      QVERIFY(!box->isVisible());
  }

  // An error box of the creation sequence is never hidden under the splash
  // (which stays on top): the splash closes first, and start-up goes on.
  void startupErrorClosesTheSplash() {
    // The broken account file makes the creation sequence open an error box, during which the
    // splash state is read.
    WriteFile(GetAccountItemsFolder() + "{0} - Broken.vdrai",
              "[Settings]\nAccount item GUID=not a guid\n");
    QStringList seen;
    // Records, for each box, whether the splash was shown at that moment. The null checks cover a
    // box that opens before the form or its About card exists.
    FPrompts.OnBox = [&] {
      const TFormAbout *about =
          FForm ? FForm->findChild<TFormAbout *>(QStringLiteral("FormAbout")) : nullptr;
      TFormAboutBox *box = about ? about->Box() : nullptr;
      seen << (!box ? "no splash" : box->isVisible() ? "splash shown" : "splash closed");
    };
    TFormMain &form = Created();
    // One box only, and the splash was already closed when it opened.
    QCOMPARE(seen, QStringList{"splash closed"});
    QVERIFY(Boxes().first().contains("Broken.vdrai"));
    // Start-up went on after the box: the tray icon was added and the check timer runs.
    QVERIFY(Log.contains("tray add|No new messages."));
    QVERIFY(Control<QTimer>(form, "TimerCheckEmail").isActive());
    // The lambda holds a reference to seen, which ends with this test.
    FPrompts.OnBox = nullptr;
  }

  // "Stop sound" in the tray menu is there for a sound that plays.
  void stopSoundFromTheTrayMenu() {
    TFormMain &form = Created();
    // The entry's enabled state is set when the menu is about to show, so the test emits
    // aboutToShow before each check.
    QAction *stop = Control<QMenu>(form, "PopupMenuTrayIcon")
                        .findChild<QAction *>(QStringLiteral("StopSound1"));
    QVERIFY(stop);
    emit Control<QMenu>(form, "PopupMenuTrayIcon").aboutToShow();
    QVERIFY(!stop->isEnabled());
    // A sound is now playing, so the next aboutToShow enables the entry.
    form.PlaySound(QString(), true);
    emit Control<QMenu>(form, "PopupMenuTrayIcon").aboutToShow();
    QVERIFY(stop->isEnabled());
    Log.clear();
    stop->trigger();
    // Stopping frees the engine and does nothing else.
    QCOMPARE(Log, QStringList{"audio free"});
    emit Control<QMenu>(form, "PopupMenuTrayIcon").aboutToShow();
    QVERIFY(!stop->isEnabled());
  }

  // Two POP3 accounts of 3 and 4 messages give a total of 7, new or not.
  void checkNowReportsTotal() {
    // A fresh CA, and a Dovecot server serving POP3 over TLS with a certificate from that CA.
    QTemporaryDir caFolder;
    const TTestCertificates certs = MakeTestCa(caFolder.path());
    TDovecotServer dovecot;
    QVERIFY2(dovecot.Start(certs.ServerCert, certs.ServerKey), qPrintable(dovecot.ErrorString()));
    int number = 0;
    // Users total3 and total4 get 3 and 4 messages, numbered 1 to 7 across both.
    for (int count : {3, 4}) {
      const QString user = QStringLiteral("total%1").arg(count);
      QVERIFY(dovecot.AddUser(user, QStringLiteral("secret")));
      for (int i = 0; i < count; ++i)
        QVERIFY(!dovecot
                     .DeliverNew(user, "From: a@example.org\r\nSubject: Message " +
                                           QByteArray::number(++number) + "\r\n\r\nHello.\r\n")
                     .isEmpty());
      TAccountItemData account;
      account.GUID = CreateGUID();
      account.ItemName = user;
      account.HostName = QStringLiteral("localhost");
      account.Port = dovecot.Pop3TlsPort();
      account.Security = asSSLTLS;
      account.SSLMethod = sslvSSLv23;
      account.ServerType = asPOP3;
      account.LoginName = user;
      account.Password = QStringLiteral("secret");
      AddAccountItem(account);
    }
    TFormMain &form = Created();
    // Set after creation, on the check context, so the certificate made above is accepted.
    form.CheckContext().Settings.ExtraCaFile = certs.CaFile;
    QCOMPARE(Control<QTreeWidget>(form, "ListViewAccounts").topLevelItemCount(), 2);
    // The second run finds the same 7 messages, which are no longer new, and still reports 7.
    for (int run = 0; run < 2; ++run) {
      Log.clear();
      QTest::mouseClick(&Control<QPushButton>(form, "Button2"), Qt::LeftButton);
      // The check runs on the worker; the total comes when it ends.
      QTRY_COMPARE_WITH_TIMEOUT(
          Boxes(), QStringList{"info|OK|There are a total of 7 messages in the inbox."}, 30000);
      // Waits until the monitor is idle, so the next run's click does not fall into a check that
      // is still running.
      QTRY_VERIFY(form.Monitor().Idle());
    }
  }

  // A locked keyring: the accounts are listed at once, without their
  // secrets, and say what they wait for; the window offers the retry; a
  // sealed account is neither edited nor saved, so its stored secrets stay;
  // the check asked for meanwhile waits, and runs with the secrets once the
  // phrase is there.
  void lockedKeyringListsAccountsAndWaits() {
    // One POP3 user with three messages and a password outside ASCII, which must arrive intact
    // once the keyring opens.
    QTemporaryDir caFolder;
    const TTestCertificates certs = MakeTestCa(caFolder.path());
    TDovecotServer dovecot;
    QVERIFY2(dovecot.Start(certs.ServerCert, certs.ServerKey), qPrintable(dovecot.ErrorString()));
    QVERIFY(dovecot.AddUser(QStringLiteral("locked"), QStringLiteral("pässword")));
    for (int i = 0; i < 3; ++i)
      QVERIFY(
          !dovecot.DeliverNew(QStringLiteral("locked"), "Subject: Hi\r\n\r\nHello.\r\n").isEmpty());
    // The scope guard takes the store away again when the test returns, a failed check included.
    TMemorySecretStore store;
    SetPassPhraseStore(&store, false);
    const auto reset = qScopeGuard([] { SetPassPhraseStore(nullptr, false); });
    TAccountItemData account;
    account.ItemName = QStringLiteral("Locked");
    account.HostName = QStringLiteral("localhost");
    account.Port = dovecot.Pop3TlsPort();
    account.Security = asSSLTLS;
    account.SSLMethod = sslvSSLv23;
    account.ServerType = asPOP3;
    account.LoginName = QStringLiteral("locked");
    account.Password = QStringLiteral("pässword");
    // Saved while the store is open, so the stored file holds the secret. Its bytes are kept to
    // prove later that nothing rewrote the file.
    AddAccountItem(account); // the phrase goes into the store
    QFile file(account.FileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();
    // Locked, and installed again so the phrase found before is forgotten; from here on the
    // secrets cannot be read.
    store.SetStatus(ssLocked);
    SetPassPhraseStore(&store, false); // forgets the phrase found

    // Form() rather than Created(): only the window's part of the sequence runs, and the keyring
    // wait is shown by hand.
    TFormMain &form = Form();
    form.FormCreateWindow();
    form.CreateFormEMail();
    form.ShowKeyringWaiting();
    form.CheckContext().Settings.ExtraCaFile = certs.CaFile;
    QTreeWidget &list = Control<QTreeWidget>(form, "ListViewAccounts");
    QCOMPARE(list.topLevelItemCount(), 1);
    const QTreeWidgetItem *row = list.topLevelItem(0);
    // The account is listed with its name and host; its last-check column says what it waits for.
    QCOMPARE(QStringList({row->text(0), row->text(1), row->text(2)}),
             QStringList({"Locked", "localhost", "Waiting for the keyring to be unlocked"}));
    // Counts the retry requests, and the checks that really start, through the rest of the test.
    QSignalSpy retries(&form, &TFormMain::KeyringRetryWanted);
    QSignalSpy started(&form.Monitor(), &TMailMonitor::CheckStarted);

    // The retry from the window: an entry of its File menu.
    QAction &unlock = Control<QAction>(form, "UnlockKeyring2");
    // Visible while the keyring is locked, in the File menu.
    QVERIFY(unlock.isVisible());
    QVERIFY(Control<QMenu>(form, "MenuFile").actions().contains(&unlock));
    QCOMPARE(Shown(unlock.text()), QStringLiteral("Unlock the keyring"));
    unlock.trigger();
    QCOMPARE(retries.count(), 1);

    // Editing says why not and offers the retry; nothing is written.
    Select(&list, QStringLiteral("Locked"));
    // The Yes answer to the edit's confirmation asks for a retry; no edit dialog follows.
    FPrompts.Answers.push_back(mrYes);
    Log.clear();
    QTest::mouseClick(&Control<QToolButton>(form, "ToolButtonEditAccountItem"), Qt::LeftButton);
    QCOMPARE(Boxes().size(), 1);
    QVERIFY2(Boxes().constFirst().startsWith("confirm|Yes,No|The keyring is locked"),
             qPrintable(Boxes().constFirst()));
    QCOMPARE(retries.count(), 2);
    // Below the window too: a sealed record is never saved.
    TAccountItemData sealed = static_cast<const TAccountRow *>(row)->Record();
    // The row's record is sealed and has no password.
    QVERIFY(sealed.Sealed && sealed.Password.isEmpty());
    // Saving or editing a sealed record throws, so the stored bytes stay as they were.
    QVERIFY_THROWS_EXCEPTION(TSealedAccount, SaveAccountItem(sealed));
    QVERIFY_THROWS_EXCEPTION(TSealedAccount, EditAccountItem(sealed));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), stored);
    file.close();

    // The check waits, held.
    Log.clear();
    // The check asked for while locked is held: it has not started and the monitor is not idle.
    QTest::mouseClick(&Control<QPushButton>(form, "Button2"), Qt::LeftButton);
    QCOMPARE(started.count(), 0);
    QVERIFY(!form.Monitor().Idle());

    // The store opens, and FormCreateAccounts acts as the gate's Ready. It hides the unlock entry
    // and clears the waiting text.
    store.SetStatus(ssOk);
    form.FormCreateAccounts(); // the keyring gate's Ready
    QVERIFY(!unlock.isVisible());
    // The column stays empty until the held check ends.
    QCOMPARE(row->text(2), QString()); // until its check ends
    QTRY_COMPARE_WITH_TIMEOUT(
        Boxes(), QStringList{"info|OK|There are a total of 3 messages in the inbox."}, 30000);
    // The held check ran once, with the password read from the now open store.
    QCOMPARE(started.count(), 1);
    QCOMPARE(form.AccountList().at(0)->Password, QStringLiteral("pässword"));
    QTRY_VERIFY(form.Monitor().Idle());
  }
};

int main(int argc, char *argv[]) {
  // errorReport needs this application type; a plain QApplication would not turn the thrown error
  // into the error box.
  TApplication app(argc, argv); // with the general error report
  TestFormMain test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_form_main.moc"
