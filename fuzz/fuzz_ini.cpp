// The INI layer on arbitrary file contents. Besides not failing, a value
// written must read back as written (line breaks as spaces), and writes made
// in one update must leave exactly the text of the same writes made one by one.

#include "core/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

void WriteFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    std::abort();
}

QByteArray ReadFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Check(bool condition, const char *what) {
  if (!condition) {
    fprintf(stderr, "INI property broken: %s\n", what);
    std::abort();
  }
}

struct TWrite {
  QString Section, Key, Value;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Every write is synced to disk; in memory that costs nothing.
  static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                               ? QStringLiteral("/dev/shm/vandrel-fuzz-ini-XXXXXX")
                               : QString());
  const QString single = dir.filePath(QStringLiteral("single.ini"));
  const QString batched = dir.filePath(QStringLiteral("batched.ini"));
  const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
  WriteFile(single, content);
  WriteFile(batched, content);

  TIniFile ini(single);
  (void)ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Server host name"), QString());
  (void)ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("Server port"), 7);
  (void)ini.ReadBool(QStringLiteral("Window"), QStringLiteral("No splash screen"), false);

  // Values from the end of the input, so that they hold what the file holds.
  const QString tail = QString::fromLatin1(content.right(24));
  const QString head = QString::fromLatin1(content.left(12));
  const TWrite writes[] = {{QStringLiteral("Settings"), QStringLiteral("Server port"), tail},
                           {QStringLiteral("Fuzz"), QStringLiteral("Key"), head},
                           {QStringLiteral("settings"), QStringLiteral("E-mail to"), tail + head}};
  for (const TWrite &w : writes)
    ini.WriteString(w.Section, w.Key, w.Value);
  TIniFile many(batched);
  many.BeginUpdate();
  for (const TWrite &w : writes)
    many.WriteString(w.Section, w.Key, w.Value);
  many.EndUpdate();
  Check(ReadFile(single) == ReadFile(batched), "update text differs from single writes");

  for (const TWrite &w : writes) {
    QString expected = w.Value;
    expected.replace(u'\r', u' ').replace(u'\n', u' ');
    Check(ini.ReadString(w.Section, w.Key, QStringLiteral("<missing>")) == expected,
          "value does not read back");
  }
  return 0;
}
