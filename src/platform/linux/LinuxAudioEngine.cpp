#include "platform/linux/LinuxAudioEngine.h"

#include "platform/linux/AudioPlayback.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <atomic>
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

// One file stream. While the worker opens it, Playback is empty and the
// wishes of the caller (loop, play) wait in the flags; the worker applies them
// when it hands the playback over.
struct TLinuxAudioEngine::TSlot {
  std::unique_ptr<TAudioPlayback> Playback;
  bool Opening = true;
  bool Failed = false;
  bool Loop = false;
  bool PlayWanted = false;
  std::atomic<bool> Cancel{false};
};

TLinuxAudioEngine::~TLinuxAudioEngine() {
  {
    std::lock_guard lock(FLock);
    for (auto &[stream, slot] : FStreams)
      slot->Cancel.store(true);
    FStreams.clear();
    FJobs.clear();
    FStopping = true;
  }
  FWake.notify_all();
  FWorker.Join();
  if (FInitialized)
    Pa_Terminate();
}

void TLinuxAudioEngine::Start() {
  if (FStarted)
    return;
  FStarted = true;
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

std::optional<QString> TLinuxAudioEngine::DeviceName(int number) {
  Start();
  if (number < 0 || number >= static_cast<int>(FOutputs.size()))
    return std::nullopt;
  return QString::fromUtf8(Pa_GetDeviceInfo(FOutputs[number])->name);
}

bool TLinuxAudioEngine::Init(int number, bool *alreadyOpen) {
  Start();
  std::lock_guard lock(FLock);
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
  std::lock_guard lock(FLock);
  for (auto &[stream, slot] : FStreams)
    slot->Cancel.store(true);
  FStreams.clear(); // stops every playback now
  FDevice = -1;
}

TAudioEngine::TStream TLinuxAudioEngine::CreateFileStream(const QString &fileName) {
  std::lock_guard lock(FLock);
  ReapEnded();
  if (FDevice < 0)
    return 0;
  const TStream stream = FNextStream++;
  if (FNextStream == 0)
    FNextStream = 1;
  auto slot = std::make_shared<TSlot>();
  FStreams[stream] = slot;
  FJobs.push_back({slot, fileName, FOutputs[FDevice]});
  if (!FWorker.Joinable())
    FWorker.Start([this] { Work(); });
  FWake.notify_one();
  return stream;
}

bool TLinuxAudioEngine::SetLooping(TStream stream) {
  std::lock_guard lock(FLock);
  const auto found = FStreams.find(stream);
  if (found == FStreams.end() || found->second->Failed)
    return false;
  TSlot &slot = *found->second;
  slot.Loop = true;
  if (slot.Playback)
    slot.Playback->SetLooping();
  return true;
}

bool TLinuxAudioEngine::Play(TStream stream) {
  std::lock_guard lock(FLock);
  ReapEnded();
  const auto found = FStreams.find(stream);
  if (found == FStreams.end())
    return false;
  TSlot &slot = *found->second;
  slot.PlayWanted = true;
  return !slot.Playback || slot.Playback->Start();
}

void TLinuxAudioEngine::FreeStream(TStream stream) {
  std::lock_guard lock(FLock);
  const auto found = FStreams.find(stream);
  if (found == FStreams.end())
    return;
  found->second->Cancel.store(true);
  FStreams.erase(found);
  ReapEnded();
}

bool TLinuxAudioEngine::IsSounding() {
  std::lock_guard lock(FLock);
  ReapEnded();
  return std::any_of(FStreams.begin(), FStreams.end(), [](const auto &entry) {
    const TSlot &slot = *entry.second;
    return slot.Playback ? slot.Playback->IsActive() : slot.Opening && slot.PlayWanted;
  });
}

void TLinuxAudioEngine::ReapEnded() {
  std::erase_if(FStreams, [](const auto &entry) {
    const TSlot &slot = *entry.second;
    return slot.Failed || (slot.Playback && slot.Playback->HasEnded());
  });
}

void TLinuxAudioEngine::Work() {
  std::unique_lock lock(FLock);
  for (;;) {
    FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
    if (FStopping)
      return;
    TJob job = std::move(FJobs.front());
    FJobs.pop_front();
    if (job.Slot->Cancel.load())
      continue;
    // The decoding runs unlocked, so the caller can stop or start other
    // sounds meanwhile; the playback takes the lock for its PortAudio calls.
    lock.unlock();
    std::unique_ptr<TAudioPlayback> playback =
        TAudioPlayback::Open(job.FileName, job.PaDevice, FLock, job.Slot->Cancel);
    lock.lock();
    TSlot &slot = *job.Slot;
    slot.Opening = false;
    if (slot.Cancel.load()) {
      playback.reset(); // freed meanwhile: never heard
      continue;
    }
    if (!playback) {
      slot.Failed = true; // silence, never a message
      continue;
    }
    if (slot.Loop)
      playback->SetLooping();
    if (slot.PlayWanted && !playback->Start())
      slot.Failed = true;
    slot.Playback = std::move(playback);
  }
}
