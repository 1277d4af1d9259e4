#include "ui/FormMain.h"

#include "alerts/MailClient.h"
#include "alerts/SoundLogic.h"
#include "core/Error.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "core/StaleSaveFiles.h"
#include "core/StartAtLogon.h"
#include "core/Version.h"
#include "storage/PassPhrase.h"
#include "ui/AccountListPanel.h"
#include "ui/Anchors.h"
#include "ui/DPIFunctions.h"
#include "ui/NotifyListPanel.h"
#include "ui/Prompts.h"
#include "ui/SendEMail.h"
#include "ui/SettingsGroup.h"
#include "ui/TextRoom.h"
#include "ui/WindowPlacement.h"
#include "ui/WindowSystem.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

TFormMain::TFormMain(const TFormMainServices &services, QWidget *parent)
    : QMainWindow(parent), Tray(services.TrayArea, services.Notifier), FServices(services),
      FOutgoingEmailAccount(std::make_unique<TAccountItemData>()) {
  setAttribute(Qt::WA_QuitOnClose, false);
  FMonitor = std::make_unique<TMailMonitor>(*this);
  // Commands, forwards and alerts stay once per message across restarts.
  FMonitor->Context().RecordsFolder = GetMessageRecordsFolder();
  connect(FMonitor.get(), &TMailMonitor::TotalReady, this, &TFormMain::ReportTotal);
  connect(FMonitor.get(), &TMailMonitor::CheckFailed, this, &ShowErrorReport);
  connect(FMonitor.get(), &TMailMonitor::PushStatusChanged, this, &TFormMain::AccountChecked);
  connect(this, &TFormMain::AccountsChanged, FMonitor.get(),
          [this] { FMonitor->SetAccounts(AccountsPanel->Snapshot()); });
  BuildLayout();
  connect(AccountsPanel, &TAccountListPanel::AccountsChanged, this, &TFormMain::AccountsChanged);
  connect(AccountsPanel, &TAccountListPanel::RowsDeleted, this,
          [this] { AccountItemsPanel->Clear(); });
  connect(AccountsPanel, &TAccountListPanel::KeyringRetryWanted, this,
          &TFormMain::KeyringRetryWanted);
  // Named children, so that the timers can be found like the controls.
  for (auto [timer, name] :
       {std::pair{&TimerStartup, "TimerStartup"}, std::pair{&TimerSplash, "TimerSplash"},
        std::pair{&TimerCheckEmail, "TimerCheckEmail"}}) {
    timer->setParent(this);
    timer->setObjectName(QString::fromLatin1(name));
  }
  TimerStartup.setInterval(500);
  TimerSplash.setInterval(2000);
  // The interval is exact; a coarse timer may be 5 % off.
  TimerCheckEmail.setTimerType(Qt::PreciseTimer);
  ConnectCommands();
  FServices.TrayArea.SetPopupMenu(PopupMenuTrayIcon);
  Tray.OnStopSound = [this] { FServices.Sound.StopSound(); };
  Tray.OnOpenDefaultMailClient = [this] { OpenDefaultMailClient(); };
}

TFormMain::~TFormMain() {
  // The tear-down: the icon goes first, then the sound, then the outgoing
  // account; the list rows free their records with the widgets.
  if (!FTornDown) {
    FTornDown = true;
    FMonitor->Stop();
    TimerCheckEmail.stop();
    TimerStartup.stop();
    TimerSplash.stop();
    Tray.RemoveIcon();
    FServices.Sound.StopSound();
    FOutgoingEmailAccount.reset();
  }
}

