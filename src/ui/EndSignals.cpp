#include "ui/EndSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe of the one TEndSignals of the process; a signal handler can only
// reach it through a plain global.
int g_WriteEnd = -1;
int g_ReadEnd = -1;

void OnSignal(int) {
  const char byte = 1;
  // Nothing can be done about a full pipe: one byte there is enough.
  [[maybe_unused]] const ssize_t n = ::write(g_WriteEnd, &byte, 1);
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

TEndSignals::TEndSignals(std::function<void()> onEnd, QObject *parent)
    : QObject(parent), FOnEnd(std::move(onEnd)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return; // the signals keep their default action: the program still ends
  g_ReadEnd = fds[0];
  g_WriteEnd = fds[1];
  FNotifier = new QSocketNotifier(g_ReadEnd, QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    while (::read(g_ReadEnd, bytes, sizeof bytes) > 0) {
    }
    if (FOnEnd)
      FOnEnd();
  });
  SetHandler(OnSignal);
}

TEndSignals::~TEndSignals() {
  if (!FNotifier)
    return;
  SetHandler(SIG_DFL);
  delete FNotifier;
  ::close(g_ReadEnd);
  ::close(g_WriteEnd);
  g_ReadEnd = g_WriteEnd = -1;
}
