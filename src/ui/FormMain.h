#pragma once

#include "alerts/ImageList.h"
#include "alerts/TrayLogic.h"
#include "core/ProgramSettings.h"
#include "core/ShellServices.h"
#include "mail/monitor/CheckCycle.h"
#include "mail/monitor/MailMonitor.h"
#include "ui/RecordRows.h"

#include <QMainWindow>
#include <QSet>
#include <QTimer>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAnchors;
class TFormAbout;
class TAccountListPanel;
class TNotifyListPanel;
class TSettingsGroup;
class TSoundLogic;

// The services the main window drives, built by the program entry.
struct TFormMainServices {
  TTrayArea &TrayArea;
  TSoundLogic &Sound;
  TLogonEntry &LogonEntry;
  TMailtoRegistry &MailtoRegistry;
  TShellOpener &Shell;
  QString ProgramPath;                  // the running program file, for the logon entry
  int DisplayScale = 96;                // fixed at program entry
  QString HelpAddress;                  // the online help page
  TDesktopNotifier *Notifier = nullptr; // the desktop's notifications; null: tray balloons
};

// The main window and the program's controller: owns the three lists and
// their records, the tray state, the outgoing account and the timers, and is
// the check cycle's host.
class TFormMain : public QMainWindow, public TCheckHost {
  Q_OBJECT
public:
  explicit TFormMain(const TFormMainServices &services, QWidget *parent = nullptr);
  ~TFormMain() override; // the tear-down

  // The creation sequence; each failing step is reported and the next runs.
  // FormCreateWindow and then FormCreateAccounts.
  void FormCreate();
  // The steps that need no stored secret: the window, its lists and
  // settings, the tray icon.
  void FormCreateWindow();
  // Creates the send e-mail window (FormEMail), which lives as long as this
  // window: its fields are the live forwarding settings, and it edits the
  // outgoing account.
  void CreateFormEMail();
  // The steps that need the stored secrets, once the pass phrase is
  // available: the accounts' and the outgoing account's secrets are read,
  // the check timers start and the checks that waited run. Runs once.
  void FormCreateAccounts();
  // The keyring is locked: the tray tip and the accounts' status say so, and
  // the tray menu and the window's File menu offer to ask it again
  // (KeyringRetryWanted).
  void ShowKeyringWaiting();


  // TCheckHost
  void TurnOffTrayBlinking() override;
  void ShowBalloon(const QString &title, const QString &text) override;
  void SetNewEmailCount(int count) override;
  void StartTrayBlinking() override;
  void PlaySound(const QString &audioFileName, bool loop) override;
  void RunCommand(const QString &command, const TCommandMessage &message) override;
  void ShellOpen(const QString &command) override;
  TForwardSettings ForwardSettings() const override;
  const TAccountItemData &OutgoingEmailAccount() const override { return *FOutgoingEmailAccount; }
  void ReportSkippedFile(const TSkippedFile &file) override;
  void ShowForwardWarning(const QString &text) override;
  // Shows how the account's last check went in its row.
  void AccountChecked(const TAccountItemData &account, const TAccountStatus &status) override;
  void SignInRenewed(const TAccountItemData &account, const QString &refreshToken) override;

  void LoadSettings();
  // Puts the window at its saved place where a screen shows it, else in the
  // middle of the primary screen, and never larger than the screen.
  void PlaceWindow(const QRect &saved);
  void SaveSettings();
  void CheckBoxRunWithWindowsGet();
  void OpenDefaultMailClient();
  // The countdown of the check timer starts again with the fields' interval.
  void SpinEditScanTimerMinsChange();
  int CheckInterval() const;

  // Commands.
  void Button1Click();     // "Exit": save, end
  void Button2Click();     // check now, report the total
  void ButtonCloseClick(); // "Close": save, hide
  void Exit1Click();       // menu "Exit": end without saving
  void Quit1Click();       // tray "Quit": end without saving
  void Show1Click();       // tray "Show Window..."
  void CheckEmailsNowClick();
  void StopSound1Click();        // tray "Stop sound"
  void PopupMenuTrayIconPopup(); // "Stop sound" enabled while a sound plays
  void OnlineHelp1Click();
  void PlayNotificationSound1Click();
  void ListWidth1Click();
  void Iconswidth1Click();
  void ToolButtonDeleteSearchItemsClick();
  void ToolButtonClearListClick();
  void ToolButton3Click();
  void ToolButton4Click();
  void ToolButton8Click();
  void ToolButton9Click();
  void ListViewAccountsSelectItem();
  void ComboBoxAudioDeviceSelect(int index);
  void CheckBoxRunWithWindowsClick(bool checked);
  void TimerStartupTimer();
  void TimerSplashTimer();
  void TimerCheckEmailTimer();

  // Hooks filled in by the dialogs, the pictures, the scaling and the About box.
  void ToolButtonAddNewSearchItemClick();
  void ToolButtonEditAccountItemClick();
  void ToolButton2Click();
  void ToolButton6Click();
  void ToolButton7Click();
  void ToolButton11Click();
  void About1Click();
  void ScaleMainWindow();
  void MakeRoomInMainWindow(); // longer captions: see TextRoom.h
  void SetAboutVersion(const QString &version);
  void ShowSplash();
  void CloseSplash();
  void LoadIcons();