void TFormMain::ConnectCommands() {
  connect(Button1, &QPushButton::clicked, this, &TFormMain::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TFormMain::Button2Click);
  connect(ButtonClose, &QPushButton::clicked, this, &TFormMain::ButtonCloseClick);
  const std::pair<QToolButton *, void (TFormMain::*)()> buttons[] = {
      {ToolButtonAddNewSearchItem, &TFormMain::ToolButtonAddNewSearchItemClick},
      {ToolButtonDeleteSearchItems, &TFormMain::ToolButtonDeleteSearchItemsClick},
      {ToolButtonClearList, &TFormMain::ToolButtonClearListClick},
      {ToolButtonEditAccountItem, &TFormMain::ToolButtonEditAccountItemClick},
      {ToolButton2, &TFormMain::ToolButton2Click},
      {ToolButton3, &TFormMain::ToolButton3Click},
      {ToolButton4, &TFormMain::ToolButton4Click},
      {ToolButton6, &TFormMain::ToolButton6Click},
      {ToolButton7, &TFormMain::ToolButton7Click},
      {ToolButton8, &TFormMain::ToolButton8Click},
      {ToolButton9, &TFormMain::ToolButton9Click},
      {ToolButton11, &TFormMain::ToolButton11Click},
  };
  for (const auto &[button, handler] : buttons)
    connect(button, &QToolButton::clicked, this, handler);
  connect(ListViewAccounts, &QTreeWidget::itemSelectionChanged, this,
          &TFormMain::ListViewAccountsSelectItem);
  connect(ListViewAccounts, &QTreeWidget::itemDoubleClicked, this,
          &TFormMain::ToolButtonEditAccountItemClick);
  connect(ListViewNotificationsGlobal, &QTreeWidget::itemDoubleClicked, this,
          &TFormMain::ToolButton6Click);
  connect(ListViewNotificationsAccount, &QTreeWidget::itemDoubleClicked, this,
          &TFormMain::ToolButton11Click);
  connect(GroupBox5, &TSettingsGroup::IntervalChanged, this,
          &TFormMain::SpinEditScanTimerMinsChange);
  // In force from the next check on; saved with the other settings.
  connect(GroupBox5->CheckBoxAlertOnlyNew, &QCheckBox::toggled, this,
          [this](bool on) { FMonitor->Context().AlertOnlyNew = on; });
  connect(ComboBoxAudioDevice, &QComboBox::activated, this, &TFormMain::ComboBoxAudioDeviceSelect);
  connect(CheckBoxRunWithWindows, &QCheckBox::toggled, this,
          &TFormMain::CheckBoxRunWithWindowsClick);
  connect(&TimerStartup, &QTimer::timeout, this, &TFormMain::TimerStartupTimer);
  connect(&TimerSplash, &QTimer::timeout, this, &TFormMain::TimerSplashTimer);
  connect(&TimerCheckEmail, &QTimer::timeout, this, &TFormMain::TimerCheckEmailTimer);
}

void TFormMain::RunStep(const char *, const std::function<void()> &step) {
  // A failing step is reported like any other error, and the program still
  // comes up: above all the settings, the tray icon and the check timer.
  try {
    step();
  } catch (const TError &e) {
    StartupErrorReport(e.Message());
  } catch (const std::exception &e) {
    StartupErrorReport(QString::fromLocal8Bit(e.what()));
  }
}

void TFormMain::StartupErrorReport(const QString &message) {
  // The splash stays on top of everything: a box under it could be neither
  // seen nor answered, and start-up would wait for it unseen.
  if (FCreating)
    CloseSplash();
  ShowErrorReport(message);
}

void TFormMain::ReportSkippedFiles(const std::vector<TSkippedFile> &files) {
  for (const TSkippedFile &file : files)
    ReportSkippedFile(file);
}

