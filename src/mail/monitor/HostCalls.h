#pragma once

#include "mail/monitor/CheckCycle.h"

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

// Host calls on their way from the check workers to the host's thread, in
// the order they were posted. Post() may come from any thread; delivery and
// Clear() happen on the queue's own thread. A call that opens a modal box
// (its own event loop) does not hold back the calls after it: they are
// delivered from inside that loop, still in order.
class TCallQueue : public QObject {
  Q_OBJECT
public:
  explicit TCallQueue(QObject *parent = nullptr) : QObject(parent) {}

  void Post(std::function<void()> call);
  // Drops the calls not yet delivered (on the queue's thread).
  void Clear();

private:
  void Deliver();

  std::mutex FMutex;
  std::deque<std::function<void()>> FCalls;
};

// The host as a cycle on a worker sees it: every call is posted to the real
// host's thread. The calls that answer (the live forwarding settings, the
// outgoing account) wait for their turn there; an ended check stops waiting.
// The forward itself runs on the worker.
class TPostingHost : public TCheckHost {
public:
  TPostingHost(TCallQueue &queue, TCheckHost &host, const TCheckContext &context)
      : FQueue(queue), FHost(host), FContext(context) {}

  void TurnOffTrayBlinking() override;
  void ShowBalloon(const QString &title, const QString &text) override;
  void SetNewEmailCount(int count) override;
  void StartTrayBlinking() override;
  void PlaySound(const QString &file, bool loop) override;
  void ShellOpen(const QString &command) override;
  void RunCommand(const QString &command, const TCommandMessage &message) override;
  void ReportSkippedFile(const TSkippedFile &file) override;
  void AccountChecked(const TAccountItemData &account, const TAccountStatus &status) override;
  void ShowForwardWarning(const QString &text) override;
  TForwardSettings ForwardSettings() const override;
  const TAccountItemData &OutgoingEmailAccount() const override;
  bool Forward(TCheckContext &context, const TAccountItemData &account, const QString &from,
               TMailMessage &message) override;

private:
  void Post(std::function<void(TCheckHost &)> call) const;
  template <typename T> T Ask(std::function<T(TCheckHost &)> question) const;

  TCallQueue &FQueue;
  TCheckHost &FHost;
  const TCheckContext &FContext;
  mutable TAccountItemData FOutgoing;
};
