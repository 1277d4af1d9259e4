#pragma once

#include <cstdint>

// Process-wide counters of the mail conversations, read by the benchmark.
// Plain integers: every conversation runs on one thread.
struct TMailStats {
  std::uint64_t CommandsSent = 0;
  std::uint64_t BytesRead = 0;
  std::uint64_t NetworkWaitNs = 0; // time spent waiting in connect and reads
};

TMailStats &MailStats();
void ResetMailStats();
