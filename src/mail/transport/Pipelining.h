#pragma once

#include <QtGlobal>
#include <deque>
#include <utility>

// Commands sent and not yet answered, oldest first, each with what its
// answer needs. Room is judged on the bytes of the waiting commands; with a
// limit of 0 (pipelining off, or not offered) one command at a time.
template <typename TInfo> class TCommandWindow {
public:
  explicit TCommandWindow(qsizetype limit = 0) : FLimit(limit) {}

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
