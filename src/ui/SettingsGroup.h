#pragma once

#include <QGroupBox>

struct TProgramSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class TSoundLogic;

// The main window's " Settings: " group: the check interval, the logon
// entry, the audio device, the splash screen and which messages alert.
// Its controls keep their design names.
class TSettingsGroup : public QGroupBox {
  Q_OBJECT
public:
  explicit TSettingsGroup(QWidget *parent);

  // The check interval the fields show, in milliseconds.
  int CheckInterval() const;
  // Shows the stored values (the device name is kept until the devices are
  // listed) and writes the shown ones back.
  void ShowSettings(const TProgramSettings &settings);
  void StoreSettings(TProgramSettings &settings) const;
  // Lists the audio devices on first need, since listing them starts the
  // audio engine, and selects the saved one, else the default.
  void ListAudioDevices(TSoundLogic &sound);
  QString AudioDeviceName() const;

signals:
  // Either interval field changed.
  void IntervalChanged();

private:
  // The window wires the controls to its commands; others find them by name.
  friend class TFormMain;
  QLabel *Label1 = nullptr;
  QLabel *Label2 = nullptr;
  QLabel *Label3 = nullptr;
  QLabel *Label4 = nullptr;
  QSpinBox *SpinEditScanTimerMins = nullptr;
  QSpinBox *SpinEditScanTimerSecs = nullptr;
  QCheckBox *CheckBoxRunWithWindows = nullptr;
  QComboBox *ComboBoxAudioDevice = nullptr;
  QCheckBox *CheckBoxNoSplash = nullptr;
  QCheckBox *CheckBoxAlertOnlyNew = nullptr;

  bool FAudioDevicesListed = false;
  QString FAudioDeviceName; // the saved choice until the devices are listed
};
