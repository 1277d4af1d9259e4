#pragma once

#include "mail/message/MessageHeader.h"
#include "mail/transport/ConnectionEnv.h"
#include "mail/transport/Pipelining.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>

// One command of a pipelined scan: what it asks and for which entry. The
// command's bytes are written by the scan's sender, from these fields.
struct TScanStep {
  enum TKind { skHeader, skWhole };
  TKind Kind = skHeader;
  qint64 Number = 0;
  size_t Entry = 0;
  QByteArray Tag; // IMAP
};

// Sends steps as the window allows. One at a time, a message's follow-ups
// go before the next message's first command, so that each message gets all
// its commands before the next one starts, as without pipelining. Pipelined,
// the first commands of all messages go first and the follow-ups after them,
// so that the whole scan waits for the server only a few times.
class TScanQueue {
public:
  // stepBytes: what one command is reckoned at in the window, the longest
  // the scan sends (IMAP "A1000000 FETCH 1000000 (BODY.PEEK[HEADER])").
  // limit: the window's bytes (0: one command at a time).
  TScanQueue(qsizetype limit, qsizetype stepBytes)
      : FWindow(limit), FFollowUpsFirst(!FWindow.Pipelined()), FStepBytes(stepBytes) {}

  std::deque<TScanStep> FollowUps;

  // Sends what fits; next() gives the next first command, or nothing.
  template <typename TSend, typename TNext> void Fill(TSend send, TNext next) {
    for (;;) {
      if (FFollowUpsFirst && !FollowUps.empty()) {
        if (!SendFront(send))
          return;
        continue;
      }
      if (!FHeld && !FExhausted) {
        FHeld = next();
        FExhausted = !FHeld;
      }
      if (FHeld) {
        if (!FWindow.HasRoom(FStepBytes))
          return;
        Send(send, std::move(*FHeld));
        FHeld.reset();
        continue;
      }
      if (FollowUps.empty() || !SendFront(send))
        return;
    }
  }
  bool Waiting() const { return !FWindow.Empty(); }
  bool Pipelined() const { return FWindow.Pipelined(); }
  // Everything known so far has been sent: only answers can add more.
  bool AllSent() const { return FExhausted && !FHeld && FollowUps.empty(); }
  TScanStep Next() { return FWindow.Next(); }

private:
  template <typename TSend> bool SendFront(TSend send) {
    if (!FWindow.HasRoom(FStepBytes))
      return false;
    TScanStep step = std::move(FollowUps.front());
    FollowUps.pop_front();
    Send(send, std::move(step));
    return true;
  }
  template <typename TSend> void Send(TSend send, TScanStep step) {
    step.Tag = send(step);
    FWindow.Sent(FStepBytes, std::move(step));
  }

  TCommandWindow<TScanStep> FWindow;
  bool FFollowUpsFirst;
  qsizetype FStepBytes;
  bool FExhausted = false;
  std::optional<TScanStep> FHeld;
};

// Fills a record from its message. identity 0: the message has no unique
// id, and its fields make one. keep: the message object is needed later
// (whole messages are retrieved for forwarding); otherwise only the fields
// and the identity are kept.
void FillRecord(TConnectionEnv &context, TMessageHeader &header,
                std::unique_ptr<TMailMessage> message, const QString &uid,
                TMessageIdentity identity, bool keep);
// True when the account's once-only actions were decided for a message (by
// its identity): a scan then needs no whole message for it. The monitor
// answers it from the account's records.
using TDecidedTest = std::function<bool(TMessageIdentity)>;
// The same for a listed message; without a test nothing was decided.
inline bool IsKnownRecord(const TDecidedTest &decided, const TMessageHeader &header) {
  return decided && decided(header.Identity);
}
