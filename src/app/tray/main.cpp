// vandrel: the tray program. Builds the platform services, fixes the display
// scale, makes sure only one copy runs per user, creates the main window and
// runs the event loop.

#include "PlatformServices.h"
#include "alerts/SoundLogic.h"
#include "core/IniFile.h"
#include "core/InstallPaths.h"
#include "core/ProgramSettings.h"
#include "core/SettingsFolder.h"
#include "core/Version.h"
#include "ui/Application.h"
#include "ui/FormMain.h"
#include "ui/SingleInstance.h"
#include "ui/StartupArguments.h"

#include <QFileInfo>
#include <QScreen>
#include <cmath>

namespace {

// The pixels per inch of the run: "Display"/"Scaling" when set, else the
// first screen's, the smaller of the two directions.
int FixDisplayScale() {
  const int stored = ReadDisplayScaling(TIniFile(GetSettingsFileName()));
  if (stored != 0)
    return stored;
  const QScreen *screen = QGuiApplication::primaryScreen();
  if (!screen)
    return 96;
  const double dpi = std::min(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
  return dpi > 0 ? static_cast<int>(std::lround(dpi)) : 96;
}

} // namespace

int main(int argc, char *argv[]) {
  // The program scales its windows itself.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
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

  const int displayScale = FixDisplayScale();
  TPlatformServices platform;
  TSoundLogic sound(*platform.Audio, QCoreApplication::applicationDirPath());
  TFormMainServices services{
      platform.TrayArea,    sound,
      *platform.LogonEntry, *platform.MailtoRegistry,
      platform.Shell,       QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath(),
      displayScale,         helpAddress};
  auto form = std::make_unique<TFormMain>(services);
  form->FormCreate();
  form->CreateFormEMail();
  QObject::connect(&instance, &TSingleInstance::ShowRequested, form.get(), &TFormMain::Show1Click);
  if (!startMinimized)
    form->show();
  const int result = app.exec();
  form.reset(); // the tear-down, while the services still exist
  return result;
}
