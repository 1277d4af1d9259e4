#pragma once

#include <QObject>
#include <QThread>
#include <memory>

// Asks for the pass phrase (PassPhrase()) on a thread of its own, so that a
// keyring that keeps the caller waiting never stops the event loop. It asks
// only when told to: a locked keyring is asked again when the user wants it,
// never on a timer, so each ask opens at most one unlock prompt. All methods
// run on the thread that made the object; the signals arrive there.
class TKeyringGate : public QObject {
  Q_OBJECT
public:
  explicit TKeyringGate(QObject *parent = nullptr);
  ~TKeyringGate() override; // joins an ask still running

  // Starts an ask, unless one runs or the phrase was found already.
  void Ask();
  bool IsOpen() const { return FOpen; }
  bool IsAsking() const { return FThread && FThread->isRunning(); }
  int Asks() const { return FAsks; } // the asks started so far

signals:
  // The phrase is found (PassPhrase() answers at once from now on), or an
  // error other than waiting came up, which the secret-using steps report.
  void Ready();
  // The keyring is locked or has not answered; Ask() again to retry.
  void Waiting(const QString &detail);

private:
  void Answered(bool waiting, const QString &detail);

  std::unique_ptr<QThread> FThread;
  bool FOpen = false;
  int FAsks = 0;
};
