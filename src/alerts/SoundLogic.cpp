/*
 * Plays at most one stream through the audio engine. Each play frees the previous stream and
 * device, opens the chosen device or the default one, and starts a stream of the resolved file.
 * FChannel holds that stream, with 0 meaning none.
 */
#include "alerts/SoundLogic.h"

#include "core/InstallPaths.h"

#include <QDir>
#include <QFileInfo>

TSoundLogic::TSoundLogic(TAudioEngine &engine, const QString &programFolder)
    : FEngine(engine), FProgramFolder(programFolder) {}

QStringList TSoundLogic::ListAudioDevices() {
  QStringList names;
  try {
    // Device numbers are asked in turn until the engine reports none.
    for (int number = 0;; ++number) {
      const std::optional<QString> name = FEngine.DeviceName(number);
      if (!name)
        break;
      names.append(*name);
    }
  } catch (...) {
    // A failing device query only shortens the list; the sound is never worth an error box.
  }
  return names;
}

void TSoundLogic::PlaySound(int selectedDevice, const QString &audioFileName, bool loopAudio) {
  // Freeing first keeps two sounds from overlapping and lets the device be reopened afresh.
  FEngine.FreeStream(FChannel);
  FEngine.Free();
  bool alreadyOpen = false;
  // Falls back to the default device only when the selected one failed and no device was open
  // already.
  if (!FEngine.Init(selectedDevice, &alreadyOpen) && !alreadyOpen)
    FEngine.Init(-1);
  FChannel = FEngine.CreateFileStream(SoundFileFor(audioFileName));
  if (FChannel == 0)
    return; // nothing could be decoded: silence, never a message
  if (loopAudio)
    FEngine.SetLooping(FChannel);
  FEngine.Play(FChannel);
}

void TSoundLogic::DeviceSelected(int selectedDevice) {
  FEngine.Free();
  if (!FEngine.Init(selectedDevice))
    FEngine.Init(-1);
}

int TSoundLogic::PickDefaultDevice() {
  bool alreadyOpen = false;
  // The default device is opened only to learn its number, then released again.
  const bool opened = FEngine.Init(-1, &alreadyOpen);
  const int device = opened || alreadyOpen ? FEngine.CurrentDevice() : -1;
  FEngine.Free();
  return device;
}

void TSoundLogic::StopSound() {
  FEngine.FreeStream(FChannel);
  FChannel = 0;
  FEngine.Free();
}

QString TSoundLogic::SoundFileFor(const QString &audioFileName) const {
  if (!audioFileName.isEmpty() && QFileInfo(audioFileName).isFile())
    return audioFileName;
  return DefaultSoundFile();
}

QString TSoundLogic::DefaultSoundFile() const {
  return ::DefaultSoundFile(FProgramFolder);
}
