/*
 * Builds the card in fixed pixels: a logo panel with text labels over it, a hidden licence panel
 * below, and OK and Decline buttons. LogoMode and AboutMode choose which parts show and the
 * window's height. FormShow runs through setVisible whenever a hidden window is shown; it fills
 * the texts from the owning TFormAbout and centres the card. An event filter turns labels with a
 * target into hover-coloured links. A 33 ms timer steps label colours towards the link colour, and
 * done() stops it and resets the colours on every way out.
 */
#include "ui/FormAboutDefs.h"

#include "core/ProgramInfo.h"
#include "core/ShellServices.h"
#include "ui/DialogFonts.h"
#include "ui/FormAbout.h"
#include "ui/Prompts.h"
#include "ui/WindowSystem.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int CClientWidth = 404;
// Tall enough for the licence panel, which ends at 153 + 284 = 437, and for the buttons, which
// span 442 to 465.
constexpr int CLicenseHeight = 472;

void SetTextColor(QWidget *widget, const QColor &color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

// A label whose right edge stays at rightEdge as its text changes.
void PlaceRightAligned(QLabel *label, const QString &text, int rightEdge, int y) {
  label->setText(text);
  const int textWidth = label->fontMetrics().horizontalAdvance(text);
  int width = textWidth;
  int height = label->fontMetrics().height();
  if (label->wordWrap()) {
    // A wrapped label is kept at least 6 pixels from the left. With rightEdge 396 and text 500
    // wide, the label is 390 wide from x = 6, and heightForWidth gives its wrapped lines' height.
    width = std::min(textWidth, rightEdge - 6);
    height = std::max(height, label->heightForWidth(width));
  }
  label->setGeometry(rightEdge - width, y, width, height);
}

void PlaceLeftAligned(QLabel *label, const QString &text, int x, int y) {
  label->setText(text);
  label->setGeometry(x, y, label->fontMetrics().horizontalAdvance(text),
                     label->fontMetrics().height());
}

QLabel *MakeLabel(QWidget *parent, const QFont &font, Qt::Alignment alignment) {
  auto *label = new QLabel(parent);
  label->setFont(font);
  // Top alignment keeps the first line at the given y, whatever height the label gets.
  label->setAlignment(alignment | Qt::AlignTop);
  // Plain text, so the owner's texts are shown as they are and never read as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QPushButton *MakeButton(QWidget *parent, const QString &text, const QString &hint, bool bold,
                        const QRect &place) {
  auto *button = new QPushButton(text, parent);
  button->setFont(DesignFont(bold));
  button->setToolTip(hint);
  button->setGeometry(place);
  return button;
}

// The numeric colour value the label timer compares: red in the low byte.
quint32 ColorValue(const QColor &color) {
  // Blue weighs most in this number, then green, then red: (255, 0, 0) gives 255 and is below (0,
  // 0, 1), which gives 65536. The link colour (192, 192, 192) gives 0xC0C0C0.
  return quint32(color.red()) | quint32(color.green()) << 8 | quint32(color.blue()) << 16;
}

// One step of the label timer, each channel stopping at full brightness.
QColor Brighter(const QColor &color) {
  // Starting from black, a channel reaches 255 after 10 steps, since 26 × 10 = 260 is clipped to
  // 255.
  return QColor(std::min(color.red() + 26, 255), std::min(color.green() + 26, 255),
                std::min(color.blue() + 26, 255));
}

} // namespace

