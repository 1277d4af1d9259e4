#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// One counter that the conversations of several accounts, each on its own
// thread, add to at once. A copy is a reading.
class TStatCounter {
public:
  TStatCounter() = default;
  TStatCounter(const TStatCounter &other) : FValue(other.Value()) {}
  TStatCounter &operator=(const TStatCounter &other) {
    FValue.store(other.Value(), std::memory_order_relaxed);
    return *this;
  }
  TStatCounter &operator+=(std::uint64_t amount) {
    FValue.fetch_add(amount, std::memory_order_relaxed);
    return *this;
  }
  TStatCounter &operator++() { return *this += 1; }
  std::uint64_t Value() const { return FValue.load(std::memory_order_relaxed); }
  operator std::uint64_t() const { return Value(); }

private:
  std::atomic<std::uint64_t> FValue{0};
};

// Counters of the mail conversations of one check context, read by the benchmark.
struct TMailStats {
  TStatCounter CommandsSent;
  TStatCounter BytesRead;
  TStatCounter NetworkWaitNs; // time spent waiting in connect and reads
  TStatCounter ParseNs;       // time spent parsing and decoding messages
};

// Adds the time of its scope to one counter.
class TStatsTimer {
public:
  explicit TStatsTimer(TStatCounter &counter)
      : FCounter(counter), FStart(std::chrono::steady_clock::now()) {}
  ~TStatsTimer() {
    FCounter += std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now() - FStart)
                    .count();
  }
  TStatsTimer(const TStatsTimer &) = delete;
  TStatsTimer &operator=(const TStatsTimer &) = delete;

private:
  TStatCounter &FCounter;
  std::chrono::steady_clock::time_point FStart;
};
