/*
 * Builds the main window's settings group at fixed design positions and moves program settings in
 * and out of its controls. ShowSettings fills the interval fields and check boxes but only
 * remembers the audio device name; the device list is filled just once, by ListAudioDevices, and
 * until then AudioDeviceName returns the remembered name. StoreSettings therefore writes back the
 * saved device unchanged even if the list was never opened. The logon check box is created here
 * but neither read nor written by these methods.
 */
#include "ui/SettingsGroup.h"

#include "alerts/SoundLogic.h"
#include "core/ProgramSettings.h"
#include "ui/DialogFonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

namespace {

// Gives a control its object name so that code outside the group can find it with findChild, and
// applies the design font.
template <class T> T *Named(T *widget, const char *name) {
  widget->setObjectName(QString::fromLatin1(name));
  UseDesignFont(widget, false);
  return widget;
}

} // namespace

TSettingsGroup::TSettingsGroup(QWidget *parent) : QGroupBox(tr(" Settings: "), parent) {
  setObjectName(QStringLiteral("GroupBox5"));
  UseDesignFont(this, true);
  Label1 = Named(new QLabel(tr("E-mail check &interval:"), this), "Label1");
  Label1->move(16, 21);
  SpinEditScanTimerMins = Named(new QSpinBox(this), "SpinEditScanTimerMins");
  // The minutes range starts at 1, so CheckInterval is never below 60000 ms.
  SpinEditScanTimerMins->setRange(1, 60);
  SpinEditScanTimerMins->setValue(5);
  SpinEditScanTimerMins->setGeometry(128, 18, 50, 22);
  Label2 = Named(new QLabel(tr("minutes"), this), "Label2");
  Label2->move(184, 21);
  SpinEditScanTimerSecs = Named(new QSpinBox(this), "SpinEditScanTimerSecs");
  SpinEditScanTimerSecs->setRange(0, 59);
  SpinEditScanTimerSecs->setValue(0);
  SpinEditScanTimerSecs->setGeometry(227, 18, 50, 22);
  Label3 = Named(new QLabel(tr("seconds"), this), "Label3");
  Label3->move(283, 21);
  CheckBoxRunWithWindows =
      Named(new QCheckBox(tr("S&tart Vandrel automatically when I log in"), this),
            "CheckBoxRunWithWindows");
  CheckBoxRunWithWindows->setGeometry(16, 45, 321, 17);
  Label4 = Named(new QLabel(tr("A&udio device:"), this), "Label4");
  Label4->move(16, 71);
  ComboBoxAudioDevice = Named(new QComboBox(this), "ComboBoxAudioDevice");
  ComboBoxAudioDevice->setEditable(false);
  ComboBoxAudioDevice->setGeometry(87, 67, 242, 21);
  CheckBoxNoSplash =
      Named(new QCheckBox(tr("Don't show s&plash screen on startup"), this), "CheckBoxNoSplash");
  CheckBoxNoSplash->setGeometry(16, 93, 313, 17);
  CheckBoxAlertOnlyNew =
      Named(new QCheckBox(tr("Alert o&nly about new e-mails"), this), "CheckBoxAlertOnlyNew");
  CheckBoxAlertOnlyNew->setGeometry(16, 115, 313, 17);
  // Labels are sized after creation so that each is exactly as wide as its text.
  for (QLabel *label : {Label1, Label2, Label3, Label4})
    label->adjustSize();
  SetBuddy(Label1, SpinEditScanTimerMins);
  SetBuddy(Label4, ComboBoxAudioDevice);
  // The units after the fields name them for a screen reader.
  SpinEditScanTimerMins->setAccessibleName(tr("Check interval, minutes"));
  SpinEditScanTimerSecs->setAccessibleName(tr("Check interval, seconds"));
  // Both value signals feed the group's own IntervalChanged signal, so a listener gets one signal
  // for either field; the new value is dropped.
  connect(SpinEditScanTimerMins, &QSpinBox::valueChanged, this, &TSettingsGroup::IntervalChanged);
  connect(SpinEditScanTimerSecs, &QSpinBox::valueChanged, this, &TSettingsGroup::IntervalChanged);
}

int TSettingsGroup::CheckInterval() const {
  // Example: 5 minutes and 30 seconds give 5 × 60000 + 30 × 1000 = 330000 ms. The largest value,
  // 60 minutes and 59 seconds, gives 3659000 ms, well within int.
  return SpinEditScanTimerMins->value() * 60000 + SpinEditScanTimerSecs->value() * 1000;
}

void TSettingsGroup::ShowSettings(const TProgramSettings &settings) {
  // QSpinBox clamps out-of-range stored values into its range, and a changed value emits
  // IntervalChanged.
  SpinEditScanTimerMins->setValue(settings.ScanIntervalMinutes);
  SpinEditScanTimerSecs->setValue(settings.ScanIntervalSeconds);
  CheckBoxNoSplash->setChecked(settings.NoSplash);
  CheckBoxAlertOnlyNew->setChecked(settings.AlertOnlyNew);
  // The name is only remembered here; the combo box is filled later, on first need.
  FAudioDeviceName = settings.AudioDeviceName;
}

void TSettingsGroup::StoreSettings(TProgramSettings &settings) const {
  settings.ScanIntervalMinutes = SpinEditScanTimerMins->value();
  settings.ScanIntervalSeconds = SpinEditScanTimerSecs->value();
  settings.NoSplash = CheckBoxNoSplash->isChecked();
  settings.AlertOnlyNew = CheckBoxAlertOnlyNew->isChecked();
  // Before the devices are listed, this returns the remembered name rather than the empty list's
  // text.
  settings.AudioDeviceName = AudioDeviceName();
}

void TSettingsGroup::ListAudioDevices(TSoundLogic &sound) {
  // Only the first call lists devices; later calls keep the user's current selection.
  if (FAudioDevicesListed)
    return;
  FAudioDevicesListed = true;
  ComboBoxAudioDevice->clear();
  ComboBoxAudioDevice->addItems(sound.ListAudioDevices());
  int device = -1;
  // The saved name is matched without regard to case, and the first match wins.
  for (int i = 0; i < ComboBoxAudioDevice->count() && device < 0; ++i)
    if (ComboBoxAudioDevice->itemText(i).compare(FAudioDeviceName, Qt::CaseInsensitive) == 0)
      device = i;
  if (device < 0)
    device = ComboBoxAudioDevice->findText(QStringLiteral("System default device"),
                                           Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (device < 0)
    device = sound.PickDefaultDevice();
  ComboBoxAudioDevice->setCurrentIndex(device);
}

QString TSettingsGroup::AudioDeviceName() const {
  return FAudioDevicesListed ? ComboBoxAudioDevice->currentText() : FAudioDeviceName;
}
