#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <portaudio.h>
#include <vector>

// One sound decoded whole into memory and its own PortAudio output stream. The
// audio callback only copies from the decoded samples: no file I/O, no
// allocation, no lock, nothing outside this object.
class TAudioPlayback {
public:
  // Decodes fileName with libsndfile and opens an output stream for it on the
  // PortAudio device; nullptr when the file cannot be decoded or the device
  // refuses every format tried.
  static std::unique_ptr<TAudioPlayback> Open(const QString &fileName, int paDevice);
  ~TAudioPlayback();
  TAudioPlayback(const TAudioPlayback &) = delete;
  TAudioPlayback &operator=(const TAudioPlayback &) = delete;

  // From now on the end wraps to the start inside the callback, without a gap.
  void SetLooping() { FLoop.store(true); }
  // Starts from the beginning, also when already playing.
  bool Start();
  // Still producing or draining sound.
  bool IsActive() const;
  // Reached its end by itself and has gone quiet: it can be released.
  bool HasEnded() const;

  // Sounds longer than this are cut, so a long file cannot take the memory.
  static constexpr int MaxSeconds = 600;

private:
  TAudioPlayback() = default;
  bool OpenStream(int paDevice, double rate);
  static int Callback(const void *input, void *output, unsigned long frameCount,
                      const PaStreamCallbackTimeInfo *timeInfo, PaStreamCallbackFlags statusFlags,
                      void *userData);
  struct TCloseStream {
    void operator()(PaStream *stream) const { Pa_CloseStream(stream); }
  };

  std::vector<short> FSamples; // interleaved 16-bit frames
  int FChannels = 0;
  long long FFrames = 0;
  long long FPosition = 0; // only the callback touches it while the stream runs
  std::atomic<bool> FLoop{false};
  std::atomic<bool> FEnded{false};
  std::unique_ptr<PaStream, TCloseStream> FStream;
};
