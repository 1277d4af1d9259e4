#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <functional>
#include <memory>

class TFormAboutBox;
class TShellOpener;

// Everything the program shows about itself: the splash at start-up and the
// About box, with links to the maker's page and address. Makes its window on
// first use and keeps it for reuse; the window dies with the component.
class TFormAbout : public QObject {
  Q_OBJECT
public:
  // Links are opened through shellOpener, which must outlive the component.
  TFormAbout(QObject *owner, TShellOpener &shellOpener);
  ~TFormAbout() override;

  QString ProgramName;
  QString Copyright;
  QString HomePage;
  QString Email;
  QString AdditionalLine1;
  QString AdditionalLine2;
  QString AdditionalLine3;
  QString AdditionalURL1;
  QString AdditionalURL2;
  QString AdditionalURL3;
  QFont FontProgramName;
  QColor FontProgramNameColor;
  QString VersionString;
  QColor FontLinksColor;
  QColor FontLinksColorHot;
  QColor FontVersionColor;
  QPixmap Logo400x150;
  QStringList LicenseText;
  bool DisplayProgramName = true;
  bool DisplayDeclineButton = true;
  // Raised before a link is opened; clearing allow keeps it closed.
  std::function<void(QObject *sender, const QString &url, bool &allow)> OnOpenURL;
  std::function<void(QObject *sender)> OnDecline;

  // Shows the card without blocking: as the splash, or in the About layout.
  // Failures are swallowed.
  void Show(bool asSplash);
  // Shows the card modally and returns its result (a TModalResult); 0 when
  // anything failed, including a card that is already open, which only
  // switches to the requested layout.
  int ShowModal(bool asSplash);
  // Closes the window if there is one.
  void Close();

  // The window, or nullptr before the first Show or ShowModal.
  TFormAboutBox *Box() const { return FBox.get(); }
  TShellOpener &ShellOpener() const { return FShellOpener; }

private:
  TFormAboutBox &EnsureBox();

  TShellOpener &FShellOpener;
  std::unique_ptr<TFormAboutBox> FBox;
};

// The program's logo from the resources; a null picture when it is missing.
QPixmap LoadProgramLogo();

// Gives the component this program's texts, fonts and colours.
void ConfigureProgramAbout(TFormAbout &about);
