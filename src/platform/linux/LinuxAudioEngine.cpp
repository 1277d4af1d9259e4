#include "platform/linux/LinuxAudioEngine.h"

#include "platform/linux/AudioPlayback.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <portaudio.h>

namespace {

// ALSA reports every plug-in it cannot open while PortAudio probes the devices;
// those reports are no concern of the user.
void QuietAlsa(const char *, int, const char *, int, const char *, ...) {}

// PortAudio's JACK part asks for a JACK server, and the JACK library prints
// its absence. It is loaded with PortAudio, so its reporters are looked up in
// the process rather than linked.
void QuietJack() {
  using TReporter = void (*)(const char *);
  for (const char *setter : {"jack_set_error_function", "jack_set_info_function"}) {
    if (void *symbol = dlsym(RTLD_DEFAULT, setter))
      reinterpret_cast<void (*)(TReporter)>(symbol)([](const char *) {});
  }
}

} // namespace

TLinuxAudioEngine::TLinuxAudioEngine() {
  snd_lib_error_set_handler(&QuietAlsa);
  QuietJack();
  FInitialized = Pa_Initialize() == paNoError;
  if (!FInitialized)
    return;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex index = 0; index < count; ++index) {
    const PaDeviceInfo *info = Pa_GetDeviceInfo(index);
    if (info && info->maxOutputChannels > 0)
      FOutputs.push_back(index);
  }
}

TLinuxAudioEngine::~TLinuxAudioEngine() {
  FStreams.clear();
  if (FInitialized)
    Pa_Terminate();
}

std::optional<QString> TLinuxAudioEngine::DeviceName(int number) {
  if (number < 0 || number >= static_cast<int>(FOutputs.size()))
    return std::nullopt;
  return QString::fromUtf8(Pa_GetDeviceInfo(FOutputs[number])->name);
}

bool TLinuxAudioEngine::Init(int number, bool *alreadyOpen) {
  ReapEnded();
  if (alreadyOpen)
    *alreadyOpen = FDevice >= 0;
  if (FDevice >= 0)
    return false;
  if (number == -1) {
    const PaDeviceIndex standard = FInitialized ? Pa_GetDefaultOutputDevice() : paNoDevice;
    for (size_t i = 0; i < FOutputs.size(); ++i)
      if (FOutputs[i] == standard)
        number = static_cast<int>(i);
  }
  if (number < 0 || number >= static_cast<int>(FOutputs.size()))
    return false;
  // The device must take plain 16-bit sound at its own rate, else it is no use.
  const PaDeviceInfo *info = Pa_GetDeviceInfo(FOutputs[number]);
  PaStreamParameters output{};
  output.device = FOutputs[number];
  output.channelCount = std::min(info->maxOutputChannels, 2);
  output.sampleFormat = paInt16;
  output.suggestedLatency = info->defaultHighOutputLatency;
  if (Pa_IsFormatSupported(nullptr, &output, info->defaultSampleRate) != paFormatIsSupported)
    return false;
  FDevice = number;
  return true;
}

void TLinuxAudioEngine::Free() {
  FStreams.clear();
  FDevice = -1;
}

TAudioEngine::TStream TLinuxAudioEngine::CreateFileStream(const QString &fileName) {
  ReapEnded();
  if (FDevice < 0)
    return 0;
  std::unique_ptr<TAudioPlayback> playback = TAudioPlayback::Open(fileName, FOutputs[FDevice]);
  if (!playback)
    return 0;
  const TStream stream = FNextStream++;
  if (FNextStream == 0)
    FNextStream = 1;
  FStreams[stream] = std::move(playback);
  return stream;
}

bool TLinuxAudioEngine::SetLooping(TStream stream) {
  TAudioPlayback *playback = Find(stream);
  if (playback)
    playback->SetLooping();
  return playback;
}

bool TLinuxAudioEngine::Play(TStream stream) {
  TAudioPlayback *playback = Find(stream);
  return playback && playback->Start();
}

void TLinuxAudioEngine::FreeStream(TStream stream) {
  ReapEnded();
  FStreams.erase(stream);
}

bool TLinuxAudioEngine::IsSounding() {
  ReapEnded();
  return std::any_of(FStreams.begin(), FStreams.end(),
                     [](const auto &entry) { return entry.second->IsActive(); });
}

void TLinuxAudioEngine::ReapEnded() {
  std::erase_if(FStreams, [](const auto &entry) { return entry.second->HasEnded(); });
}

TAudioPlayback *TLinuxAudioEngine::Find(TStream stream) {
  ReapEnded();
  const auto found = FStreams.find(stream);
  return found == FStreams.end() ? nullptr : found->second.get();
}
