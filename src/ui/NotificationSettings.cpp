/*
 * Builds the notification item dialog at fixed 96-DPI places, then FormCreate scales it and fixes
 * the spacing the font needs. On the first show, FormShow copies NotifyItemData into the fields.
 * Only Save writes them back, through SaveNotificationItem, and then accepts; Cancel rejects with
 * the record untouched. Label9 behaves as a link through the event filter and opens FormEMail.
 */
#include "ui/NotificationSettings.h"

#include "core/Error.h"
#include "ui/DPIFunctions.h"
#include "ui/DialogFonts.h"
#include "ui/Prompts.h"
#include "ui/ScaleFunctions.h"
#include "ui/SendEMail.h"
#include "ui/TextRoom.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

// Returns false, so FormCreate's branch that hides the program row never runs.
bool IsWindowsSMode() {
  return false;
}

// The formats the audio engine decodes.
QString AudioFileFilter() {
  return TFormNotificationSettings::tr("Supported audio files (*.mp3 *.wav *.ogg *.flac *.opus)");
}
// Programs and scripts on Linux carry no common extension (a program is marked
// by its execute permission), so every file is offered, with the usual script
// extensions as a narrower choice.
QString ExecuteFileFilter() {
  // In Qt's filter syntax, ";;" separates the two choices, and the first one is listed first.
  return TFormNotificationSettings::tr("Programs and scripts (*);;Scripts (*.sh *.bash *.py *.pl)");
}

namespace {

// Made when a dialog is, so that they come in the user's language.
QString AudioHint() {
  return TFormNotificationSettings::tr(
      "Select an audio file else the default sound will be played...");
}
QString ExecuteHint() {
  return TFormNotificationSettings::tr("Specify a program or script, with arguments if needed...");
}

// The design font may be wider than the one the places were drawn for: a
// control that follows a caption on its line starts after it, and a field
// keeps its right edge.
void StartAfter(QWidget *caption, QWidget *follower, int gap, bool keepRight) {
  // Example: Label11 sits at x 32, and EditExecute spans 167 to 525. If the caption needs 140 with
  // a gap of 4, then left is 176, the field moves there, and with keepRight it narrows to 525 -
  // 176 + 1 = 350. If left is at most 167, nothing moves.
  const int needs = caption->sizeHint().width();
  if (caption->width() > needs)
    caption->resize(needs, caption->height());
  const int left = caption->x() + needs + gap;
  if (follower->x() >= left)
    return;
  const int right = follower->geometry().right();
  follower->move(left, follower->y());
  if (keepRight)
    follower->resize(right - left + 1, follower->height());
}

// The box is sized to its text, then given a height of 17 so the rows keep their design pitch.
QCheckBox *MakeCheck(QWidget *parent, const QString &text, int x, int y) {
  auto *check = new QCheckBox(text, parent);
  UseDesignFont(check, false);
  check->move(x, y);
  check->adjustSize();
  check->resize(check->width(), 17);
  return check;
}

QPushButton *MakeButton(QWidget *parent, const QString &text, int x, int y, int width, int height) {
  auto *button = new QPushButton(text, parent);
  button->setGeometry(x, y, width, height);
  // Without autoDefault, focusing another button does not make it the default, so Enter keeps
  // triggering Save, the one button set as default.
  button->setAutoDefault(false);
  return button;
}

// The starting folder of a chooser: the file the box names, when it exists.
QString InitialFile(const QString &text) {
  // A command line with arguments, or an empty box, is not an existing file and gives an empty
  // start.
  return QFileInfo(text).isFile() ? text : QString();
}

} // namespace