TFormAboutBox::TFormAboutBox(TFormAbout &owner) : QDialog(nullptr), FOwner(owner) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(tr("About"));
  // Closing the splash of a program started hidden must not end the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(DesignFont(false));
  SetTextColor(this, Qt::black);

  PanelContainer = new QFrame(this);
  PanelContainer->setFrameStyle(QFrame::Panel | QFrame::Raised);
  PanelContainer->setLineWidth(1);

  PanelAbout = new QFrame(PanelContainer);
  // The 1-pixel inset leaves the container's raised frame visible around the grey panel, and the
  // 400 x 150 logo sits 1 pixel in again.
  PanelAbout->setGeometry(1, 1, 402, 152);
  PanelAbout->setAutoFillBackground(true);
  QPalette grey = PanelAbout->palette();
  grey.setColor(QPalette::Window, QColor(128, 128, 128));
  PanelAbout->setPalette(grey);

  Panel1 = new QFrame(PanelAbout);
  Panel1->setGeometry(0, 0, 402, 152);

  ImageLogo = new QLabel(Panel1);
  ImageLogo->setGeometry(1, 1, 400, 150);
  ImageLogo->setScaledContents(true);

  const QFont labelFont = DesignFont(true);
  LabelCopyright = MakeLabel(Panel1, labelFont, Qt::AlignRight);
  LabelHomePage = MakeLabel(Panel1, labelFont, Qt::AlignRight);
  LabelHomePage->setCursor(Qt::PointingHandCursor);
  LabelEmail = MakeLabel(Panel1, labelFont, Qt::AlignRight);
  LabelEmail->setCursor(Qt::PointingHandCursor);
  LabelEmail->setWordWrap(true);
  LabelProgramNameShadow = MakeLabel(Panel1, labelFont, Qt::AlignHCenter);
  // The shadow is one pixel right and down from the name. It is made first, so the later sibling,
  // the name, is drawn on top of it.
  LabelProgramNameShadow->setGeometry(9, 65, 385, 24);
  LabelProgramName = MakeLabel(Panel1, labelFont, Qt::AlignHCenter);
  LabelProgramName->setGeometry(8, 64, 385, 24);
  LabelVersion = MakeLabel(Panel1, labelFont, Qt::AlignRight);
  LabelAdditional1 = MakeLabel(Panel1, labelFont, Qt::AlignLeft);
  LabelAdditional2 = MakeLabel(Panel1, labelFont, Qt::AlignLeft);
  LabelAdditional3 = MakeLabel(Panel1, labelFont, Qt::AlignLeft);
  // Every one of the six labels is watched. Only those for which LinkTarget gives an address react
  // as links.
  for (QLabel *label : LinkLabels())
    label->installEventFilter(this);

  ButtonOk2 = MakeButton(Panel1, tr("OK"), tr("Accept"), true,
                         QRect(324, 123, 72, 23));

  PanelBotom = new QFrame(PanelContainer);
  PanelBotom->setGeometry(1, 153, 402, 284);
  PanelBotom->hide();
  MemoLicense = new QPlainTextEdit(PanelBotom);
  MemoLicense->setGeometry(6, 6, 392, 272);
  MemoLicense->setReadOnly(true);
  MemoLicense->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  ButtonDecline = MakeButton(PanelContainer, tr("Decline"),
                             tr("Decline license"), false, QRect(8, 442, 72, 23));
  ButtonOk = MakeButton(PanelContainer, tr("OK"), tr("Accept"), true,
                        QRect(324, 442, 72, 23));

  connect(ButtonOk, &QPushButton::clicked, this, &TFormAboutBox::ButtonOkClick);
  connect(ButtonOk2, &QPushButton::clicked, this, &TFormAboutBox::ButtonOkClick);
  connect(ButtonDecline, &QPushButton::clicked, this, &TFormAboutBox::ButtonDeclineClick);

  TimerFader = new QTimer(this);
  TimerFader->setInterval(33);
  connect(TimerFader, &QTimer::timeout, this, &TFormAboutBox::TimerFaderTimer);
  TimerFader->start();

  // A logo that cannot be shown leaves the picture empty.
  ImageLogo->setPixmap(FOwner.Logo400x150);
  // 152 for the card plus 2 for the container's frame, so 154 pixels high.
  SetClientHeight(PanelAbout->height() + 2);
  ButtonOk->hide();
  ButtonDecline->hide();
}

std::array<QLabel *, 6> TFormAboutBox::LinkLabels() const {
  return {LabelCopyright,   LabelHomePage,    LabelEmail,
          LabelAdditional1, LabelAdditional2, LabelAdditional3};
}

