#pragma once

#include "alerts/AudioEngine.h"

#include <QString>
#include <QStringList>

// The program's one notification sound over an audio engine. The main window
// keeps the device list and passes its selected position (-1 = none).
class TSoundLogic {
public:
  TSoundLogic(TAudioEngine &engine, const QString &programFolder);

  // The device names in the engine's order (position = device number).
  QStringList ListAudioDevices();
  // Ends the previous sound, opens the device afresh and plays the file, or
  // the default "Notification.wav" when it names no existing file.
  void PlaySound(int selectedDevice, const QString &audioFileName, bool loopAudio);
  // A device was picked in the list: release the output, open it at once.
  void DeviceSelected(int selectedDevice);
  // The default device's position, or -1 when none could be opened.
  int PickDefaultDevice();
  // Ends the sound and releases the output device.
  void StopSound();
  // A sound was started and not stopped since. (A sound that is not looped
  // ends by itself; stopping it then does no harm.)
  bool SoundStarted() const { return FChannel != 0; }
  // The file PlaySound would play for audioFileName.
  QString SoundFileFor(const QString &audioFileName) const;
  // The default sound: "Notification.wav" beside the program, else in the
  // installed data folder.
  QString DefaultSoundFile() const;

private:
  TAudioEngine &FEngine;
  QString FProgramFolder;
  TAudioEngine::TStream FChannel = 0;
};
