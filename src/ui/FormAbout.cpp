#include "ui/FormAbout.h"

#include "core/ProgramInfo.h"
#include "ui/FormAboutDefs.h"

#include <QApplication>
#include <QPalette>

TFormAbout::TFormAbout(QObject *owner, TShellOpener &shellOpener)
    : QObject(owner), FShellOpener(shellOpener) {
  FontProgramName = QFont(QStringLiteral("Verdana"));
  FontProgramName.setPointSize(14);
  FontProgramName.setBold(true);
  FontProgramNameColor = QColor(192, 192, 192);
  FontLinksColor = QColor(192, 192, 192);
  FontLinksColorHot = QApplication::palette().color(QPalette::Highlight);
  FontVersionColor = Qt::white;
}

TFormAbout::~TFormAbout() = default;

TFormAboutBox &TFormAbout::EnsureBox() {
  if (!FBox)
    FBox = std::make_unique<TFormAboutBox>(*this);
  return *FBox;
}

namespace {

// The splash comes up while the user may be typing elsewhere: it must not take
// the keyboard. The About box, a dialog with buttons, does. Flags change only
// while the window is hidden (a change would hide it).
void SetTakesFocus(TFormAboutBox &box, bool takesFocus) {
  if (box.isVisible())
    return;
  box.setAttribute(Qt::WA_ShowWithoutActivating, !takesFocus);
  box.setWindowFlag(Qt::WindowDoesNotAcceptFocus, !takesFocus);
}

} // namespace

void TFormAbout::Show(bool asSplash) {
  // The card is a courtesy: nothing about it may stop the program.
  try {
    TFormAboutBox &box = EnsureBox();
    SetTakesFocus(box, !asSplash);
    if (asSplash)
      box.LogoMode();
    else
      box.AboutMode();
    box.show();
  } catch (...) {
  }
}

int TFormAbout::ShowModal(bool asSplash) {
  try {
    TFormAboutBox &box = EnsureBox();
    if (asSplash)
      box.LogoMode();
    else
      box.AboutMode();
    // An open card (the splash) cannot become modal; it keeps the new layout
    // and closes with the splash or its own OK.
    if (box.isVisible())
      return 0;
    SetTakesFocus(box, !asSplash);
    return box.exec();
  } catch (...) {
    return 0;
  }
}

void TFormAbout::Close() {
  if (FBox)
    FBox->close();
}

QPixmap LoadProgramLogo() {
  // The logo is compiled in with the other pictures.
  return QPixmap(QStringLiteral(":/PNG/logo"));
}

void ConfigureProgramAbout(TFormAbout &about) {
  about.ProgramName = QStringLiteral("Vandrel");
  about.Copyright = ProgramCopyright();
  about.HomePage = ProgramHomePage();
  about.Email = ProgramEmail();
  const QStringList lines = ProgramCreditLines();
  const QStringList urls = ProgramCreditURLs();
  about.AdditionalLine1 = lines.value(0);
  about.AdditionalLine2 = lines.value(1);
  about.AdditionalLine3 = lines.value(2);
  about.AdditionalURL1 = urls.value(0);
  about.AdditionalURL2 = urls.value(1);
  about.AdditionalURL3 = urls.value(2);
  about.FontProgramName = QFont(QStringLiteral("Verdana"));
  about.FontProgramName.setPixelSize(19);
  about.FontProgramName.setBold(true);
  about.FontProgramNameColor = QColor(192, 192, 192);
  about.FontLinksColor = Qt::black;
  about.FontVersionColor = Qt::black;
  about.Logo400x150 = LoadProgramLogo();
  // The logo carries the name.
  about.DisplayProgramName = false;
  about.VersionString = ReadFileVersionText();
}
