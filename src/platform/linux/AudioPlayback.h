#pragma once

#include "core/OwnedThread.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <portaudio.h>
#include <sndfile.h>
#include <thread>

// One sound and its own PortAudio output stream, made on the audio engine's
// worker thread. The file is decoded into one
// buffer allocated up front: the first seconds at once, the rest of a longer
// sound on a decoder thread while it already plays. The audio callback
// only copies from the decoded part of that buffer: no file I/O, no
// allocation, no lock, nothing outside this object.
class TAudioPlayback {
public:
  // Opens fileName with libsndfile and an output stream for it on the
  // PortAudio device; nullptr when the file cannot be decoded, the device
  // refuses every format tried or cancel was set meanwhile. Runs without
  // paLock and takes it for its PortAudio calls; every other method, and the
  // destructor, is called with paLock held.
  static std::unique_ptr<TAudioPlayback> Open(const QString &fileName, int paDevice,
                                              std::mutex &paLock, const std::atomic<bool> &cancel);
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
  static constexpr int MaxSeconds = 300;
  // Decoded before the sound starts.
  static constexpr int HeadStartSeconds = 10;

private:
  struct TCloseStream {
    void operator()(PaStream *stream) const { Pa_CloseStream(stream); }
  };
  struct TCloseFile {
    void operator()(SNDFILE *file) const { sf_close(file); }
  };

  explicit TAudioPlayback(std::mutex &paLock) : FPaLock(paLock) {}
  bool Prepare(const QString &fileName, int paDevice, const std::atomic<bool> &cancel);
  bool OpenStream(int paDevice, double rate);
  // Decodes up to maxFrames more frames into the buffer; the frames read.
  long long DecodeBlock(long long maxFrames);
  void DecodeRest();
  // The device refused the file's format: decode it whole now, in the
  // device's own rate and at most two channels.
  bool OpenConverted(int paDevice, const std::atomic<bool> &cancel);
  static int Callback(const void *input, void *output, unsigned long frameCount,
                      const PaStreamCallbackTimeInfo *timeInfo, PaStreamCallbackFlags statusFlags,
                      void *userData);

  std::mutex &FPaLock;
  std::unique_ptr<SNDFILE, TCloseFile> FFile; // the decoder thread's once it runs
  SF_INFO FInfo{};
  std::unique_ptr<short[]> FSamples; // interleaved 16-bit frames, never reallocated
  std::unique_ptr<short[]> FBlock;   // the decoder's file-channel block when channels differ
  long long FCapacity = 0;           // frames
  int FChannels = 0;                 // of the output
  std::atomic<long long> FDecoded{0};
  std::atomic<bool> FComplete{false}; // FDecoded is final
  std::atomic<bool> FCancel{false};
  TOwnedThread FDecoder{"vandrel-decode"};

  long long FPosition = 0; // only the callback touches it while the stream runs
  std::atomic<bool> FLoop{false};
  std::atomic<bool> FEnded{false};
  std::unique_ptr<PaStream, TCloseStream> FStream;
};
