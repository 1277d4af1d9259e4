#include "storage/PassPhrase.h"

#include "core/Error.h"
#include "core/SettingsFolder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <openssl/rand.h>
#include <unistd.h>

namespace {

const QString FileName = QStringLiteral(".passphrase");

// 256 random bits as 64 hexadecimal digits.
QString NewPassPhrase() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    throw TError(QStringLiteral("Unable to get random bytes for the pass phrase"));
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

// False when the file cannot be read; an empty phrase when it is empty.
bool ReadPhrase(const QString &path, QString &phrase) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  phrase = QString::fromUtf8(file.readAll());
  return true;
}

// Writes the phrase whole, synced to disk and readable by the owner only,
// into a file of its own beside the phrase file. The reason when that fails.
QString WriteTemporary(const QString &path, const QString &phrase) {
  QSaveFile file(path);
  const QByteArray bytes = phrase.toUtf8();
  if (file.open(QIODevice::WriteOnly) &&
      file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
      file.write(bytes) == bytes.size() && file.commit())
    return {};
  return file.errorString();
}

// Temporary files of a creation that was cut short (a process killed between
// writing its file and naming it). Called only once the phrase file exists: a
// creation still running elsewhere then loses the race for the name anyway
// and reads the existing file.
void RemoveLeftovers(const QString &folder) {
  const QStringList names = QDir(folder).entryList({FileName + QStringLiteral(".*")},
                                                   QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &name : names)
    QFile::remove(folder + name);
}

} // namespace

QString LoadOrCreatePassPhrase(const QString &settingsFolder) {
  const QString path = settingsFolder + FileName;
  QString phrase;
  // An existing phrase is used as it is: changing it would make every stored
  // secret unreadable. Files are only ever created whole, so an empty one was
  // made by someone else; replacing it could race with another process.
  if (QFile::exists(path)) {
    if (!ReadPhrase(path, phrase))
      throw TError(QStringLiteral("Unable to read the pass phrase file %1").arg(path));
    if (phrase.isEmpty())
      throw TError(QStringLiteral("The pass phrase file %1 is empty; remove it to make a new one")
                       .arg(path));
    RemoveLeftovers(settingsFolder);
    return phrase;
  }

  // The new phrase is written whole into a temporary file and then linked
  // under the name, which never replaces an existing file: two processes starting at once
  // both end up reading the one that won, never a half-written file.
  phrase = NewPassPhrase();
  const QString temp = path + u'.' + QString::number(QRandomGenerator::system()->generate64(), 16);
  QString reason = WriteTemporary(temp, phrase);
  if (reason.isEmpty()) {
    // link() fails when the name is taken. QFile::rename() would not do:
    // when losing the race it falls back to copying over the winner's file.
    if (::link(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0) {
      QFile::remove(temp);
      RemoveLeftovers(settingsFolder);
      return phrase;
    }
    reason = QString::fromLocal8Bit(strerror(errno));
  }
  QFile::remove(temp);
  QString existing;
  if (ReadPhrase(path, existing) && !existing.isEmpty()) {
    RemoveLeftovers(settingsFolder);
    return existing;
  }
  throw TError(QStringLiteral("Unable to create the pass phrase file %1: %2").arg(path, reason));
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
