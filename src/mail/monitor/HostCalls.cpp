/*
 * Carries host calls from the check workers to the host's thread. Post() appends a call under the
 * mutex and queues one Deliver event for it; each Deliver takes the oldest call, so calls run in
 * posting order even when one of them opens a nested event loop. TPostingHost wraps every
 * TCheckHost call in a lambda on that queue. The calls that return a value go through Ask(), which
 * waits on a promise and gives up once the context is cancelled.
 */
#include "mail/monitor/HostCalls.h"

#include "core/Error.h"
#include "mail/smtp/Forwarding.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <exception>
#include <future>

void TCallQueue::Post(std::function<void()> call) {
  {
    std::lock_guard lock(FMutex);
    FCalls.push_back(std::move(call));
  }
  // Each posted call queues exactly one Deliver event. After Clear() the surplus events find the
  // deque empty and return.
  QMetaObject::invokeMethod(this, &TCallQueue::Deliver, Qt::QueuedConnection);
}

void TCallQueue::Clear() {
  std::lock_guard lock(FMutex);
  FCalls.clear();
}

void TCallQueue::Deliver() {
  // One call per event: a call that opens a box lets the event loop in that
  // box deliver the next ones, and a call that raises (to the general error
  // report) leaves the rest to their own events.
  std::function<void()> call;
  {
    std::lock_guard lock(FMutex);
    if (FCalls.empty())
      return;
    call = std::move(FCalls.front());
    FCalls.pop_front();
  }
  // The call runs outside the lock. A call that posts again, or whose box delivers further calls,
  // would otherwise block on the non-recursive mutex.
  call();
}

void TPostingHost::Post(std::function<void(TCheckHost &)> call) const {
  // The real host is captured by reference, so it has to stay alive until every posted call has
  // run or been cleared.
  FQueue.Post([&host = FHost, call = std::move(call)] { call(host); });
}

template <typename T> T TPostingHost::Ask(std::function<T(TCheckHost &)> question) const {
  // The promise is shared because the posted lambda may run after Ask() has thrown on cancellation
  // and returned. The lambda's copy keeps the promise alive until then.
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> answer = promise->get_future();
  FQueue.Post([&host = FHost, promise, question = std::move(question)] {
    try {
      promise->set_value(question(host));
    } catch (...) {
      // A throw from the host is carried across and raised again by answer.get() on the worker.
      promise->set_exception(std::current_exception());
    }
  });
  // Polling every 20 ms notices cancellation while the host's thread is busy, for example in a
  // modal box. The question then stays queued, and its answer goes unread.
  while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
    if (FContext.Cancelled())
      throw TMailError(QCoreApplication::translate("TMailError", "The check was ended"),
                       mkCancelled);
  return answer.get();
}

void TPostingHost::TurnOffTrayBlinking() {
  Post([](TCheckHost &host) { host.TurnOffTrayBlinking(); });
}
void TPostingHost::ShowBalloon(const QString &title, const QString &text) {
  Post([title, text](TCheckHost &host) { host.ShowBalloon(title, text); });
}
void TPostingHost::SetNewEmailCount(int count) {
  Post([count](TCheckHost &host) { host.SetNewEmailCount(count); });
}
void TPostingHost::StartTrayBlinking() {
  Post([](TCheckHost &host) { host.StartTrayBlinking(); });
}
void TPostingHost::PlaySound(const QString &file, bool loop) {
  Post([file, loop](TCheckHost &host) { host.PlaySound(file, loop); });
}
void TPostingHost::ShellOpen(const QString &command) {
  Post([command](TCheckHost &host) { host.ShellOpen(command); });
}
void TPostingHost::RunCommand(const QString &command, const TCommandMessage &message) {
  Post([command, message](TCheckHost &host) { host.RunCommand(command, message); });
}
void TPostingHost::ReportSkippedFile(const TSkippedFile &file) {
  Post([file](TCheckHost &host) { host.ReportSkippedFile(file); });
}
void TPostingHost::AccountChecked(const TAccountItemData &account, const TAccountStatus &status) {
  Post([account, status](TCheckHost &host) { host.AccountChecked(account, status); });
}
void TPostingHost::ShowForwardWarning(const QString &text) {
  Post([text](TCheckHost &host) { host.ShowForwardWarning(text); });
}
TForwardSettings TPostingHost::ForwardSettings() const {
  return Ask<TForwardSettings>([](TCheckHost &host) { return host.ForwardSettings(); });
}
const TAccountItemData &TPostingHost::OutgoingEmailAccount() const {
  // The answer is kept in a member so the returned reference outlives Ask()'s temporary; each call
  // overwrites it.
  FOutgoing = Ask<TAccountItemData>([](TCheckHost &host) { return host.OutgoingEmailAccount(); });
  return FOutgoing;
}
bool TPostingHost::Forward(TCheckContext &context, const TAccountItemData &account,
                           const QString &from, TMailMessage &message) {
  // Runs on the worker, passing this posting host, so any host call ForwardEMail makes through it
  // is posted rather than run on the worker.
  return ForwardEMail(context, account, from, QString(), message, *this);
}