// With CustomizeWindowHint, only the listed hints show: a title, a system menu and a close button,
// with no minimize or maximize.
TFormNotificationSettings::TFormNotificationSettings(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(tr("Notification settings"));
  UseDesignFont(this, true);

  GroupBox1 = new QGroupBox(tr(" E-mail notification options: "), this);
  GroupBox1->setGeometry(8, 4, 570, 132);
  Label5 = MakeLabel(GroupBox1, tr("Item &name:"), 16, 28);
  EditName = MakeEdit(GroupBox1, QString(), 105, 25, 442);
  Label2 = MakeLabel(GroupBox1, tr("Sen&der is:"), 16, 55);
  EditSender = MakeEdit(GroupBox1, QString(), 105, 52, 442);
  Label1 = MakeLabel(GroupBox1, tr("Su&bject contains:"), 16, 82);
  EditSubject = MakeEdit(GroupBox1, QString(), 105, 79, 442);
  Label3 = MakeLabel(GroupBox1,
                     tr("Leave field empty for all, partial string is OK, string "
                        "check is case insensitive."),
                     32, 107);

  GroupBox4 = new QGroupBox(tr(" When the e-mail is detected: "), this);
  GroupBox4->setGeometry(8, 142, 570, 198);
  CheckBoxPlaySound = MakeCheck(GroupBox4, tr("&Play a notification sound"), 16, 24);
  Label4 = MakeLabel(GroupBox4, tr("&Audio file name:"), 32, 50);
  EditNotificationAudioFileName = MakeEdit(GroupBox4, AudioHint(), 115, 47, 411);
  Button2 = MakeButton(GroupBox4, QStringLiteral("..."), 532, 46, 25, 25);
  CheckBoxLoopAudio = MakeCheck(GroupBox4, tr("&Loop audio"), 32, 69);
  CheckBoxPopUpBalloon = MakeCheck(GroupBox4, tr("Pop-up a ba&lloon"), 16, 92);
  // Checked for a dialog without a record. FormShow replaces this with the record's value.
  CheckBoxPopUpBalloon->setChecked(true);
  CheckBoxSendEMail = MakeCheck(GroupBox4, tr("&Forward the e-mail"), 16, 115);
  Label9 = MakeLabel(GroupBox4, tr("settings..."), 130, 117);
  QFont linkFont = Label9->font();
  linkFont.setUnderline(true);
  Label9->setFont(linkFont);
  Label9->setStyleSheet(QStringLiteral("color: blue"));
  Label9->setCursor(Qt::PointingHandCursor);
  // The filter turns a left-button release, and Space or Enter while the label has focus, into
  // Label9Click.
  Label9->installEventFilter(this);
  // The link is reached with Tab too and opened with Space or Enter.
  Label9->setFocusPolicy(Qt::StrongFocus);
  Label9->setAccessibleName(tr("Forwarding settings"));
  CheckBoxExecute = MakeCheck(GroupBox4, tr("&Run/execute a program/script"), 16, 138);
  Label11 = MakeLabel(GroupBox4, tr("File name or &command line:"), 32, 164);
  EditExecute = MakeEdit(GroupBox4, ExecuteHint(), 167, 161, 359);
  Button8 = MakeButton(GroupBox4, QStringLiteral("..."), 532, 159, 25, 25);

  Button1 = MakeButton(this, tr("&Save"), 423, 346, 75, 25);
  Button3 = MakeButton(this, tr("Cancel"), 504, 346, 75, 25);
  // The second group box ends at 142 + 198 = 340, and Save and Cancel span y 346 to 371, within
  // the fixed 379.
  setFixedSize(587, 379);
  Button1->setDefault(true);
  SetBuddy(Label5, EditName);
  SetBuddy(Label2, EditSender);
  SetBuddy(Label1, EditSubject);
  SetBuddy(Label4, EditNotificationAudioFileName);
  SetBuddy(Label11, EditExecute);
  Button2->setAccessibleName(tr("Choose the audio file"));
  Button8->setAccessibleName(tr("Choose the program or script"));
  EditSubject->setAccessibleDescription(Label3->text());
  EditSender->setAccessibleDescription(Label3->text());

  connect(Button1, &QPushButton::clicked, this, &TFormNotificationSettings::Button1Click);
  // Cancel skips SaveNotificationItem, so the record keeps its values.
  connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button2, &QPushButton::clicked, this, &TFormNotificationSettings::Button2Click);
  connect(Button8, &QPushButton::clicked, this, &TFormNotificationSettings::Button8Click);

  // Runs after every control exists, because it moves, hides and scales them.
  FormCreate();
}

