#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// A TCP proxy on 127.0.0.1 that hands every chunk of data on after a fixed
// delay, in each direction, so that a loopback server behaves like one a
// network away. It counts turns (the client sent after the server had
// spoken) and round trips: turns after the client had been silent for at
// least a whole round trip, that is, times it had to wait for an answer
// before it could go on. Connection set-up itself is not delayed.
class TDelayProxy {
public:
  TDelayProxy(std::uint16_t targetPort, int delayMs);
  ~TDelayProxy();
  TDelayProxy(const TDelayProxy &) = delete;
  TDelayProxy &operator=(const TDelayProxy &) = delete;

  std::uint16_t Port() const { return FPort; }
  long long Turns() const { return FTurns.load(); }
  long long RoundTrips() const { return FRoundTrips.load(); }
  // Bytes relayed, both directions together.
  long long Bytes() const { return FBytes.load(); }
  void ResetTurns() { FTurns = 0, FRoundTrips = 0, FBytes = 0; }

private:
  void Run();

  std::uint16_t FTarget;
  int FDelayMs;
  int FListenFd = -1;
  int FWakeFd[2] = {-1, -1};
  std::uint16_t FPort = 0;
  std::atomic<long long> FTurns{0};
  std::atomic<long long> FRoundTrips{0};
  std::atomic<long long> FBytes{0};
  std::thread FThread;
};
