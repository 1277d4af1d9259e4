#pragma once

#include <QByteArray>
#include <atomic>
#include <mutex>
#include <thread>

// A TCP relay on 127.0.0.1 (port chosen by the system) to a loopback port.
// It serves its connections one after another and records every byte the
// client sent, so a test can see what travelled before TLS began.
class TRecordingProxy {
public:
  explicit TRecordingProxy(int targetPort);
  ~TRecordingProxy();
  TRecordingProxy(const TRecordingProxy &) = delete;
  TRecordingProxy &operator=(const TRecordingProxy &) = delete;

  int Port() const { return FPort; }
  // Everything the clients sent so far, all connections in order.
  QByteArray FromClient() const;

private:
  void Run();
  void Relay(int client);

  int FTargetPort;
  int FListenFd = -1;
  int FPort = 0;
  int FWakeFds[2] = {-1, -1};
  std::atomic<bool> FStopping{false};
  mutable std::mutex FMutex;
  QByteArray FFromClient;
  std::thread FThread;
};
