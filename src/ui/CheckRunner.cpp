#include "ui/CheckRunner.h"
#include <QCoreApplication>

#include "core/Error.h"
#include "mail/monitor/QueryEmails.h"

#include <QMetaObject>
#include <algorithm>
#include <exception>
#include <future>

namespace {

// Waits for an answer from the host's thread; an ended check stops waiting.
template <typename T> T AwaitAnswer(std::future<T> &answer, const TCheckContext &context) {
  while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
    if (context.Cancelled())
      throw TMailError(QCoreApplication::translate("TMailError", "The check was ended"), mkCancelled);
  return answer.get();
}

} // namespace

// The host as the cycle on the worker sees it: every call goes to the real
// host on its own thread, queued.
class TCheckRunner::TWorkerHost : public TCheckHost {
public:
  TWorkerHost(TCheckRunner &runner, TCheckContext &context) : FRunner(runner), FContext(context) {}

  void TurnOffTrayBlinking() override {
    Post([](TCheckHost &host) { host.TurnOffTrayBlinking(); });
  }
  void ShowBalloon(const QString &title, const QString &text) override {
    Post([title, text](TCheckHost &host) { host.ShowBalloon(title, text); });
  }
  void SetNewEmailCount(int count) override {
    Post([count](TCheckHost &host) { host.SetNewEmailCount(count); });
  }
  void StartTrayBlinking() override {
    Post([](TCheckHost &host) { host.StartTrayBlinking(); });
  }
  void PlaySound(const QString &file, bool loop) override {
    Post([file, loop](TCheckHost &host) { host.PlaySound(file, loop); });
  }
  void ShellOpen(const QString &command) override {
    Post([command](TCheckHost &host) { host.ShellOpen(command); });
  }
  void RunCommand(const QString &command, const TCommandMessage &message) override {
    Post([command, message](TCheckHost &host) { host.RunCommand(command, message); });
  }
  void ReportSkippedFile(const TSkippedFile &file) override {
    Post([file](TCheckHost &host) { host.ReportSkippedFile(file); });
  }
  void AccountChecked(const TAccountItemData &account, const TAccountStatus &status) override {
    Post([account, status](TCheckHost &host) { host.AccountChecked(account, status); });
  }
  void ShowForwardWarning(const QString &text) override {
    Post([text](TCheckHost &host) { host.ShowForwardWarning(text); });
  }
  // The live settings, read when the forward needs them.
  TForwardSettings ForwardSettings() const override {
    return Ask<TForwardSettings>([](TCheckHost &host) { return host.ForwardSettings(); });
  }
  const TAccountItemData &OutgoingEmailAccount() const override {
    FOutgoing = Ask<TAccountItemData>([](TCheckHost &host) { return host.OutgoingEmailAccount(); });
    return FOutgoing;
  }
  // The forward itself runs here; its failure goes to the host as a warning.
  bool Forward(TCheckContext &context, const TAccountItemData &account, const QString &from,
               TMailMessage &message) override {
    return ForwardEMail(context, account, from, QString(), message, *this);
  }

private:
  void Post(std::function<void(TCheckHost &)> call) const {
    TCheckHost &host = FRunner.FHost;
    FRunner.Post([&host, call = std::move(call)] { call(host); });
  }
  template <typename T> T Ask(std::function<T(TCheckHost &)> question) const {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> answer = promise->get_future();
    TCheckHost &host = FRunner.FHost;
    FRunner.Post([&host, promise, question = std::move(question)] {
      try {
        promise->set_value(question(host));
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    return AwaitAnswer(answer, FContext);
  }

  TCheckRunner &FRunner;
  TCheckContext &FContext;
  mutable TAccountItemData FOutgoing;
};

TCheckRunner::TCheckRunner(TCheckContext &context, TCheckHost &host, QObject *parent)
    : QObject(parent), FContext(context), FHost(host),
      FGeneration(std::make_shared<std::atomic<int>>(0)) {}

TCheckRunner::~TCheckRunner() {
  Stop();
}

void TCheckRunner::CheckAccount(const TAccountItemData &account) {
  const auto same = [&](const TAccountItemData &a) { return a.GUID == account.GUID; };
  FPending.erase(std::remove_if(FPending.begin(), FPending.end(), same), FPending.end());
  FPending.push_back(account);
  if (!FRunning)
    StartPending();
}

void TCheckRunner::StartPending() {
  if (FPending.empty() || FRunning)
    return;
  Start(std::exchange(FPending, {}), csSome);
}

bool TCheckRunner::Start(TAccountSnapshot accounts, TCheckScope scope) {
  if (FRunning)
    return false;
  Join(); // the last cycle's worker has delivered everything by now
  FRunning = true;
  FContext.CancelToken.Reset();
  const int generation = *FGeneration;
  FWorker = std::thread([this, generation, scope, accounts = std::move(accounts)] {
    TWorkerHost host(*this, FContext);
    std::optional<int> total;
    std::exception_ptr error;
    try {
      total = CheckEmails(FContext, host, accounts, nullptr, scope);
    } catch (const TMailError &e) {
      // Only an ended check raises out of the cycle's own waits.
      if (e.Kind() != mkCancelled)
        error = std::current_exception();
    } catch (...) {
      error = std::current_exception();
    }
    if (*FGeneration != generation)
      return;
    Post([this, total, error] {
      FRunning = false;
      // Before the signal, whose receiver may open a modal box.
      StartPending();
      emit Finished(error ? std::nullopt : total);
      // What escapes the cycle goes to the general error report, as it
      // would from a check on this thread.
      if (error)
        std::rethrow_exception(error);
    });
  });
  return true;
}

void TCheckRunner::Post(std::function<void()> call) {
  {
    std::lock_guard lock(FQueueMutex);
    FQueue.push_back(std::move(call));
  }
  QMetaObject::invokeMethod(this, &TCheckRunner::Deliver, Qt::QueuedConnection);
}

void TCheckRunner::Deliver() {
  // A call that runs an event loop (a modal box) must not let the calls
  // after it overtake it: they wait until it returns.
  if (FDelivering)
    return;
  FDelivering = true;
  struct TReset {
    TCheckRunner &Runner;
    ~TReset() {
      Runner.FDelivering = false;
      std::lock_guard lock(Runner.FQueueMutex);
      // A call that raised leaves the rest for the next round.
      if (!Runner.FQueue.empty())
        QMetaObject::invokeMethod(&Runner, &TCheckRunner::Deliver, Qt::QueuedConnection);
    }
  } reset{*this};
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(FQueueMutex);
      if (FQueue.empty())
        return;
      call = std::move(FQueue.front());
      FQueue.pop_front();
    }
    call();
  }
}

void TCheckRunner::Join() {
  if (FWorker.joinable())
    FWorker.join();
}

void TCheckRunner::Stop() {
  FContext.Cancel();
  ++*FGeneration;
  // The worker answers its own round trips with an ended check, so the
  // join does not wait for this thread.
  Join();
  std::lock_guard lock(FQueueMutex);
  FQueue.clear();
  FPending.clear();
  FRunning = false;
}
