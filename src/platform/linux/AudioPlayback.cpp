#include "platform/linux/AudioPlayback.h"

#include "platform/linux/AudioConvert.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

const long long BlockFrames = 16384;

} // namespace

std::unique_ptr<TAudioPlayback> TAudioPlayback::Open(const QString &fileName, int paDevice,
                                                     std::mutex &paLock,
                                                     const std::atomic<bool> &cancel) {
  std::unique_ptr<TAudioPlayback> playback(new TAudioPlayback(paLock));
  if (playback->Prepare(fileName, paDevice, cancel) && !cancel.load())
    return playback;
  // A stream it may have opened is closed under the lock, like every PortAudio call.
  std::lock_guard lock(paLock);
  playback.reset();
  return nullptr;
}

bool TAudioPlayback::Prepare(const QString &fileName, int paDevice,
                             const std::atomic<bool> &cancel) {
  const PaDeviceInfo *device = Pa_GetDeviceInfo(paDevice);
  if (!device || device->maxOutputChannels < 1)
    return false;
  SF_INFO &info = FInfo;
  FFile.reset(sf_open(QFile::encodeName(fileName).constData(), SFM_READ, &info));
  if (!FFile || info.channels < 1 || info.samplerate < 1)
    return false;
  // Floating-point sources are scaled to the full 16-bit range, not clipped at +-1.
  sf_command(FFile.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);

  try {
    // The length is exact for most formats and an estimate for some (MP3):
    // room for a little more, never more than the cap.
    const long long maxFrames = static_cast<long long>(info.samplerate) * MaxSeconds;
    const long long expected = info.frames > 0 ? info.frames + info.frames / 8 + BlockFrames : 0;
    FCapacity = expected > 0 ? std::min(expected, maxFrames) : maxFrames;
    FChannels = std::min(info.channels, device->maxOutputChannels);
    // Not value-initialised: pages the sound does not fill are never touched.
    FSamples.reset(new short[FCapacity * FChannels]);
    if (FChannels != info.channels)
      FBlock.reset(new short[BlockFrames * info.channels]);

    // The file's own format first, so its samples reach the device unchanged.
    if (OpenStream(paDevice, info.samplerate)) {
      // A head start that no decoder falls behind on a real device; a short
      // sound is complete here and needs no thread.
      const long long headStart = static_cast<long long>(info.samplerate) * HeadStartSeconds;
      long long got = 0;
      while (!cancel.load() && FDecoded.load() < headStart && (got = DecodeBlock(BlockFrames)) > 0)
        FDecoded.store(FDecoded.load() + got);
      if (FDecoded.load() == 0 || cancel.load())
        return false;
      if (got <= 0) {
        FFile.reset();
        FComplete.store(true);
      } else {
        FDecoder.Start([this] { DecodeRest(); });
      }
      return true;
    }
    return OpenConverted(paDevice, cancel);
  } catch (const std::bad_alloc &) {
    // Too large to hold: the sound stays silent, as for a file that cannot be decoded.
  } catch (const std::system_error &) {
    // No decoder thread: the same.
  }
  return false;
}

TAudioPlayback::~TAudioPlayback() {
  FStream.reset();
  FCancel.store(true);
  FDecoder.Join();
}

bool TAudioPlayback::OpenStream(int paDevice, double rate) {
  PaStreamParameters output{};
  output.device = paDevice;
  output.channelCount = FChannels;
  output.sampleFormat = paInt16;
  output.suggestedLatency = Pa_GetDeviceInfo(paDevice)->defaultHighOutputLatency;
  PaStream *stream = nullptr;
  std::lock_guard lock(FPaLock);
  if (Pa_OpenStream(&stream, nullptr, &output, rate, paFramesPerBufferUnspecified, paNoFlag,
                    &TAudioPlayback::Callback, this) != paNoError)
    return false;
  FStream.reset(stream);
  return true;
}

