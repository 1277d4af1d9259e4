#pragma once

#include "core/OwnedThread.h"
#include "core/ThreadAffinity.h"
#include "mail/monitor/CheckContext.h"
#include "storage/AccountItems.h"

#include <QObject>
#include <exception>
#include <functional>
#include <memory>

// Runs one connection test of an account dialog on a worker it owns. The
// worker has a context of its own, so Cancel() ends its waits at once;
// Cancel() and the destructor join it, so a test never outlives the dialog
// or the program. Every method is called on the thread that created the
// runner (the user-interface thread); Ended comes there too.
class TConnectionTestRunner : public QObject {
  Q_OBJECT
public:
  // Made on the owner's thread, run on the worker: it must not touch widgets.
  // A test that answers false may say why in failure.
  using TTest = std::function<bool(TCheckContext &, const TAccountItemData &, QString &failure)>;

  explicit TConnectionTestRunner(QObject *parent = nullptr);
  ~TConnectionTestRunner() override; // Cancel()

  // Starts a test of account with settings; false when one runs already.
  bool Start(const TMailSettings &settings, const TAccountItemData &account, TTest test);
  // Ends a running test at once and joins its worker; its result is dropped.
  void Cancel();
  bool Running() const { return FState != nullptr; }

signals:
  // The test ended by itself. error: an unexpected failure, for the
  // general error report (a cancelled test ends without the signal).
  void Ended(bool connected, const QString &failure, std::exception_ptr error);

private:
  struct TState;
  void Finish(quint64 run);

  TThreadAffinity FOwner;
  std::unique_ptr<TState> FState;
  quint64 FRun = 0; // the latest Start; the end of an older run is dropped
  TOwnedThread FWorker{"vandrel-conntest"};
};
