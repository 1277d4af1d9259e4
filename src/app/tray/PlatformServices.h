#pragma once

#include "platform/linux/LinuxAudioEngine.h"
#include "platform/linux/LinuxDesktopNotifier.h"
#include "platform/linux/LinuxLogonEntry.h"
#include "platform/linux/LinuxMailtoRegistry.h"
#include "platform/linux/LinuxShellOpener.h"
#include "platform/linux/LinuxTrayArea.h"

// The Linux implementations of the services the tray program drives; the one
// place that names them.
struct TPlatformServices {
  // Balloons the status-notifier tray cannot show go out as notifications.
  TPlatformServices() { TrayArea.SetBalloonNotifier(&Notifier); }

  TLinuxTrayArea TrayArea;
  TLinuxDesktopNotifier Notifier;
  TLinuxShellOpener Shell;
  TLinuxAudioEngine Audio;
  TLinuxLogonEntry LogonEntry;
  TLinuxMailtoRegistry MailtoRegistry;
};