void TFormMain::MakeRoomInMainWindow() {
  // Longer captions (a translation): the settings group and the check button
  // below it widen to the left, the two buttons at the bottom to the left of
  // their right edges. In English all of them fit as designed.
  const int grow = std::max(MakeRoomForTexts(GroupBox5), CaptionWidth(Button2) - Button2->width());
  if (grow > 0) {
    const QRect group = GroupAnchors->DesignRect(GroupBox5);
    GroupAnchors->SetDesignRect(GroupBox5, group.adjusted(-grow, 0, 0, 0));
    const QRect list = GroupAnchors->DesignRect(ListViewAccounts);
    GroupAnchors->SetDesignRect(ListViewAccounts, list.adjusted(0, 0, -grow, 0));
  }
  // Tabs long enough to reach under the check button start below it.
  const QRect pages = GroupAnchors->DesignRect(PageControlNotifications);
  const QRect group = GroupAnchors->DesignRect(GroupBox5);
  const int checkBottom = GroupAnchors->DesignRect(Button2).bottom() + 1;
  if (pages.left() + PageControlNotifications->tabBar()->sizeHint().width() > group.left() &&
      pages.top() < checkBottom + Scaled(2))
    GroupAnchors->SetDesignRect(PageControlNotifications,
                                pages.adjusted(0, checkBottom + Scaled(2) - pages.top(), 0, 0));
  const int exitGrow = std::max(0, CaptionWidth(Button1) - Button1->width());
  const int closeGrow = std::max(0, CaptionWidth(ButtonClose) - ButtonClose->width());
  if (exitGrow > 0)
    Anchors->SetDesignRect(Button1, Anchors->DesignRect(Button1).adjusted(-exitGrow, 0, 0, 0));
  if (exitGrow + closeGrow > 0)
    Anchors->SetDesignRect(
        ButtonClose,
        Anchors->DesignRect(ButtonClose).adjusted(-exitGrow - closeGrow, 0, -exitGrow, 0));
}

void TFormMain::FormCreate() {
  FormCreateWindow();
  FormCreateAccounts();
}

void TFormMain::FormCreateWindow() {
  FCreating = true;
  RunStep("scale", [this] {
    ScaleMainWindow();
    MakeRoomInMainWindow();
    const QRect group = GroupAnchors->DesignRect(GroupBox5);
    QRect button = GroupAnchors->DesignRect(Button2);
    button.setLeft(group.left());
    button.setWidth(group.width());
    GroupAnchors->SetDesignRect(Button2, button);
  });
  RunStep("splash", [this] {
    SetAboutVersion(QStringLiteral(VANDREL_VERSION));
    if (!ReadNoSplash(TIniFile(GetSettingsFileName()))) {
      ShowSplash();
      QApplication::processEvents();
    }
  });
  RunStep("lists", [this] {
    ListViewAccounts->clear();
    PageControlNotifications->setCurrentIndex(0);
  });
  RunStep("icons", [this] { LoadIcons(); });
  RunStep("global items", [this] { ReportSkippedFiles(GlobalItemsPanel->Show(nullptr)); });
  RunStep("settings", [this] { LoadSettings(); });
  RunStep("folders", [] {
    if (GetAccountItemsFolder().isEmpty() || GetNotificationItemsFolder().isEmpty())
      throw TWriteError(tr("Unable to create the settings folder %1")
                            .arg(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA) +
                                 QStringLiteral("/Kestrune/Vandrel/")));
    const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString &folder :
         {GetSettingsFolder(), GetAccountItemsFolder(), GetNotificationItemsFolder()})
      RemoveStaleSaveFiles(folder, anHourAgo);
  });
  // Listed at once, without their secrets: the checks wait for those.
  FMonitor->Hold(true);
  AccountsPanel->SecretsWaiting = true;
  RunStep("accounts", [this] {
    TLoadedAccounts loaded = LoadAccountItems(lsSealed);
    for (auto &item : loaded.Items)
      AccountsPanel->Load(std::move(item));
    AccountsPanel->Rebuild();
    ReportSkippedFiles(loaded.Skipped);
  });
  RunStep("outgoing account", [this] {
    FOutgoingEmailAccount = std::make_unique<TAccountItemData>();
    FOutgoingEmailAccount->FileName = GetSettingsFileName();
    ::LoadAccountItem(FOutgoingEmailAccount->FileName, *FOutgoingEmailAccount, lsSealed);
  });
  // The audio devices are listed when the window is first shown or the first
  // sound is asked for: an idle program never starts the audio engine.
  RunStep("logon entry", [this] { CheckBoxRunWithWindowsGet(); });
  RunStep("tray icon", [this] { Tray.AddIcon(); });
  FCreating = false;
}

