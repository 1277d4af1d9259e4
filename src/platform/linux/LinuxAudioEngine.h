#pragma once

#include "alerts/AudioEngine.h"

#include <map>
#include <memory>
#include <vector>

class TAudioPlayback;

// The audio engine on PortAudio (output devices) and libsndfile (decoding:
// WAV, FLAC, Ogg Vorbis, Opus, MP3). Device number n is PortAudio's n-th
// output-capable device; the device list is read once, when the engine is made.
// Opening a device checks that it takes sound; each file stream then has its
// own output stream on that device.
class TLinuxAudioEngine : public TAudioEngine {
public:
  TLinuxAudioEngine();
  ~TLinuxAudioEngine() override;
  TLinuxAudioEngine(const TLinuxAudioEngine &) = delete;
  TLinuxAudioEngine &operator=(const TLinuxAudioEngine &) = delete;

  std::optional<QString> DeviceName(int number) override;
  bool Init(int number, bool *alreadyOpen = nullptr) override;
  int CurrentDevice() const override { return FDevice; }
  void Free() override;
  TStream CreateFileStream(const QString &fileName) override;
  bool SetLooping(TStream stream) override;
  bool Play(TStream stream) override;
  void FreeStream(TStream stream) override;

  // Whether some stream is still sounding.
  bool IsSounding();

private:
  // Releases the streams that ended by themselves.
  void ReapEnded();
  TAudioPlayback *Find(TStream stream);

  bool FInitialized = false;
  std::vector<int> FOutputs; // PortAudio device index of each device number
  int FDevice = -1;
  std::map<TStream, std::unique_ptr<TAudioPlayback>> FStreams;
  TStream FNextStream = 1;
};
