// vandrel: the tray program. Builds the platform services, fixes the display
// scale, makes sure only one copy runs per user, creates the main window and
// runs the event loop.

#include "PlatformServices.h"
#include "alerts/FreeImageLoader.h"
#include "alerts/SoundLogic.h"
#include "core/IniFile.h"
#include "core/InstallPaths.h"
#include "core/ProgramSettings.h"
#include "core/SettingsFolder.h"
#include "core/Version.h"
#include "ui/Application.h"
#include "ui/DPIFunctions.h"
#include "ui/EndSignals.h"
#include "ui/FormMain.h"
#include "ui/SingleInstance.h"
#include "ui/StartupArguments.h"

#include <QFileInfo>

namespace {} // namespace

int main(int argc, char *argv[]) {
  // The program scales its windows itself.
  DeclareDpiAware();
  LoadFreeImageLibrary();
  TApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vandrel"));
  QApplication::setApplicationDisplayName(QStringLiteral("Vandrel"));
  QApplication::setApplicationVersion(QStringLiteral(VANDREL_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  // The configured online help, else the installed user guide.
  const QString helpAddress = OnlineHelpAddress();
  app.setProperty("helpAddress", helpAddress);

  const bool startMinimized = StartMinimized(QCoreApplication::arguments());
  TSingleInstance instance(TSingleInstance::ServerNameFor(GetSettingsFolder()));
  if (!instance.Claim(startMinimized))
    return 0;

  const int displayScale = InitDisplayScale(GetSettingsFileName());
  TPlatformServices platform;
  TSoundLogic sound(platform.Audio, QCoreApplication::applicationDirPath());
  TFormMainServices services{
      platform.TrayArea,   sound,
      platform.LogonEntry, platform.MailtoRegistry,
      platform.Shell,      QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath(),
      displayScale,        helpAddress};
  auto form = std::make_unique<TFormMain>(services);
  // Before the creation sequence, which may let a hand-over request in.
  QObject::connect(&instance, &TSingleInstance::ShowRequested, form.get(), &TFormMain::Show1Click);
  // SIGTERM and the end of the session end the program as "Quit" does: a
  // running check is ended at once, and the settings are not saved.
  TEndSignals endSignals([&form] { form->Quit1Click(); });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, form.get(),
                   [&form] { form->CheckRunner().Stop(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, form.get(),
                   [&form] { form->CheckRunner().Stop(); });
  form->FormCreate();
  form->CreateFormEMail();
  if (!startMinimized)
    form->show();
  const int result = app.exec();
  form.reset(); // the tear-down, while the services still exist
  UnloadFreeImageLibrary();
  return result;
}