  // The incoming accounts in list order; they refer to the rows' records.
  const TAccountList &AccountList() const;
  // Schedules and runs this program's checks and push connections.
  TMailMonitor &Monitor() { return *FMonitor; }
  // The state of this program's checks across cycles.
  TCheckContext &CheckContext() { return FMonitor->Context(); }

  // Set when the program is ending: the close box no longer hides.
  bool Ending() const { return FEnding; }

  // The tray's pictures, blinking and menu state, for the program entry.
  TTrayLogic &TrayLogic() { return Tray; }
  // The tool bars' and the rows' pictures as the scaling left them.
  const TImageList &ButtonImages() const { return ImageListButtons; }
  const TImageList &ItemImages() const { return ImageListItems; }

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  // Controls, named as designed.
  QWidget *GroupBox1 = nullptr;
  QWidget *ToolBar1 = nullptr;
  QTreeWidget *ListViewAccounts = nullptr;
  TSettingsGroup *GroupBox5 = nullptr;
  QPushButton *Button2 = nullptr;
  QTabWidget *PageControlNotifications = nullptr;
  QWidget *TabSheet1 = nullptr;
  QWidget *TabSheet2 = nullptr;
  QWidget *ToolBar2 = nullptr;
  QWidget *ToolBar3 = nullptr;
  QTreeWidget *ListViewNotificationsGlobal = nullptr;
  QTreeWidget *ListViewNotificationsAccount = nullptr;
  QPushButton *ButtonClose = nullptr;
  QPushButton *Button1 = nullptr;
  QLabel *Label1 = nullptr;
  QLabel *Label2 = nullptr;
  QLabel *Label3 = nullptr;
  QLabel *Label4 = nullptr;
  QSpinBox *SpinEditScanTimerMins = nullptr;
  QSpinBox *SpinEditScanTimerSecs = nullptr;
  QCheckBox *CheckBoxRunWithWindows = nullptr;
  QComboBox *ComboBoxAudioDevice = nullptr;
  QCheckBox *CheckBoxNoSplash = nullptr;
  QToolButton *ToolButtonAddNewSearchItem = nullptr;
  QToolButton *ToolButtonDeleteSearchItems = nullptr;
  QToolButton *ToolButtonClearList = nullptr;
  QToolButton *ToolButtonEditAccountItem = nullptr;
  QToolButton *ToolButton2 = nullptr;
  QToolButton *ToolButton3 = nullptr;
  QToolButton *ToolButton4 = nullptr;
  QToolButton *ToolButton6 = nullptr;
  QToolButton *ToolButton7 = nullptr;
  QToolButton *ToolButton8 = nullptr;
  QToolButton *ToolButton9 = nullptr;
  QToolButton *ToolButton11 = nullptr;
  QMenu *MenuFile = nullptr;
  QMenu *MenuOptions = nullptr;
  QMenu *MenuDebug = nullptr;
  QMenu *PopupMenuTrayIcon = nullptr;
  TAnchors *Anchors = nullptr;      // the main window's layout
  TAnchors *GroupAnchors = nullptr; // inside GroupBox1
  // The three lists with their tool bars.
  TAccountListPanel *AccountsPanel = nullptr;
  TNotifyListPanel *GlobalItemsPanel = nullptr;
  TNotifyListPanel *AccountItemsPanel = nullptr;

  // The tool bars' pictures (designed at 24 x 24, sized by the scaling) and
  // the rows' picture.
  TImageList ImageListButtons{24, 24};
  TImageList ImageListItems{16, 16};

  TTrayLogic Tray;
  TFormAbout *FormAbout = nullptr; // the splash and About box, made on first use
  QTimer TimerStartup;
  QTimer TimerSplash;
  QTimer TimerCheckEmail;

  TFormAbout &About();
  void BuildLayout();
  void BuildMenus();
  void BuildTrayMenu();
  void ConnectCommands();
  void RunStep(const char *name, const std::function<void()> &step);
  // An error box; during the creation sequence the splash closes first.
  void StartupErrorReport(const QString &message);
  void ReportSkippedFiles(const std::vector<TSkippedFile> &files);
  void ListAudioDevices();
  void EndProgram();

  void ReportTotal(int total);

  std::unique_ptr<TMailMonitor> FMonitor;
  QSet<QString> FReportedFiles; // notification files already reported in this run
  QSet<QUuid> FSignInNoticed;   // accounts told "sign in again" until they check fine
  void NoticeSignInExpired(const TAccountItemData &account, const TAccountStatus &status);
  void SignInAgain(const QUuid &account);

  TFormMainServices FServices;
  std::unique_ptr<TAccountItemData> FOutgoingEmailAccount;
  bool FEnding = false;
  bool FCreating = false;                  // inside FormCreate
  bool FSecretsRead = false;               // FormCreateAccounts ran
  QAction *FKeyringAction = nullptr;       // "Unlock the keyring" in the tray menu
  QAction *FKeyringWindowAction = nullptr; // the same in the window's File menu
  bool FTornDown = false;
  QPoint FSavedPosition; // kept where the window system tells no position

signals:
  // The account list was rebuilt (an account added, edited or deleted).
  void AccountsChanged();
  // The user asked to try the keyring again.
  void KeyringRetryWanted();
};