void TFormNotificationSettings::FormCreate() {
  if (IsWindowsSMode()) {
    CheckBoxExecute->hide();
    Label11->hide();
    EditExecute->hide();
    Button8->hide();
    // Design values, since scaling comes later. Here shorter = 198 - 144 = 54, so the buttons rise
    // 54 and the dialog goes from 379 to 325.
    const int shorter = GroupBox4->height() - 144;
    GroupBox4->resize(GroupBox4->width(), 144);
    Button1->move(Button1->x(), Button1->y() - shorter);
    Button3->move(Button3->x(), Button3->y() - shorter);
    setFixedSize(width(), height() - shorter);
  }
  // If scaling fails, the report is shown and the return skips the spacing fixes and the sound
  // default. The dialog still opens at its design size.
  try {
    ScaleForm(this, DisplayScale);
  } catch (const TError &error) {
    // The handler ends here; the dialog is still created.
    ShowErrorReport(error.Message());
    return;
  }
  // A gap of 4 pixels at 96 DPI scales with the display; at 144 DPI it is 6.
  const int gap = 4 * DisplayScale / 96;
  StartAfter(CheckBoxSendEMail, Label9, gap, false);
  StartAfter(Label11, EditExecute, gap, true);
  MakeRoomForTexts(this);
  // FormShow sets it from the record; this is the state without one.
  CheckBoxPlaySound->setChecked(!IsWindows10OrLater());
}

// Runs on every show. AlreadyFilled in FormShow keeps it to a single fill.
void TFormNotificationSettings::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FormShow();
}

void TFormNotificationSettings::FormShow() {
  // The flag is set before the null check, so a dialog first shown without a record is never
  // filled on a later show.
  if (AlreadyFilled)
    return;
  AlreadyFilled = true;
  if (!NotifyItemData)
    return;
  const TNotifyItemData &item = *NotifyItemData;
  // An empty string leaves the field's current contents in place.
  if (!item.ItemName.isEmpty())
    EditName->setText(item.ItemName);
  if (!item.Subject.isEmpty())
    EditSubject->setText(item.Subject);
  if (!item.Sender.isEmpty())
    EditSender->setText(item.Sender);
  CheckBoxPlaySound->setChecked(item.PlaySound);
  if (!item.AudioFileName.isEmpty())
    EditNotificationAudioFileName->setText(item.AudioFileName);
  CheckBoxLoopAudio->setChecked(item.AudioLoop);
  CheckBoxPopUpBalloon->setChecked(item.PopUpBalloon);
  CheckBoxSendEMail->setChecked(item.SendEMail);
  CheckBoxExecute->setChecked(item.RunCommand); // also when the row is hidden
  if (!item.RunCommandString.isEmpty())
    EditExecute->setText(item.RunCommandString);
}

void TFormNotificationSettings::SaveNotificationItem() {
  // Without a record, Save only closes the dialog as accepted.
  if (!NotifyItemData)
    return;
  TNotifyItemData &item = *NotifyItemData;
  item.ItemName = EditName->text();
  item.Subject = EditSubject->text();
  item.Sender = EditSender->text();
  item.PlaySound = CheckBoxPlaySound->isChecked();
  // Every text is stored as the box holds it, including empty boxes.
  item.AudioFileName = EditNotificationAudioFileName->text();
  item.AudioLoop = CheckBoxLoopAudio->isChecked();
  item.PopUpBalloon = CheckBoxPopUpBalloon->isChecked();
  item.SendEMail = CheckBoxSendEMail->isChecked();
  item.RunCommand = CheckBoxExecute->isChecked();
  item.RunCommandString = EditExecute->text();
}

// Writing comes before accept, so the owner's exec sees Accepted only after the record holds the
// fields.
void TFormNotificationSettings::Button1Click() {
  SaveNotificationItem();
  accept();
}

// The box changes only when the chooser yields a file name; otherwise it keeps what it had.
void TFormNotificationSettings::Button2Click() {
  const QString current = EditNotificationAudioFileName->text();
  if (const auto chosen =
          Prompts().OpenFileName(this, tr("Open"), AudioFileFilter(), InitialFile(current)))
    EditNotificationAudioFileName->setText(*chosen);
}

void TFormNotificationSettings::Button8Click() {
  const QString current = EditExecute->text();
  if (const auto chosen =
          Prompts().OpenFileName(this, tr("Open"), ExecuteFileFilter(), InitialFile(current)))
    EditExecute->setText(*chosen);
}

// Without FormEMail, the link does nothing.
void TFormNotificationSettings::Label9Click() {
  if (FormEMail)
    FormEMail->exec();
}

// Handled events return true, so the label does not process them again. Every other event goes to
// QDialog's filter.
bool TFormNotificationSettings::eventFilter(QObject *watched, QEvent *event) {
  if (watched == Label9 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    Label9Click();
    return true;
  }
  if (watched == Label9 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
      Label9Click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