void TFormMain::FormCreateAccounts() {
  if (FSecretsRead)
    return;
  FSecretsRead = true;
  FCreating = true; // an error box closes the splash first
  bool phraseRead = false;
  RunStep("pass phrase", [&phraseRead] {
    PassPhrase();
    phraseRead = true;
  });
  // Without the phrase the accounts stay sealed: listed, never checked or
  // saved, so nothing overwrites their stored secrets.
  if (!phraseRead)
    for (int i = 0; i < ListViewAccounts->topLevelItemCount(); ++i)
      ListViewAccounts->topLevelItem(i)->setText(
          2, tr("Not checked: the stored passwords cannot be read"));
  RunStep("accounts", [this, phraseRead] {
    if (phraseRead)
      ReportSkippedFiles(AccountsPanel->Unseal());
  });
  RunStep("outgoing account", [this, phraseRead] {
    if (phraseRead)
      UnsealAccountItem(*FOutgoingEmailAccount);
  });
  RunStep("startup timer", [this] { TimerStartup.start(); });
  RunStep("check timer", [this] {
    TimerCheckEmail.setInterval(CheckInterval());
    TimerCheckEmail.start();
  });
  FCreating = false;
  // What waited for the secrets runs now.
  FMonitor->Hold(false);
  for (QAction *action : {FKeyringAction, FKeyringWindowAction})
    if (action) // it waited for the keyring
      action->setVisible(false);
  if (FKeyringAction)
    Tray.SetTipText(TTrayLogic::tr("No new messages."));
}

void TFormMain::ShowKeyringWaiting() {
  if (FSecretsRead)
    return;
  if (!FKeyringAction) {
    FKeyringAction = PopupMenuTrayIcon->addAction(tr("&Unlock the keyring"), this,
                                                  &TFormMain::KeyringRetryWanted);
    FKeyringAction->setObjectName(QStringLiteral("UnlockKeyring1"));
    if (!PopupMenuTrayIcon->actions().isEmpty())
      PopupMenuTrayIcon->insertAction(PopupMenuTrayIcon->actions().constFirst(), FKeyringAction);
    // The same from the window, for a desktop without a tray.
    FKeyringWindowAction = new QAction(tr("&Unlock the keyring"), MenuFile);
    FKeyringWindowAction->setObjectName(QStringLiteral("UnlockKeyring2"));
    connect(FKeyringWindowAction, &QAction::triggered, this, &TFormMain::KeyringRetryWanted);
    MenuFile->insertAction(MenuFile->actions().value(0), FKeyringWindowAction);
  }
  FKeyringAction->setVisible(true);
  FKeyringWindowAction->setVisible(true);
  CloseSplash(); // on top of everything, it would hide the window while waiting
  Tray.SetTipText(tr("Waiting for the keyring to be unlocked"));
}

void TFormMain::CreateFormEMail() {
  RunStep("send settings", [this] {
    // A child of this window, so it goes with it at the end of the run.
    auto *window = new TFormEMail(this);
    window->OutgoingEmailAccount = FOutgoingEmailAccount.get();
    FormEMail = window;
  });
}

TForwardSettings TFormMain::ForwardSettings() const {
  // Before the window exists (or if it could not be made) the stored values serve.
  return FormEMail ? FormEMail->SendSettings() : TSendSettings::Load(GetSettingsFileName());
}

// --- check cycle host

void TFormMain::TurnOffTrayBlinking() {
  Tray.TurnOffTrayBlinking();
}

void TFormMain::ShowBalloon(const QString &title, const QString &text) {
  Tray.ShowBalloon(title, text);
}

void TFormMain::SetNewEmailCount(int count) {
  Tray.NewEmailCount = count;
}

void TFormMain::StartTrayBlinking() {
  Tray.StartTrayBlinking();
}

void TFormMain::PlaySound(const QString &audioFileName, bool loop) {
  ListAudioDevices();
  FServices.Sound.PlaySound(ComboBoxAudioDevice->currentIndex(), audioFileName, loop);
}

void TFormMain::ShellOpen(const QString &command) {
  FServices.Shell.Open(command);
}

