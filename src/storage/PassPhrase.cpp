#include "storage/PassPhrase.h"

#include "core/Error.h"
#include "core/SettingsFolder.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 256 random bits as 64 hexadecimal digits.
QString NewPassPhrase() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    throw TError(QStringLiteral("Unable to get random bytes for the pass phrase"));
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

bool ReadPhrase(const QByteArray &path, QString &phrase) {
  QFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::ReadOnly))
    return false;
  phrase = QString::fromUtf8(file.readAll());
  return true;
}

bool WriteAll(int fd, const QByteArray &data) {
  const char *p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    left -= n;
  }
  return ::fsync(fd) == 0;
}

[[noreturn]] void Fail(const QByteArray &path) {
  throw TError(QStringLiteral("Unable to create the pass phrase file %1: %2")
                   .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

QString LoadOrCreatePassPhrase(const QString &settingsFolder) {
  const QByteArray path = QFile::encodeName(settingsFolder + QStringLiteral(".passphrase"));
  QString phrase;
  // An existing phrase is used as it is: changing it would make every stored
  // secret unreadable. Files are only ever created whole, so an empty one was
  // made by someone else; replacing it could race with another process.
  struct stat st {};
  if (::stat(path.constData(), &st) == 0) {
    if (!ReadPhrase(path, phrase))
      throw TError(
          QStringLiteral("Unable to read the pass phrase file %1").arg(QFile::decodeName(path)));
    if (phrase.isEmpty())
      throw TError(QStringLiteral("The pass phrase file %1 is empty; remove it to make a new one")
                       .arg(QFile::decodeName(path)));
    return phrase;
  }

  // The new phrase is written whole into a private temporary file and then
  // linked to its name, which fails if the name exists: two processes starting
  // at once both end up reading the one that won, never a half-written file.
  phrase = NewPassPhrase();
  QByteArray temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0)
    Fail(path);
  bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, phrase.toUtf8());
  ::close(fd);
  if (!written) {
    ::unlink(temp.constData());
    Fail(path);
  }
  QString existing;
  int rc = ::link(temp.constData(), path.constData());
  int linkErrno = errno;
  ::unlink(temp.constData());
  if (rc == 0)
    return phrase;
  if (linkErrno == EEXIST && ReadPhrase(path, existing) && !existing.isEmpty())
    return existing;
  errno = linkErrno;
  Fail(path);
}

QString PassPhrase() {
  static QMutex mutex;
  static QHash<QString, QString> cache;
  const QString folder = GetSettingsFolder();
  if (folder.isEmpty())
    throw TError(QStringLiteral("The settings folder is not available"));
  QMutexLocker lock(&mutex);
  auto it = cache.constFind(folder);
  if (it != cache.constEnd())
    return *it;
  QString phrase = LoadOrCreatePassPhrase(folder);
  cache.insert(folder, phrase);
  return phrase;
}
