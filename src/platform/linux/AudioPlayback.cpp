#include "platform/linux/AudioPlayback.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <new>
#include <sndfile.h>

namespace {

struct TCloseSndFile {
  void operator()(SNDFILE *file) const { sf_close(file); }
};

// Mixes interleaved frames to another channel count: down to mono by averaging,
// up from mono by copying, otherwise the first channels are kept.
std::vector<short> MapChannels(const std::vector<short> &in, int from, int to) {
  const size_t frames = in.size() / from;
  std::vector<short> out(frames * to);
  for (size_t f = 0; f < frames; ++f) {
    const short *src = &in[f * from];
    short *dst = &out[f * to];
    if (to == 1) {
      int sum = 0;
      for (int c = 0; c < from; ++c)
        sum += src[c];
      dst[0] = static_cast<short>(sum / from);
    } else {
      for (int c = 0; c < to; ++c)
        dst[c] = from == 1 ? src[0] : c < from ? src[c] : 0;
    }
  }
  return out;
}

// Linear interpolation to another rate, for a device that takes no other rate.
std::vector<short> Resample(const std::vector<short> &in, int channels, double from, double to) {
  const long long inFrames = static_cast<long long>(in.size()) / channels;
  const long long outFrames = static_cast<long long>(inFrames * to / from);
  std::vector<short> out(outFrames * channels);
  for (long long f = 0; f < outFrames; ++f) {
    const double pos = f * from / to;
    const long long i = static_cast<long long>(pos);
    const double frac = pos - i;
    const long long j = std::min(i + 1, inFrames - 1);
    for (int c = 0; c < channels; ++c)
      out[f * channels + c] =
          static_cast<short>(in[i * channels + c] * (1 - frac) + in[j * channels + c] * frac);
  }
  return out;
}

} // namespace

std::unique_ptr<TAudioPlayback> TAudioPlayback::Open(const QString &fileName, int paDevice) {
  const PaDeviceInfo *device = Pa_GetDeviceInfo(paDevice);
  if (!device || device->maxOutputChannels < 1)
    return nullptr;
  SF_INFO info{};
  std::unique_ptr<SNDFILE, TCloseSndFile> file(
      sf_open(QFile::encodeName(fileName).constData(), SFM_READ, &info));
  if (!file || info.channels < 1 || info.samplerate < 1)
    return nullptr;
  // Floating-point sources are scaled to the full 16-bit range, not clipped at +-1.
  sf_command(file.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);

  std::unique_ptr<TAudioPlayback> playback(new TAudioPlayback);
  try {
    // Read in blocks: some formats (MP3, Ogg) only know their length approximately.
    const long long maxFrames = static_cast<long long>(info.samplerate) * MaxSeconds;
    const sf_count_t block = 65536;
    std::vector<short> &samples = playback->FSamples;
    long long frames = 0;
    while (frames < maxFrames) {
      samples.resize((frames + block) * info.channels);
      const sf_count_t got = sf_readf_short(file.get(), &samples[frames * info.channels],
                                            std::min<long long>(block, maxFrames - frames));
      if (got <= 0)
        break;
      frames += got;
    }
    samples.resize(frames * info.channels);
    samples.shrink_to_fit();
    if (frames == 0)
      return nullptr;
    playback->FChannels = info.channels;
    playback->FFrames = frames;

    // The file's own format first, so its samples reach the device unchanged.
    const int deviceChannels = std::min(info.channels, device->maxOutputChannels);
    if (deviceChannels != info.channels) {
      samples = MapChannels(samples, info.channels, deviceChannels);
      playback->FChannels = deviceChannels;
    }
    if (playback->OpenStream(paDevice, info.samplerate))
      return playback;
    // The device refused: its own rate, at most stereo.
    const int channels = std::min(deviceChannels, 2);
    if (channels != playback->FChannels) {
      samples = MapChannels(samples, playback->FChannels, channels);
      playback->FChannels = channels;
    }
    samples = Resample(samples, channels, info.samplerate, device->defaultSampleRate);
    playback->FFrames = static_cast<long long>(samples.size()) / channels;
    if (playback->FFrames > 0 && playback->OpenStream(paDevice, device->defaultSampleRate))
      return playback;
  } catch (const std::bad_alloc &) {
    // Too large to hold: the sound stays silent, as for a file that cannot be decoded.
  }
  return nullptr;
}

TAudioPlayback::~TAudioPlayback() = default;

bool TAudioPlayback::OpenStream(int paDevice, double rate) {
  PaStreamParameters output{};
  output.device = paDevice;
  output.channelCount = FChannels;
  output.sampleFormat = paInt16;
  output.suggestedLatency = Pa_GetDeviceInfo(paDevice)->defaultHighOutputLatency;
  PaStream *stream = nullptr;
  if (Pa_OpenStream(&stream, nullptr, &output, rate, paFramesPerBufferUnspecified, paNoFlag,
                    &TAudioPlayback::Callback, this) != paNoError)
    return false;
  FStream.reset(stream);
  return true;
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
  unsigned long done = 0;
  while (done < frameCount) {
    if (self->FPosition >= self->FFrames) {
      if (!self->FLoop.load(std::memory_order_relaxed))
        break;
      self->FPosition = 0; // the loop: the next sample is the first one, in this same buffer
    }
    const long long count = std::min<long long>(frameCount - done, self->FFrames - self->FPosition);
    std::memcpy(out + done * channels, self->FSamples.data() + self->FPosition * channels,
                count * channels * sizeof(short));
    done += count;
    self->FPosition += count;
  }
  if (done == frameCount)
    return paContinue;
  std::memset(out + done * channels, 0, (frameCount - done) * channels * sizeof(short));
  self->FEnded.store(true);
  return paComplete;
}
