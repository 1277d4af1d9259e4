#include "ui/ConnectionTestRunner.h"

#include "core/Error.h"
#include "mail/monitor/QueryEmails.h"
#include "mail/transport/ServerText.h"

#include <QMetaObject>

// Written by the worker before it posts its end, read on the owner's thread
// after the join.
struct TConnectionTestRunner::TState {
  explicit TState(const TMailSettings &settings) : Context(settings) {}
  TCheckContext Context;
  bool Connected = false;
  QString Failure;
  std::exception_ptr Error;
};

TConnectionTestRunner::TConnectionTestRunner(QObject *parent) : QObject(parent) {}

TConnectionTestRunner::~TConnectionTestRunner() {
  Cancel();
}

bool TConnectionTestRunner::Start(const TMailSettings &settings, const TAccountItemData &account,
                                  TTest test) {
  ASSERT_ON_THREAD(FOwner);
  if (FState)
    return false;
  FState = std::make_unique<TState>(settings);
  TState *state = FState.get();
  const quint64 run = ++FRun;
  FWorker.Start([this, state, run, account, test = std::move(test)] {
    try {
      state->Connected = test(state->Context, account, state->Failure);
    } catch (const std::exception &error) {
      const auto *mail = dynamic_cast<const TMailError *>(&error);
      if (!mail || mail->Kind() != mkCancelled)
        state->Error = std::current_exception();
      state->Failure = UserErrorText(error);
    }
    // Posted to this object: once it is gone (it joins first), Qt drops the
    // call with it.
    QMetaObject::invokeMethod(
        this, [this, run] { Finish(run); }, Qt::QueuedConnection);
  });
  return true;
}

void TConnectionTestRunner::Finish(quint64 run) {
  ASSERT_ON_THREAD(FOwner);
  if (!FState || run != FRun)
    return; // that run was cancelled meanwhile
  FWorker.Join();
  const std::unique_ptr<TState> state = std::move(FState);
  emit Ended(state->Connected, state->Failure, state->Error);
}

void TConnectionTestRunner::Cancel() {
  ASSERT_ON_THREAD(FOwner);
  if (!FState)
    return;
  FState->Context.Cancel();
  FWorker.Join();
  FState.reset();
}