void TFormMain::RunCommand(const QString &command, const TCommandMessage &message) {
  ::RunCommand(FServices.Shell, command, CommandEnvironment(message));
}

void TFormMain::AccountChecked(const TAccountItemData &account, const TAccountStatus &status) {
  // The row may have gone or been edited meanwhile; the GUID stays.
  if (TAccountRow *row = AccountsPanel->Find(account.GUID))
    row->setText(2, status.Text());
  NoticeSignInExpired(account, status);
}

void TFormMain::ReportSkippedFile(const TSkippedFile &file) {
  // Once per file and run: a broken file would otherwise open a box at
  // every check.
  if (FReportedFiles.contains(file.FileName))
    return;
  FReportedFiles.insert(file.FileName);
  StartupErrorReport(
      QStringLiteral("%1:\n%2").arg(QFileInfo(file.FileName).fileName(), file.Error));
}

void TFormMain::ShowForwardWarning(const QString &text) {
  Prompts().MessageDlg(text, mtWarning, mbOK);
}

// --- settings

void TFormMain::LoadSettings() {
  TProgramSettings defaults;
  GroupBox5->StoreSettings(defaults);
  const QScreen *screen = QGuiApplication::primaryScreen();
  const QSize screenSize = screen ? screen->geometry().size() : QSize(width(), height());
  defaults.X = (screenSize.width() - width()) / 2;
  defaults.Y = (screenSize.height() - height()) / 2;
  defaults.Width = width();
  defaults.Height = height();
  defaults.State = wsNormal;
  const TProgramSettings settings =
      TProgramSettings::Load(TIniFile(GetSettingsFileName()), defaults);

  GroupBox5->ShowSettings(settings);
  PlaceWindow(QRect(settings.X, settings.Y, settings.Width, settings.Height));
  switch (settings.State) {
  case wsMinimized:
    setWindowState(Qt::WindowMinimized);
    break;
  case wsMaximized:
    setWindowState(Qt::WindowMaximized);
    break;
  default:
    setWindowState(Qt::WindowNoState);
    break;
  }
}

void TFormMain::ListAudioDevices() {
  GroupBox5->ListAudioDevices(FServices.Sound);
}

void TFormMain::PlaceWindow(const QRect &saved) {
  FSavedPosition = saved.topLeft();
  // Saved: the frame's position and the client's size. Before the window is
  // first shown its frame is unknown; a caption of 32 pixels at 96 DPI is
  // what the desktops here draw.
  const QRect inner = geometry(), outer = frameGeometry();
  const QMargins frame =
      outer == inner ? QMargins(0, 32 * FServices.DisplayScale / 96, 0, 0)
                     : QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                outer.right() - inner.right(), outer.bottom() - inner.bottom());
  // A saved size below the minimum opens at the minimum: place that one.
  const QSize wanted = saved.size().expandedTo(minimumSize());
  const TWindowPlace place =
      FitWindowRect(QRect(saved.topLeft(), wanted.grownBy(frame)), AvailableScreenAreas());
  const QSize client = place.Frame.size().shrunkBy(frame);
  // The layout shrinks down to the screen, never past it.
  setMinimumSize(minimumSize().boundedTo(place.Screen.size().shrunkBy(frame)));
  PlaceTopLevel(this, place.Frame.topLeft());
  resize(client);
}

void TFormMain::SaveSettings() {
  TProgramSettings settings;
  GroupBox5->StoreSettings(settings);
  // Where the window system keeps positions to itself, the saved ones stay.
  settings.X = CanPlaceWindows() ? x() : FSavedPosition.x();
  settings.Y = CanPlaceWindows() ? y() : FSavedPosition.y();
  settings.Width = width();
  settings.Height = height();
  const Qt::WindowStates state = windowState();
  settings.State = state.testFlag(Qt::WindowMaximized)   ? wsMaximized
                   : state.testFlag(Qt::WindowMinimized) ? wsMinimized
                                                         : wsNormal;
  const QList<QTreeWidgetItem *> selected = ListViewAccounts->selectedItems();
  settings.SelectedItemIndex =
      selected.isEmpty() ? -1 : ListViewAccounts->indexOfTopLevelItem(selected.first());
  TIniFile ini(GetSettingsFileName());
  settings.Save(ini, settings.State == wsMaximized);
}

