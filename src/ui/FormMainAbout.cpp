// The splash and the About box of the main window.

#include "ui/FormAbout.h"
#include "ui/FormMain.h"

TFormAbout &TFormMain::About() {
  if (!FormAbout) {
    FormAbout = new TFormAbout(this, FServices.Shell);
    FormAbout->setObjectName(QStringLiteral("FormAbout"));
    ConfigureProgramAbout(*FormAbout);
  }
  return *FormAbout;
}

void TFormMain::About1Click() {
  // The result only matters for a licence, and there is none.
  About().ShowModal(false);
}

void TFormMain::SetAboutVersion(const QString &version) {
  About().VersionString = version;
}

void TFormMain::ShowSplash() {
  About().Show(true);
}

void TFormMain::CloseSplash() {
  About().Close();
}
