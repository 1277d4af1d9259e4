#include "mail/transport/ConnectionEnv.h"

#include "core/Error.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

TCancelToken::TCancelToken() : FFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (FFd < 0)
    throw TError(
        QCoreApplication::translate("TCheckContext", "Cannot create an event descriptor: ") +
        QString::fromLocal8Bit(std::strerror(errno)));
}

TCancelToken::~TCancelToken() {
  ::close(FFd);
}

void TCancelToken::Cancel() {
  FCancelled.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  // Only fails when the counter would overflow, which leaves it readable anyway.
  [[maybe_unused]] const ssize_t n = ::write(FFd, &one, sizeof one);
}

void TCancelToken::Reset() {
  std::uint64_t value = 0;
  // Nothing to read when it was never cancelled: EAGAIN is the expected answer.
  [[maybe_unused]] const ssize_t n = ::read(FFd, &value, sizeof value);
  FCancelled.store(false, std::memory_order_release);
}
