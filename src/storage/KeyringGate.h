#pragma once

#include "core/OwnedThread.h"
#include "core/ThreadAffinity.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <stop_token>

class TSecretStore;

// Asks for the pass phrase (PassPhrase()) on a thread of its own
// ("vandrel-kr-ask"), so that a keyring that keeps the caller waiting never
// stops the event loop. Each ask first asks a locked store to open
// (TSecretStore::Unlock, the keyring's one prompt), then looks the phrase up.
// It asks only when told to: at the start and when the user wants it, never
// on a timer, so each ask opens at most one unlock prompt and a dismissed
// prompt stays dismissed. All methods run on the thread that made the object
// (asserted); the signals arrive there.
class TKeyringGate : public QObject {
  Q_OBJECT
public:
  // store: asked to open before each lookup; null: looked up only.
  explicit TKeyringGate(TSecretStore *store = nullptr, QObject *parent = nullptr);
  ~TKeyringGate() override; // ends a prompt's wait and joins the ask

  // Starts an ask, unless one runs or the phrase was found already.
  void Ask();
  bool IsOpen() const { return FOpen; }
  bool IsAsking() const { return FAsking; }
  int Asks() const { return FAsks; } // the asks started so far

signals:
  // The phrase is found (PassPhrase() answers at once from now on), or an
  // error other than waiting came up, which the secret-using steps report.
  void Ready();
  // The keyring is locked or has not answered; Ask() again to retry.
  void Waiting(const QString &detail);

private:
  void Answered(bool waiting, const QString &detail);

  TThreadAffinity FAffinity;
  TSecretStore *FStore;
  std::stop_source FStop;
  bool FOpen = false;
  bool FAsking = false;
  int FAsks = 0;
  TOwnedThread FThread{"vandrel-kr-ask"}; // last: joined before the rest goes
};
