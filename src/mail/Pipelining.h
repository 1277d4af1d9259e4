#pragma once

#include <QtGlobal>
#include <deque>
#include <utility>

// Process-wide switch and bound for pipelined commands. Off, every command
// waits for the answer to the one before (the benchmark compares both).
bool PipeliningEnabled();
void SetPipeliningEnabled(bool enabled);
// The most command bytes that may wait for their answers at once. Small
// enough to sit in any socket buffer, large enough that a few thousand
// short commands cost one round trip.
constexpr qsizetype DefaultPipelineWindow = qsizetype(64) << 10;
qsizetype PipelineWindow();
void SetPipelineWindow(qsizetype bytes); // tests: a window beyond the socket buffers

// Commands sent and not yet answered, oldest first, each with what its
// answer needs. Room is judged on the bytes of the waiting commands; with
// pipelining off (or not offered) one command at a time.
template <typename TInfo> class TCommandWindow {
public:
  explicit TCommandWindow(bool allowed = true)
      : FLimit(allowed && PipeliningEnabled() ? PipelineWindow() : 0) {}

  bool Empty() const { return FWaiting.empty(); }
  bool Pipelined() const { return FLimit > 0; }
  // True when a command of bytes may go now.
  bool HasRoom(qsizetype bytes) const { return FWaiting.empty() || FBytes + bytes <= FLimit; }
  void Sent(qsizetype bytes, TInfo info) {
    FWaiting.push_back({bytes, std::move(info)});
    FBytes += bytes;
  }
  // The oldest waiting command, removed.
  TInfo Next() {
    auto [bytes, info] = std::move(FWaiting.front());
    FWaiting.pop_front();
    FBytes -= bytes;
    return info;
  }

private:
  qsizetype FLimit;
  qsizetype FBytes = 0;
  std::deque<std::pair<qsizetype, TInfo>> FWaiting;
};
