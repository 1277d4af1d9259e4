#include "storage/PassPhrase.h"

#include "core/Error.h"
#include "core/SecretStore.h"
#include "core/SettingsFolder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <openssl/rand.h>
#include <unistd.h>

namespace {

const QString FileName = QStringLiteral(".passphrase");
const QString MarkerName = QStringLiteral(".passphrase-in-keyring");
const QString LockName = QStringLiteral(".passphrase-lock");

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

// Puts phrase under the file name unless a phrase file exists already, and
// returns the phrase the file then holds. The phrase is written whole into a
// temporary file and then linked under the name, which never replaces an
// existing file: two processes starting at once both end up reading the one
// that won, never a half-written file.
QString CreatePhraseFile(const QString &settingsFolder, const QString &phrase) {
  const QString path = settingsFolder + FileName;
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

QString ReadPhraseFile(const QString &settingsFolder) {
  const QString path = settingsFolder + FileName;
  QString phrase;
  if (!ReadPhrase(path, phrase))
    throw TError(QStringLiteral("Unable to read the pass phrase file %1").arg(path));
  // Files are only ever created whole, so an empty one was made by someone
  // else; replacing it could race with another process.
  if (phrase.isEmpty())
    throw TError(
        QStringLiteral("The pass phrase file %1 is empty; remove it to make a new one").arg(path));
  RemoveLeftovers(settingsFolder);
  return phrase;
}

// The marker is what tells "the phrase is in the keyring" from "there is no
// phrase yet" when the keyring cannot be asked. It holds no secret.
void WriteMarker(const QString &settingsFolder) {
  QSaveFile file(settingsFolder + MarkerName);
  const QByteArray text = "The pass phrase of the stored passwords is in the desktop's keyring.\n";
  if (!file.open(QIODevice::WriteOnly) ||
      !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
      file.write(text) != text.size() || !file.commit())
    throw TWriteError(QStringLiteral("Unable to write to %1").arg(settingsFolder + MarkerName));
}

[[noreturn]] void Wait(const TSecretResult &result) {
  throw TPassPhraseWait(result.Detail.isEmpty()
                            ? QStringLiteral("Waiting for the keyring")
                            : QStringLiteral("Waiting for the keyring: %1").arg(result.Detail));
}

QString CheckedSecret(const TSecretResult &result, const QString &key) {
  if (result.Secret.isEmpty())
    throw TError(QStringLiteral("The keyring item %1 is empty").arg(key));
  return result.Secret;
}

// The phrase is in the store and the user wants it in the file: file first,
// then the store's item and the marker go.
QString MoveIntoFile(const QString &folder, TSecretStore &store, const QString &key) {
  const TSecretResult read = store.Read(key);
  if (read.Status == ssNotFound)
    throw TError(QStringLiteral("The pass phrase is missing from the keyring (item %1)").arg(key));
  if (read.Status != ssOk)
    Wait(read);
  const QString phrase = CreatePhraseFile(folder, CheckedSecret(read, key));
  if (phrase != read.Secret)
    throw TError(QStringLiteral("The pass phrase file %1 differs from the keyring's pass phrase")
                     .arg(folder + FileName));
  if (store.Delete(key).Status == ssOk)
    QFile::remove(folder + MarkerName);
  return phrase;
}

// The file holds the phrase in use; it goes only once the store holds the
// same text. Any failure leaves the file, which the next start tries again.
QString MoveIntoStore(const QString &folder, TSecretStore &store, const QString &key) {
  const QString phrase = ReadPhraseFile(folder);
  // A leftover item that differs goes first: a keyring that overwrites an
  // item in place may keep both, and answer with either afterwards.
  const TSecretResult before = store.Read(key);
  if (before.Status == ssOk && before.Secret != phrase && store.Delete(key).Status != ssOk)
    return phrase;
  if (store.Write(key, phrase).Status != ssOk)
    return phrase;
  const TSecretResult back = store.Read(key);
  if (back.Status != ssOk || back.Secret != phrase)
    return phrase;
  WriteMarker(folder);
  QFile::remove(folder + FileName);
  return phrase;
}

// No phrase exists yet and the keyring cannot take one (locked, its prompt
// dismissed, or it could not make a collection): the phrase lives in the
// file, as where no keyring runs, and a later start that finds the keyring
// open moves it there. Said once: a process asks once per folder.
QString KeptInFileForNow(const QString &folder, const TSecretResult &result) {
  std::fprintf(stderr,
               "vandrel: the keyring did not open (%s); the pass phrase is kept in the settings "
               "folder until a later start finds the keyring open\n",
               qPrintable(result.Detail.isEmpty() ? QStringLiteral("locked") : result.Detail));
  return LoadOrCreatePassPhrase(folder);
}

QString FromStore(const QString &folder, TSecretStore &store, const QString &key) {
  const bool marked = QFile::exists(folder + MarkerName);
  const TSecretResult read = store.Read(key);
  switch (read.Status) {
  case ssOk:
    if (!marked) // a first creation cut short before its marker
      WriteMarker(folder);
    return CheckedSecret(read, key);
  case ssUnavailable:
    if (marked)
      Wait(read);
    return LoadOrCreatePassPhrase(folder); // no keyring here: the file as ever
  case ssLocked:
    // With the marker the phrase is in there: never a new one meanwhile.
    if (marked)
      Wait(read);
    return KeptInFileForNow(folder, read);
  case ssNotFound:
    break;
  }
  if (marked)
    throw TError(QStringLiteral("The pass phrase is missing from the keyring (item %1); the "
                                "stored passwords cannot be read. Remove %2 to start with a new "
                                "pass phrase and enter the passwords again")
                     .arg(key, folder + MarkerName));
  const QString phrase = NewPassPhrase();
  const TSecretResult written = store.Write(key, phrase);
  if (written.Status != ssOk)
    return KeptInFileForNow(folder, written);
  const TSecretResult back = store.Read(key);
  if (back.Status != ssOk)
    Wait(back);
  WriteMarker(folder);
  return CheckedSecret(back, key); // another writer's phrase, should one have come between
}

} // namespace

QString LoadOrCreatePassPhrase(const QString &settingsFolder) {
  // An existing phrase is used as it is: changing it would make every stored
  // secret unreadable.
  if (QFile::exists(settingsFolder + FileName))
    return ReadPhraseFile(settingsFolder);
  return CreatePhraseFile(settingsFolder, NewPassPhrase());
}

QString PassPhraseStoreKey(const QString &settingsFolder) {
  return QDir::cleanPath(settingsFolder) + u'/';
}

QString PassPhraseMarkerName() {
  return MarkerName;
}

QString ResolvePassPhrase(const QString &settingsFolder, TSecretStore *store, bool keepFile) {
  if (!store)
    return LoadOrCreatePassPhrase(settingsFolder);
  // One start at a time moves or makes the phrase; the lock of a killed
  // process is taken over.
  QLockFile lock(settingsFolder + LockName);
  if (!lock.tryLock(10000))
    throw TPassPhraseWait(QStringLiteral("Waiting for the keyring: another start holds %1")
                              .arg(settingsFolder + LockName));
  const QString key = PassPhraseStoreKey(settingsFolder);
  const bool haveFile = QFile::exists(settingsFolder + FileName);
  const bool marked = QFile::exists(settingsFolder + MarkerName);
  if (keepFile) {
    if (!haveFile)
      return marked ? MoveIntoFile(settingsFolder, *store, key)
                    : LoadOrCreatePassPhrase(settingsFolder);
    const QString phrase = ReadPhraseFile(settingsFolder);
    // A move back cut short after the file was made: finish it.
    if (marked && store->Delete(key).Status == ssOk)
      QFile::remove(settingsFolder + MarkerName);
    return phrase;
  }
  // While the file exists it holds the phrase in use (it goes only after the
  // store holds it), so it wins over whatever the store has.
  if (haveFile)
    return MoveIntoStore(settingsFolder, *store, key);
  return FromStore(settingsFolder, *store, key);
}

namespace {

// The one piece of process-wide state: the choice of store and the phrases
// found, under one lock. Held while a phrase is looked up, so two threads
// never move or make one at the same time.
struct TPassPhraseState {
  QMutex Mutex;
  TSecretStore *Store = nullptr;
  bool KeepFile = false;
  QHash<QString, QString> Cache;
};

TPassPhraseState &State() {
  static TPassPhraseState state;
  return state;
}

} // namespace

void SetPassPhraseStore(TSecretStore *store, bool keepFile) {
  TPassPhraseState &state = State();
  QMutexLocker lock(&state.Mutex);
  state.Store = store;
  state.KeepFile = keepFile;
  state.Cache.clear();
}

QString PassPhrase() {
  const QString folder = GetSettingsFolder();
  if (folder.isEmpty())
    throw TError(QStringLiteral("The settings folder is not available"));
  TPassPhraseState &state = State();
  QMutexLocker lock(&state.Mutex);
  auto it = state.Cache.constFind(folder);
  if (it != state.Cache.constEnd())
    return *it;
  QString phrase = ResolvePassPhrase(folder, state.Store, state.KeepFile);
  state.Cache.insert(folder, phrase);
  return phrase;
}