void TFormAboutBox::SetClientHeight(int height) {
  setFixedSize(CClientWidth, height);
  PanelContainer->setGeometry(0, 0, CClientWidth, height);
}

void TFormAboutBox::LogoMode() {
  ButtonOk->hide();
  ButtonDecline->hide();
  ButtonOk2->hide();
  PanelBotom->hide();
  SetClientHeight(PanelAbout->height() + 2);
  TimerFader->start();
  // Resetting the tick count starts the labels' staggered fade again from the first label.
  fxCounter = 0;
}

void TFormAboutBox::AboutMode() {
  // A licence made only of empty lines counts as none.
  const bool hasLicense = std::any_of(FOwner.LicenseText.cbegin(), FOwner.LicenseText.cend(),
                                      [](const QString &line) { return !line.isEmpty(); });
  if (hasLicense) {
    ButtonOk->show();
    ButtonDecline->show();
    PanelBotom->show();
    SetClientHeight(CLicenseHeight);
    ButtonOk2->hide();
    TimerFader->start();
    fxCounter = 0;
  } else {
    LogoMode();
    ButtonOk->show();
    ButtonOk2->show();
  }
}

void TFormAboutBox::setVisible(bool visible) {
  // Only a hidden-to-visible change fills the card, and it does so before the base shows it, so
  // the first paint already has the texts and the position; show() and exec() both pass through
  // here.
  if (visible && !isVisible())
    FormShow();
  QDialog::setVisible(visible);
}

void TFormAboutBox::FormShow() {
  setWindowOpacity(1.0);

  if (FOwner.DisplayProgramName) {
    // Without a program name, the executable's file description is used.
    const QString name =
        FOwner.ProgramName.isEmpty() ? ReadFileDescriptionText() : FOwner.ProgramName;
    LabelProgramName->setText(name);
    LabelProgramName->setFont(FOwner.FontProgramName);
    SetTextColor(LabelProgramName, FOwner.FontProgramNameColor);
    LabelProgramNameShadow->setText(name);
    LabelProgramNameShadow->setFont(FOwner.FontProgramName);
    SetTextColor(LabelProgramNameShadow, Qt::black);
    LabelProgramNameShadow->show();
    LabelProgramName->show();
  } else {
    LabelProgramNameShadow->hide();
    LabelProgramName->hide();
  }

  // The top three lines end at x = 396, the right edge of the OK button on the card (324 + 72).
  PlaceRightAligned(LabelCopyright, FOwner.Copyright, 396, 2);
  PlaceRightAligned(LabelHomePage, FOwner.HomePage, 396, 15);
  PlaceRightAligned(LabelEmail, FOwner.Email, 396, 28);
  PlaceLeftAligned(LabelAdditional1, FOwner.AdditionalLine1, 6, 106);
  PlaceLeftAligned(LabelAdditional2, FOwner.AdditionalLine2, 6, 120);
  PlaceLeftAligned(LabelAdditional3, FOwner.AdditionalLine3, 6, 134);
  MemoLicense->setPlainText(FOwner.LicenseText.join(QLatin1Char('\n')));

  const QString *urls[] = {&FOwner.AdditionalURL1, &FOwner.AdditionalURL2, &FOwner.AdditionalURL3};
  QLabel *additional[] = {LabelAdditional1, LabelAdditional2, LabelAdditional3};
  // LinkTarget returns these URLs, so a line without one also gets no link behaviour in the event
  // filter.
  for (int i = 0; i < 3; ++i) {
    if (urls[i]->isEmpty())
      additional[i]->unsetCursor();
    else
      additional[i]->setCursor(Qt::PointingHandCursor);
  }

  PlaceRightAligned(LabelVersion, FOwner.VersionString, 389, 84);
  // This runs after the mode was chosen, so it decides the Decline button's visibility over what
  // LogoMode and AboutMode set.
  ButtonDecline->setVisible(FOwner.DisplayDeclineButton);

  for (QLabel *label : LinkLabels())
    SetTextColor(label, FOwner.FontLinksColor);
  SetTextColor(LabelVersion, FOwner.FontVersionColor);
  // No label is hovered when a show starts.
  FHotLabel = nullptr;

  // Always the primary screen, whichever screen the pointer is on.
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // The whole screen's geometry is used, not its available area.
    PlaceTopLevel(this, QPoint(area.x() + (area.width() - width()) / 2,
                               area.y() + (area.height() - height()) / 2));
  }
}