long long TAudioPlayback::DecodeBlock(long long maxFrames) {
  const long long at = FDecoded.load();
  const long long frames = std::min(maxFrames, FCapacity - at);
  if (frames <= 0)
    return 0;
  short *target = FSamples.get() + at * FChannels;
  if (!FBlock)
    return sf_readf_short(FFile.get(), target, frames);
  const long long got = sf_readf_short(FFile.get(), FBlock.get(), std::min(frames, BlockFrames));
  if (got > 0)
    MapChannels(FBlock.get(), FInfo.channels, target, FChannels, got);
  return got;
}

void TAudioPlayback::DecodeRest() {
  while (!FCancel.load()) {
    const long long got = DecodeBlock(BlockFrames);
    if (got <= 0)
      break;
    FDecoded.store(FDecoded.load() + got, std::memory_order_release);
  }
  FFile.reset();
  FComplete.store(true, std::memory_order_release);
}

bool TAudioPlayback::OpenConverted(int paDevice, const std::atomic<bool> &cancel) {
  const PaDeviceInfo *device = Pa_GetDeviceInfo(paDevice);
  // Devices that take only their own rate often take only stereo as well.
  const int channels = std::min(device->maxOutputChannels, 2);
  std::vector<short> samples;
  std::vector<short> block(BlockFrames * FInfo.channels);
  const long long maxFrames = static_cast<long long>(FInfo.samplerate) * MaxSeconds;
  long long frames = 0;
  while (frames < maxFrames && !cancel.load()) {
    const long long got =
        sf_readf_short(FFile.get(), block.data(), std::min(BlockFrames, maxFrames - frames));
    if (got <= 0)
      break;
    samples.resize((frames + got) * channels);
    MapChannels(block.data(), FInfo.channels, samples.data() + frames * channels, channels, got);
    frames += got;
  }
  FFile.reset();
  if (cancel.load())
    return false;
  samples = Resample(samples, channels, FInfo.samplerate, device->defaultSampleRate);
  const long long converted = static_cast<long long>(samples.size()) / channels;
  if (converted == 0)
    return false;
  FChannels = channels;
  FCapacity = converted;
  FSamples.reset(new short[samples.size()]);
  std::copy(samples.begin(), samples.end(), FSamples.get());
  FDecoded.store(converted);
  FComplete.store(true);
  return OpenStream(paDevice, device->defaultSampleRate);
}

bool TAudioPlayback::Start() {
  if (Pa_IsStreamStopped(FStream.get()) != 1)
    Pa_AbortStream(FStream.get());
  // The callback thread is stopped, so the position is ours until the start.
  FPosition = 0;
  FEnded.store(false);
  return Pa_StartStream(FStream.get()) == paNoError;
}

bool TAudioPlayback::IsActive() const {
  return Pa_IsStreamActive(FStream.get()) == 1;
}

bool TAudioPlayback::HasEnded() const {
  return FEnded.load() && !IsActive();
}

int TAudioPlayback::Callback(const void *, void *output, unsigned long frameCount,
                             const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags,
                             void *userData) {
  auto *self = static_cast<TAudioPlayback *>(userData);
  auto *out = static_cast<short *>(output);
  const int channels = self->FChannels;
  // Completion first: once it is seen, the decoded count read after it is final.
  const bool complete = self->FComplete.load(std::memory_order_acquire);
  const long long decoded = self->FDecoded.load(std::memory_order_acquire);
  bool ended = false;
  unsigned long done = 0;
  while (done < frameCount) {
    if (self->FPosition >= decoded) {
      if (!complete)
        break; // the decoder is behind: silence now, the sound goes on where it was
      if (!self->FLoop.load(std::memory_order_relaxed)) {
        ended = true;
        break;
      }
      self->FPosition = 0; // the loop: the next sample is the first one, in this same buffer
    }
    const long long count = std::min<long long>(frameCount - done, decoded - self->FPosition);
    std::memcpy(out + done * channels, self->FSamples.get() + self->FPosition * channels,
                count * channels * sizeof(short));
    done += count;
    self->FPosition += count;
  }
  std::memset(out + done * channels, 0, (frameCount - done) * channels * sizeof(short));
  if (!ended)
    return paContinue;
  self->FEnded.store(true);
  return paComplete;
}
