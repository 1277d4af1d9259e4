/*
 * Keeps a message body in memory, charging appended bytes to the shared budget, and spills it to
 * an anonymous temporary file once the budget refuses or the size passes MemoryLimit. After that,
 * FMemory only buffers bytes until WriteChunk, and ReadAll streams the file with pread, then the
 * unwritten tail.
 */
#include "mail/message/BodyStore.h"

#include "core/Error.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr qsizetype WriteChunk = qsizetype(256) << 10;

[[noreturn]] void FailIo(const char *what) {
  throw TMailError(QStringLiteral("Cannot %1 a temporary file for a retrieved message: %2")
                       .arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno))));
}

// A file without a name: it disappears with its descriptor, whatever happens
// to the program.
int OpenUnlinked() {
  // O_TMPFILE opens a nameless file in the folder; where it is not available, a named file is
  // created and unlinked at once.
  const QByteArray folder = QFile::encodeName(QDir::tempPath());
#ifdef O_TMPFILE
  const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0)
    return fd;
#endif
  QByteArray name = folder + "/vandrel-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named < 0)
    FailIo("create");
  ::unlink(name.constData());
  return named;
}

} // namespace

TBodyStore::~TBodyStore() {
  if (FFd >= 0)
    ::close(FFd);
  Release();
}

TBodyStore::TBodyStore(TBodyStore &&other) noexcept
    : FMemory(std::move(other.FMemory)), FFd(std::exchange(other.FFd, -1)),
      FSize(std::exchange(other.FSize, 0)), FBudget(std::move(other.FBudget)),
      FCharged(std::exchange(other.FCharged, 0)) {}

TBodyStore &TBodyStore::operator=(TBodyStore &&other) noexcept {
  if (this != &other) {
    if (FFd >= 0)
      ::close(FFd);
    Release();
    FMemory = std::move(other.FMemory);
    FFd = std::exchange(other.FFd, -1);
    FSize = std::exchange(other.FSize, 0);
    FBudget = std::move(other.FBudget);
    FCharged = std::exchange(other.FCharged, 0);
  }
  return *this;
}

void TBodyStore::Release() {
  // Gives back the bytes charged while in memory, on spill, destruction and move-assignment, so
  // the store no longer holds a share of the budget.
  if (FBudget && FCharged > 0)
    FBudget->Give(FCharged);
  FCharged = 0;
}

void TBodyStore::Append(const char *data, qsizetype size) {
  if (size <= 0)
    return;
  FMemory.append(data, size);
  FSize += size;
  // With a 16 MiB budget of which 15.9 MiB is taken, a 200 KiB append fails Take and the store
  // spills, although its body is under MemoryLimit.
  if (FFd < 0 && FBudget) {
    if (FSize <= MemoryLimit && FBudget->Take(size))
      FCharged += size;
    else
      Spill();
  }
  // Without a budget, only the size decides.
  if (FFd < 0 && FSize > MemoryLimit)
    Spill();
  if (FFd >= 0 && FMemory.size() >= WriteChunk)
    WritePending();
}

void TBodyStore::Seal() {
  if (FFd >= 0 && !FMemory.isEmpty())
    WritePending();
}

void TBodyStore::Spill() {
  FFd = OpenUnlinked();
  // The bytes held so far go to the file first; their charge is given back only then.
  WritePending();
  Release();
}

void TBodyStore::WritePending() {
  qsizetype done = 0;
  while (done < FMemory.size()) {
    const ssize_t n = ::write(FFd, FMemory.constData() + done, FMemory.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      FailIo("write");
    done += n;
  }
  FMemory.clear();
  FMemory.squeeze();
}

void TBodyStore::ReadAll(const std::function<void(const char *, qsizetype)> &consume) const {
  if (FFd < 0) {
    if (!FMemory.isEmpty())
      consume(FMemory.constData(), FMemory.size());
    return;
  }
  // In file mode FMemory holds the bytes appended since the last write, so the file holds FSize
  // minus them, and they come last.
  const qsizetype inFile = FSize - FMemory.size();
  QByteArray chunk(WriteChunk, Qt::Uninitialized);
  for (qsizetype offset = 0; offset < inFile;) {
    const ssize_t n = ::pread(FFd, chunk.data(), std::min(WriteChunk, inFile - offset), offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      FailIo("read");
    consume(chunk.constData(), n);
    offset += n;
  }
  if (!FMemory.isEmpty())
    consume(FMemory.constData(), FMemory.size());
}

QByteArray TBodyStore::ToByteArray() const {
  if (FFd < 0)
    return FMemory;
  QByteArray result;
  result.reserve(FSize);
  ReadAll([&](const char *data, qsizetype size) { result.append(data, size); });
  return result;
}