QString TFormAboutBox::LinkTarget(QLabel *label) const {
  if (label == LabelHomePage)
    return FOwner.HomePage;
  if (label == LabelEmail)
    return QStringLiteral("mailto:") + FOwner.Email + QStringLiteral("?subject=") +
           ReadFileDescriptionText() + QLatin1Char(' ') + ReadFileVersionText() +
           QStringLiteral("&body=");
  if (label == LabelAdditional1)
    return FOwner.AdditionalURL1;
  if (label == LabelAdditional2)
    return FOwner.AdditionalURL2;
  if (label == LabelAdditional3)
    return FOwner.AdditionalURL3;
  return QString();
}

bool TFormAboutBox::eventFilter(QObject *watched, QEvent *event) {
  auto *label = qobject_cast<QLabel *>(watched);
  if (!label)
    return QDialog::eventFilter(watched, event);
  const QString target = LinkTarget(label);
  if (target.isEmpty())
    return QDialog::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::Enter:
    // The hovered label is remembered so that the timer leaves its hot colour alone.
    FHotLabel = label;
    SetTextColor(label, FOwner.FontLinksColorHot);
    break;
  case QEvent::Leave:
    FHotLabel = nullptr;
    SetTextColor(label, FOwner.FontLinksColor);
    break;
  case QEvent::MouseButtonRelease: {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // Only a release inside the label counts, so pressing and then dragging off the label opens
    // nothing.
    if (mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint()))
      LinkClick(target);
    break;
  }
  default:
    break;
  }
  // Events are always passed on; the filter only watches them.
  return QDialog::eventFilter(watched, event);
}

void TFormAboutBox::LinkClick(const QString &url) {
  bool allow = true;
  // The handler can clear allow to stop the link from opening.
  if (FOwner.OnOpenURL)
    FOwner.OnOpenURL(this, url, allow);
  if (allow)
    FOwner.ShellOpener().Open(url);
}

void TFormAboutBox::ButtonOkClick() {
  done(mrOK);
}

void TFormAboutBox::ButtonDeclineClick() {
  // The result is set before the handler runs, so result() already gives mrNo inside OnDecline.
  setResult(mrNo);
  if (FOwner.OnDecline)
    FOwner.OnDecline(this);
  done(mrNo);
}

void TFormAboutBox::reject() {
  // Escape or a window-manager close: closing is never refused.
  done(mrCancel);
}

void TFormAboutBox::done(int result) {
  // OK, Decline and Cancel all end here, so the timer stops and the link colours are reset before
  // the dialog hides.
  FormClose();
  QDialog::done(result);
}

void TFormAboutBox::FormClose() {
  TimerFader->stop();
  for (QLabel *label : LinkLabels())
    SetTextColor(label, FOwner.FontLinksColor);
  FHotLabel = nullptr;
  update();
}

void TFormAboutBox::TimerFaderTimer() {
  ++fxCounter;
  // Labels whose colour lies below the link colour step towards it, one
  // after another.
  static constexpr quint32 CStartTick[6] = {1, 3, 6, 9, 12, 15};
  const quint32 target = ColorValue(FOwner.FontLinksColor);
  const auto labels = LinkLabels();
  for (size_t i = 0; i < labels.size(); ++i) {
    QLabel *label = labels[i];
    if (fxCounter < CStartTick[i] || label == FHotLabel)
      continue;
    const QColor color = label->palette().color(QPalette::WindowText);
    // The numeric comparison decides whether to step. The hovered label has already been skipped
    // above.
    if (ColorValue(color) < target)
      SetTextColor(label, Brighter(color));
  }
}
