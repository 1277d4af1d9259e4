/*
 * Keeps per-account lists of 64-bit message identities in binary files, each an 8-byte mark
 * followed by little-endian 8-byte entries. WriteMessageRecords replaces a file whole through
 * QSaveFile. AppendMessageRecord adds one entry with a raw POSIX append, first repairing a missing
 * or short mark or a torn last entry. ReadMessageRecords turns either kind of file back into a
 * list, dropping zeros and repeats. MessageRecordFile builds the names these functions share, and
 * DeleteMessageRecords removes both of an account's files.
 */
#include "storage/MessageRecords.h"

#include "core/Error.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char Mark[8] = {'V', 'D', 'R', 'L', 'I', 'D', '1', '\n'};
constexpr qsizetype EntrySize = 8;

QByteArray Encode(quint64 id) {
  QByteArray bytes(EntrySize, Qt::Uninitialized);
  qToLittleEndian(id, bytes.data());
  return bytes;
}

// write() may take fewer bytes than asked, so the loop advances by what it took. EINTR is retried;
// an error or a zero-byte write returns false, and whatever part was already written stays in the
// file.
bool WriteAll(int fd, const char *data, qsizetype size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= n;
  }
  return true;
}

} // namespace

QString MessageRecordFile(const QString &folder, const QUuid &account, TMessageRecordKind kind) {
  // The folder is joined without a separator, so it must end with one; the result is the folder,
  // then the braced upper-case GUID, then ".handled" or ".alerted".
  return folder + account.toString(QUuid::WithBraces).toUpper() +
         (kind == mrHandled ? QStringLiteral(".handled") : QStringLiteral(".alerted"));
}

std::vector<quint64> ReadMessageRecords(const QString &fileName) {
  QFile file(fileName);
  // A file that is missing or cannot be opened gives the same empty list as a file with no
  // records.
  if (!file.open(QIODevice::ReadOnly))
    return {};
  const QByteArray bytes = file.readAll();
  if (bytes.size() < qsizetype(sizeof Mark) || !bytes.startsWith(QByteArrayView(Mark, sizeof Mark)))
    return {};
  // Integer division drops a torn tail: 8 + 20 bytes gives a count of 2, and the last 4 bytes are
  // ignored.
  const qsizetype count = (bytes.size() - qsizetype(sizeof Mark)) / EntrySize;
  std::vector<quint64> ids;
  ids.reserve(size_t(count));
  const char *data = bytes.constData() + sizeof Mark;
  for (qsizetype i = 0; i < count; ++i)
    ids.push_back(qFromLittleEndian<quint64>(data + i * EntrySize));
  // An appended identity may repeat an older one: the last place counts.
  QSet<quint64> seen;
  seen.reserve(ids.size());
  std::vector<quint64> unique;
  unique.reserve(ids.size());
  // The walk runs newest first, so the last occurrence is the one kept. For entries 5, 7, 5 it
  // keeps 5, then 7, and skips the older 5; reversing gives 7, 5. Zero entries are never kept.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it)
    if (*it != 0 && !seen.contains(*it)) {
      seen.insert(*it);
      unique.push_back(*it);
    }
  return {unique.rbegin(), unique.rend()};
}

void WriteMessageRecords(const QString &fileName, const std::vector<quint64> &ids) {
  QByteArray bytes(Mark, sizeof Mark);
  bytes.reserve(bytes.size() + qsizetype(ids.size()) * EntrySize);
  for (const quint64 id : ids)
    bytes += Encode(id);
  QSaveFile file(fileName);
  // Any failed step throws before commit(), and an uncommitted QSaveFile leaves the previous file
  // as it was.
  if (!file.open(QIODevice::WriteOnly) ||
      !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
      file.write(bytes) != bytes.size() || !file.commit())
    throw TWriteError(QStringLiteral("Unable to write to %1").arg(fileName));
}

void AppendMessageRecord(const QString &fileName, quint64 id) {
  const QByteArray path = QFile::encodeName(fileName);
  // With O_APPEND every write lands at the current end, including the end left by ftruncate below;
  // mode 0600 applies only when the file is created.
  const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    throw TWriteError(QStringLiteral("Unable to write to %1").arg(fileName));
  // A file cut short inside its mark (or a new one) starts over with it.
  const off_t size = ::lseek(fd, 0, SEEK_END);
  QByteArray bytes;
  // With 0 to 7 bytes the file is emptied if needed, and the mark goes out in the same write as
  // the entry.
  if (size < off_t(sizeof Mark)) {
    if (size > 0 && ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      throw TWriteError(QStringLiteral("Unable to write to %1").arg(fileName));
    }
    bytes = QByteArray(Mark, sizeof Mark);
  } else if ((size - off_t(sizeof Mark)) % EntrySize != 0) {
    // A torn entry from a kill: cut it off, so that the entries stay aligned.
    if (::ftruncate(fd, size - (size - off_t(sizeof Mark)) % EntrySize) != 0) {
      ::close(fd);
      throw TWriteError(QStringLiteral("Unable to write to %1").arg(fileName));
    }
  }
  bytes += Encode(id);
  // One write of a few bytes: whole in the file once it returns, whatever
  // happens to the process afterwards.
  const bool ok = WriteAll(fd, bytes.constData(), bytes.size());
  ::close(fd);
  // The descriptor is already closed here, so the throw leaks nothing.
  if (!ok)
    throw TWriteError(QStringLiteral("Unable to write to %1").arg(fileName));
}

void DeleteMessageRecords(const QString &folder, const QUuid &account) {
  // An empty folder or a null account removes nothing.
  if (folder.isEmpty() || account.isNull())
    return;
  QFile::remove(MessageRecordFile(folder, account, mrHandled));
  QFile::remove(MessageRecordFile(folder, account, mrAlerted));
}
