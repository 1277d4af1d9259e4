#pragma once

#include "alerts/AudioEngine.h"
#include "core/ShellServices.h"

// Doubles of the main window's services for tests that do not look at them:
// no audio device, no logon entry, no registered mail program.
class TSilentEngine : public TAudioEngine {
public:
  std::optional<QString> DeviceName(int) override { return std::nullopt; }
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

class TNoLogon : public TLogonEntry {
public:
  bool Exists() const override { return false; }
  void Write(const QString &) override {}
  void Remove() override {}
};

class TNoMailto : public TMailtoRegistry {
public:
  QString MailtoCommand() const override { return QString(); }
};
