#pragma once

#include <chrono>
#include <cstdint>

// Counters of the mail conversations of one check context, read by the
// benchmark. Plain integers: a context's conversations run on one thread at a time.
struct TMailStats {
  std::uint64_t CommandsSent = 0;
  std::uint64_t BytesRead = 0;
  std::uint64_t NetworkWaitNs = 0; // time spent waiting in connect and reads
  std::uint64_t ParseNs = 0;       // time spent parsing and decoding messages
};

// Adds the time of its scope to one counter.
class TStatsTimer {
public:
  explicit TStatsTimer(std::uint64_t &counter)
      : FCounter(counter), FStart(std::chrono::steady_clock::now()) {}
  ~TStatsTimer() {
    FCounter += std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now() - FStart)
                    .count();
  }
  TStatsTimer(const TStatsTimer &) = delete;
  TStatsTimer &operator=(const TStatsTimer &) = delete;

private:
  std::uint64_t &FCounter;
  std::chrono::steady_clock::time_point FStart;
};
