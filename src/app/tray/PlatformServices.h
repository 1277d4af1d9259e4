#pragma once

#include "alerts/AudioEngine.h"
#include "core/ShellServices.h"
#include "platform/linux/LinuxShellOpener.h"
#include "platform/linux/LinuxTrayArea.h"

#include <memory>

// The Linux implementations of the services the tray program drives; the one
// place that names them.
struct TPlatformServices {
  TPlatformServices();
  ~TPlatformServices();

  TLinuxTrayArea TrayArea;
  TLinuxShellOpener Shell;
  std::unique_ptr<TAudioEngine> Audio;
  std::unique_ptr<TLogonEntry> LogonEntry;
  std::unique_ptr<TMailtoRegistry> MailtoRegistry;
};
