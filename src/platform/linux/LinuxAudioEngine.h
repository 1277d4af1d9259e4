#pragma once

#include "alerts/AudioEngine.h"
#include "core/OwnedThread.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TAudioPlayback;

// The audio engine on PortAudio (output devices) and libsndfile (decoding:
// WAV, FLAC, Ogg Vorbis, Opus, MP3). Device number n is PortAudio's n-th
// output-capable device. PortAudio starts with the first call that needs a
// device, never with the engine object, so an idle program pays nothing for it.
// Opening a device checks that it takes sound; each file stream then has its
// own output stream on that device.
//
// The caller's thread only starts and stops: a file stream is opened, decoded
// and resampled on the engine's worker thread, and starts sounding there once
// its head start is decoded. Freeing a stream stops it at once, also while the
// worker is still decoding it.
class TLinuxAudioEngine : public TAudioEngine {
public:
  TLinuxAudioEngine() = default;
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

  // Whether some stream is sounding or about to: one still being decoded
  // counts once it was asked to play.
  bool IsSounding();
  // Whether PortAudio has been started.
  bool IsStarted() const { return FStarted; }

private:
  struct TSlot;
  // A stream for the worker to open.
  struct TJob {
    std::shared_ptr<TSlot> Slot;
    QString FileName;
    int PaDevice = -1;
  };

  // Starts PortAudio and reads the device list, once.
  void Start();
  // Releases the streams that ended by themselves or could not be opened.
  void ReapEnded();
  void Work();

  bool FStarted = false;
  bool FInitialized = false;
  std::vector<int> FOutputs; // PortAudio device index of each device number
  int FDevice = -1;
  TStream FNextStream = 1;

  // Guards the slots, the queue and every PortAudio call after the start.
  std::mutex FLock;
  std::condition_variable FWake;
  std::map<TStream, std::shared_ptr<TSlot>> FStreams;
  std::deque<TJob> FJobs;
  bool FStopping = false;
  TOwnedThread FWorker{"vandrel-audio"};
};
