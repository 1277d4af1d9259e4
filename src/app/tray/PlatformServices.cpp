#include "PlatformServices.h"

#include "core/Error.h"

// The audio engine, the autostart entry and the mailto lookup come from their
// own branch; until it is merged the program runs without them.
#if __has_include("platform/linux/LinuxAudioEngine.h")
#include "platform/linux/LinuxAudioEngine.h"
#define VANDREL_HAVE_AUDIO 1
#endif
#if __has_include("platform/linux/LinuxLogonEntry.h")
#include "platform/linux/LinuxLogonEntry.h"
#define VANDREL_HAVE_LOGON 1
#endif
#if __has_include("platform/linux/LinuxMailtoRegistry.h")
#include "platform/linux/LinuxMailtoRegistry.h"
#define VANDREL_HAVE_MAILTO 1
#endif

namespace {

#ifndef VANDREL_HAVE_AUDIO
class TNoAudioEngine : public TAudioEngine {
public:
  std::optional<QString> DeviceName(int) override { return std::nullopt; }
  // Clears the caller's flag when one is given, so a failed start never leaves it reading as
  // already open.
  bool Init(int, bool *alreadyOpen) override {
    if (alreadyOpen)
      *alreadyOpen = false;
    return false;
  }
  int CurrentDevice() const override { return -1; }
  void Free() override {}
  TStream CreateFileStream(const QString &) override { return 0; }
  bool SetLooping(TStream) override { return false; }
  bool Play(TStream) override { return false; }
  void FreeStream(TStream) override {}
};
#endif

#ifndef VANDREL_HAVE_LOGON
class TNoLogonEntry : public TLogonEntry {
public:
  bool Exists() const override { return false; }
  void Write(const QString &) override {
    // Throws rather than ignoring the call, so the user gets a readable reason instead of a silent
    // no-op.
    throw TWriteError(QStringLiteral("Starting at logon is not available in this build."));
  }
  // Nothing to remove, since Exists never reports an entry.
  void Remove() override {}
};
#endif

#ifndef VANDREL_HAVE_MAILTO
class TNoMailtoRegistry : public TMailtoRegistry {
public:
  // An empty command tells callers no mail handler is registered.
  QString MailtoCommand() const override { return QString(); }
};
#endif

} // namespace

TPlatformServices::TPlatformServices() {
#ifdef VANDREL_HAVE_AUDIO
  Audio = std::make_unique<TLinuxAudioEngine>();
#else
  Audio = std::make_unique<TNoAudioEngine>();
#endif
#ifdef VANDREL_HAVE_LOGON
  LogonEntry = std::make_unique<TLinuxLogonEntry>();
#else
  LogonEntry = std::make_unique<TNoLogonEntry>();
#endif
#ifdef VANDREL_HAVE_MAILTO
  MailtoRegistry = std::make_unique<TLinuxMailtoRegistry>();
#else
  MailtoRegistry = std::make_unique<TNoMailtoRegistry>();
#endif
}

TPlatformServices::~TPlatformServices() = default;
