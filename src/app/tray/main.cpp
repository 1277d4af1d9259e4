// vandrel: the tray program. Builds the platform services, fixes the display
// scale, makes sure only one copy runs per user, creates the main window and
// runs the event loop.

#include "PlatformServices.h"
#include "alerts/FreeImageLoader.h"
#include "alerts/IconLoaderGR32FIHQ.h"
#include "alerts/ImageList.h"
#include "alerts/SoundLogic.h"
#include "alerts/TrayAbsence.h"
#include "alerts/TrayIcon.h"
#include "core/IniFile.h"
#include "core/InstallPaths.h"
#include "core/ProgramSettings.h"
#include "core/SettingsFolder.h"
#include "core/Translations.h"
#include "core/Version.h"
#include "platform/linux/LinuxKeyring.h"
#include "platform/linux/LinuxSystemEvents.h"
#include "storage/KeyringGate.h"
#include "storage/PassPhrase.h"
#include "ui/Application.h"
#include "ui/DPIFunctions.h"
#include "ui/EndSignals.h"
#include "ui/FormMain.h"
#include "ui/Prompts.h"
#include "ui/SingleInstance.h"
#include "ui/StartupArguments.h"

#include <QFileInfo>
#include <cstdio>

namespace {

void ReportPrivateFolder() {
  const QStringList changed = MakeSettingsFolderPrivate();
  if (!changed.isEmpty())
    std::fprintf(stderr,
                 "vandrel: made the settings folder private (took group and other users' rights "
                 "from %lld %s)\n",
                 static_cast<long long>(changed.size()), changed.size() == 1 ? "entry" : "entries");
}

// How long the program waits for a notification area before it shows its
// window (when started hidden) and says that it has none, so that it never
// runs unseen and unreachable.
constexpr int TrayWaitMs = 10000;

} // namespace

int main(int argc, char *argv[]) {
  // The program scales its windows itself.
  DeclareDpiAware();
  LoadFreeImageLibrary();
  TApplication app(argc, argv);
  // The toolkit has read its switches; what the program starts gets the
  // user's own environment.
  RestoreStartEnvironment();
  QApplication::setApplicationName(QStringLiteral("Vandrel"));
  QApplication::setApplicationVersion(QStringLiteral(VANDREL_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  InstallTranslations(app);
  // The configured online help, else the installed user guide.
  const QString helpAddress = OnlineHelpAddress();
  app.setProperty("helpAddress", helpAddress);

  const bool startMinimized = StartMinimized(QCoreApplication::arguments());
  TSingleInstance instance(TSingleInstance::ServerNameFor(GetSettingsFolder()));
  if (!instance.Claim(startMinimized))
    return 0;

  ReportPrivateFolder();
  const int displayScale = InitDisplayScale(GetSettingsFileName());
  TPlatformServices platform;
  TLinuxKeyring keyring;
  SetPassPhraseStore(&keyring, ReadKeepPassPhraseFile(TIniFile(GetSettingsFileName())));
  TSoundLogic sound(platform.Audio, QCoreApplication::applicationDirPath());
  TFormMainServices services{
      platform.TrayArea,   sound,
      platform.LogonEntry, platform.MailtoRegistry,
      platform.Shell,      QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath(),
      displayScale,        helpAddress,
      &platform.Notifier};
  auto form = std::make_unique<TFormMain>(services);
  // Before the creation sequence, which may let a hand-over request in.
  QObject::connect(&instance, &TSingleInstance::ShowRequested, form.get(), &TFormMain::Show1Click);
  // SIGTERM and the end of the session end the program as "Quit" does: a
  // running check is ended at once, and the settings are not saved.
  TEndSignals endSignals([&form] { form->Quit1Click(); });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &form->Monitor(),
                   &TMailMonitor::Stop);
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &form->Monitor(), &TMailMonitor::Stop);
  form->FormCreateWindow();
  form->CreateFormEMail();
  // The accounts are listed; their secrets and the checks wait for the pass
  // phrase. A locked keyring is asked to open once here (its one prompt) and
  // again only when the user wants it, while the window and the tray menu
  // work.
  TKeyringGate keyringGate(&keyring);
  QObject::connect(&keyringGate, &TKeyringGate::Ready, form.get(), &TFormMain::FormCreateAccounts);
  QObject::connect(&keyringGate, &TKeyringGate::Waiting, form.get(),
                   [&form](const QString &detail) {
                     std::fprintf(stderr, "vandrel: %s\n", qPrintable(detail));
                     form->ShowKeyringWaiting();
                   });
  QObject::connect(form.get(), &TFormMain::KeyringRetryWanted, &keyringGate, &TKeyringGate::Ask);
  QObject::connect(&instance, &TSingleInstance::ShowRequested, &keyringGate, &TKeyringGate::Ask);
  keyringGate.Ask();
  // After a suspend or when the network comes back, mail may wait that the
  // timer would only find an interval later: the push connections are made
  // anew and every account is checked.
  TLinuxSystemEvents systemEvents;
  QObject::connect(&systemEvents, &TSystemEvents::CheckWanted, &form->Monitor(),
                   [&form] { form->Monitor().Request(crResume); });
  // The program's own envelope on its windows and boxes.
  QApplication::setWindowIcon(
      QIcon::fromTheme(QStringLiteral("vandrel"), form->TrayLogic().TrayIconDefault));
  if (!instance.ListenError().isEmpty())
    ShowErrorReport(QCoreApplication::translate(
                        "TSingleInstance", "Another start of Vandrel will not find this one: %1")
                        .arg(instance.ListenError()));
  // Without a notification area the window and a notice are the way in;
  // the icon still docks when a tray host appears, even later. Checks go on
  // either way.
  TTrayAbsence trayAbsence(platform.TrayArea, &platform.Notifier, [&form] { form->Show1Click(); });
  trayAbsence.Start(TrayWaitMs, startMinimized);
  if (!startMinimized)
    form->show();
  const int result = app.exec();
  form.reset(); // the tear-down, while the services still exist
  SetPassPhraseStore(nullptr, false);
  UnloadFreeImageLibrary();
  return result;
}
