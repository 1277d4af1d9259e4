#pragma once

#include "mail/transport/MailStats.h"
#include "mail/transport/TokenSource.h"

#include <QString>
#include <QtGlobal>
#include <atomic>

// The time limits of one protocol. ConnectMs bounds the name lookup, the
// TCP connection and each TLS handshake; ReadMs each wait for data; ReplyMs
// a whole reply, however it trickles in; LongReplyMs the replies that may
// take long by right (SMTP's answer to the end of DATA). OverallMs bounds a
// whole conversation (0: no bound), plus an allowance for the bytes that
// actually arrive, so a server that drips its replies cannot hold a check.
struct TMailTimeouts {
  int ConnectMs = 10000;
  int ReadMs = 10000;
  int ReplyMs = 10000;
  int LongReplyMs = 10000;
  int OverallMs = 0;
};

// The most command bytes that may wait for their answers at once. Small
// enough to sit in any socket buffer, large enough that a few thousand
// short commands cost one round trip.
constexpr qsizetype DefaultPipelineWindow = qsizetype(64) << 10;

// How the mail conversations of one program behave; a value, so that a
// connection test can run with the same settings on a context of its own.
struct TMailSettings {
  TMailTimeouts Pop3{10000, 10000, 10000, 10000, 2 * 60 * 1000};
  TMailTimeouts Imap{10000, 30000, 30000, 30000, 2 * 60 * 1000};
  TMailTimeouts Smtp{10000, 30000, 30000, 10 * 60 * 1000, 0};
  // Off, every command waits for the answer to the one before.
  bool Pipelining = true;
  qsizetype PipelineWindow = DefaultPipelineWindow;
  // A CA certificate file trusted in addition to the system's roots.
  QString ExtraCaFile;
  // Push connections: an IDLE is renewed this often (servers may drop one
  // that lasts 30 minutes), and a lost connection is tried again after a
  // pause that doubles from the first to the longest.
  int IdleRenewMs = 29 * 60 * 1000;
  int IdleRetryFirstMs = 1000;
  int IdleRetryMaxMs = 5 * 60 * 1000;
  // A push connection whose server vanished without a word is found by the
  // kernel's probes: the first after this much silence, then one per
  // interval; after the count unanswered (60 + 5 x 20 = 160 s) it fails.
  int PushKeepAliveIdleS = 60;
  int PushKeepAliveIntervalS = 20;
  int PushKeepAliveCount = 5;

  // The command bytes that may wait for answers on a connection whose server
  // offers pipelining or not (0: one command at a time).
  qsizetype PipelineLimit(bool offered) const { return offered && Pipelining ? PipelineWindow : 0; }
};

// Ends every wait of the conversations that watch it, at once and from any
// thread. Its descriptor becomes readable when cancelled, so a stream's
// poll() wakes without a time-out.
class TCancelToken {
public:
  TCancelToken();
  ~TCancelToken();
  TCancelToken(const TCancelToken &) = delete;
  TCancelToken &operator=(const TCancelToken &) = delete;

  void Cancel();
  bool IsCancelled() const { return FCancelled.load(std::memory_order_acquire); }
  int WaitFd() const { return FFd; }
  // Ready for the next run (only when nothing waits on it).
  void Reset();

private:
  int FFd = -1;
  std::atomic<bool> FCancelled{false};
};

// What every mail conversation of one program works in: its time limits
// and other settings, the cancel token that ends its waits, the counters and
// where the accounts' access tokens come from (each guarded by itself).
// The clients and the stream take this, never the monitor's memory.
struct TConnectionEnv {
  TConnectionEnv() = default;
  explicit TConnectionEnv(const TMailSettings &settings) : Settings(settings) {}
  TConnectionEnv(const TConnectionEnv &) = delete;
  TConnectionEnv &operator=(const TConnectionEnv &) = delete;

  TMailSettings Settings;
  TMailStats Stats;
  TCancelToken CancelToken;
  // Lent by the environment's owner, who keeps it alive as long as the
  // environment; none: a token sign-in fails.
  TTokenSource *Tokens = nullptr;

  void Cancel() { CancelToken.Cancel(); }
  bool Cancelled() const { return CancelToken.IsCancelled(); }
};
