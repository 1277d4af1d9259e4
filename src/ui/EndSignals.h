#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a call on the user-interface thread: the
// handler only writes a byte to a pipe, whose reading end a socket notifier
// watches, since almost nothing is safe inside a signal handler.
class TEndSignals : public QObject {
  Q_OBJECT
public:
  explicit TEndSignals(std::function<void()> onEnd, QObject *parent = nullptr);
  ~TEndSignals() override; // the default handlers come back

private:
  std::function<void()> FOnEnd;
  QSocketNotifier *FNotifier = nullptr;
};
