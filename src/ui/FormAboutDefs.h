#pragma once

#include <QDialog>
#include <array>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TFormAbout;

// The picture card of the About box and splash: a 400 x 150 logo with text
// lines over it, optionally extended by a licence text with OK and Decline.
// Borderless, always on top, laid out in fixed pixels (never scaled). Made
// and owned by a TFormAbout, hidden rather than destroyed when closed.
class TFormAboutBox : public QDialog {
  Q_OBJECT
public:
  explicit TFormAboutBox(TFormAbout &owner);

  TFormAbout &Owner() const { return FOwner; }

  // The splash look: only the card, no buttons.
  void LogoMode();
  // The card with OK, or the licence layout when there is licence text.
  void AboutMode();

  void setVisible(bool visible) override;
  void done(int result) override;
  void reject() override;

  // Ticks of the label timer since the last mode change.
  quint32 fxCounter = 0;

  QFrame *PanelContainer;
  QFrame *PanelAbout;
  QFrame *Panel1;
  QLabel *ImageLogo;
  QLabel *LabelCopyright;
  QLabel *LabelHomePage;
  QLabel *LabelEmail;
  QLabel *LabelProgramNameShadow;
  QLabel *LabelProgramName;
  QLabel *LabelVersion;
  QLabel *LabelAdditional1;
  QLabel *LabelAdditional2;
  QLabel *LabelAdditional3;
  QPushButton *ButtonOk2;
  QFrame *PanelBotom;
  QPlainTextEdit *MemoLicense;
  QPushButton *ButtonDecline;
  QPushButton *ButtonOk;
  QTimer *TimerFader;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Copyright, home page, e-mail, additional lines 1 to 3.
  std::array<QLabel *, 6> LinkLabels() const;
  // The address a click on the label opens; "" when the label is no link.
  QString LinkTarget(QLabel *label) const;
  void SetClientHeight(int height);
  void FormShow();
  void FormClose();
  void TimerFaderTimer();
  void LinkClick(const QString &url);
  void ButtonOkClick();
  void ButtonDeclineClick();

  TFormAbout &FOwner;
  QLabel *FHotLabel = nullptr;
};