// --- start at logon

void TFormMain::CheckBoxRunWithWindowsGet() {
  CheckBoxRunWithWindows->setChecked(LogonEntryChecked(FServices.LogonEntry));
}

void TFormMain::CheckBoxRunWithWindowsClick(bool checked) {
  ApplyLogonChoice(FServices.LogonEntry, checked, FServices.ProgramPath);
}

// --- tray and mail program

void TFormMain::OpenDefaultMailClient() {
  if (!::OpenDefaultMailClient(FServices.MailtoRegistry, FServices.Shell))
    Prompts().MessageDlg(tr("No default mail client."), mtInformation, mbOK);
}

// --- timers

int TFormMain::CheckInterval() const {
  return GroupBox5->CheckInterval();
}

void TFormMain::SpinEditScanTimerMinsChange() {
  TimerCheckEmail.stop();
  TimerCheckEmail.setInterval(CheckInterval());
  TimerCheckEmail.start();
}

void TFormMain::TimerStartupTimer() {
  TimerStartup.stop();
  TimerSplash.start();
}

void TFormMain::TimerSplashTimer() {
  TimerSplash.stop();
  CloseSplash();
  QApplication::processEvents();
}

void TFormMain::TimerCheckEmailTimer() {
  FMonitor->Request(crTick);
}

// --- showing, hiding, ending

void TFormMain::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  ListAudioDevices();
}

void TFormMain::closeEvent(QCloseEvent *event) {
  if (FEnding) {
    event->accept();
    return;
  }
  event->ignore();
  SaveSettings();
  hide();
}

void TFormMain::ButtonCloseClick() {
  SaveSettings();
  hide();
}

void TFormMain::Button1Click() {
  SaveSettings();
  EndProgram();
}

void TFormMain::Exit1Click() {
  EndProgram();
}

void TFormMain::Quit1Click() {
  EndProgram();
}

void TFormMain::EndProgram() {
  FEnding = true;
  // Closes the checks' connections at once; nothing more is sent.
  FMonitor->Stop();
  // exit(), not quit(): quit() would first ask the windows to close.
  QCoreApplication::exit(0);
}

void TFormMain::Show1Click() {
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TFormMain::CheckEmailsNowClick() {
  FMonitor->Request(crCheckNow);
}

void TFormMain::StopSound1Click() {
  FServices.Sound.StopSound();
}

void TFormMain::PopupMenuTrayIconPopup() {
  if (QAction *stop = PopupMenuTrayIcon->findChild<QAction *>(QStringLiteral("StopSound1")))
    stop->setEnabled(FServices.Sound.SoundStarted());
}

void TFormMain::Button2Click() {
  FMonitor->Request(crButton); // the total comes with ReportTotal
}

void TFormMain::ReportTotal(int total) {
  Prompts().MessageDlg(tr("There are a total of %1 messages in the inbox.").arg(total),
                       mtInformation, mbOK);
}

void TFormMain::OnlineHelp1Click() {
  FServices.Shell.Open(FServices.HelpAddress);
}

void TFormMain::ComboBoxAudioDeviceSelect(int index) {
  FServices.Sound.DeviceSelected(index);
}

void TFormMain::PlayNotificationSound1Click() {
  if (ListViewNotificationsGlobal->topLevelItemCount() == 0)
    return;
  const TNotifyItemData &item =
      static_cast<TNotifyRow *>(ListViewNotificationsGlobal->topLevelItem(0))->Record();
  PlaySound(item.AudioFileName, item.AudioLoop);
}

void TFormMain::ListWidth1Click() {
  Prompts().MessageDlg(QString::number(ListViewNotificationsAccount->width()), mtInformation, mbOK);
}

void TFormMain::Iconswidth1Click() {
  Prompts().MessageDlg(QString::number(ToolButtonAddNewSearchItem->iconSize().width()),
                       mtInformation, mbOK);
}
