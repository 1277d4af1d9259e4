#include "core/IniFile.h"

#include "core/Error.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// Decodes a whole file: UTF-16 with a byte-order mark, else UTF-8 (BOM
// optional). Bytes that are not UTF-8 come from an 8-bit code page; Latin-1 is
// the closest we can do without guessing.
QString DecodeFileText(const QByteArray &bytes) {
  if (bytes.startsWith("\xFF\xFE"))
    return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless)(bytes.mid(2));
  if (bytes.startsWith("\xFE\xFF"))
    return QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless)(bytes.mid(2));
  QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(body);
  if (utf8.hasError())
    return QString::fromLatin1(body);
  return text;
}

QStringList ReadLines(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QString text = DecodeFileText(file.readAll());
  // A byte-order mark repeated at the start is no content either.
  while (text.startsWith(QChar(0xFEFF)))
    text.remove(0, 1);
  QStringList lines = text.split(u'\n');
  // Every CR before the line end goes (not only one): a line ending in a CR
  // would be written back as CR LF and lose it on the next read, so the text
  // would depend on how many writes were made.
  for (QString &line : lines)
    while (line.endsWith(u'\r'))
      line.chop(1);
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// The section name of a "[name]" line; a null text for any other line.
QString SectionName(const QString &line) {
  QString t = line.trimmed();
  if (!t.startsWith(u'['))
    return {};
  qsizetype close = t.indexOf(u']');
  if (close < 0)
    return {};
  return t.mid(1, close - 1).trimmed();
}

bool IsComment(const QString &trimmedLine) {
  return trimmedLine.startsWith(u';') || trimmedLine.startsWith(u'#');
}

// Splits a "key=value" line; false for anything else.
bool SplitKeyLine(const QString &line, QString &key, QString &rawValue) {
  QString t = line.trimmed();
  if (t.isEmpty() || IsComment(t) || t.startsWith(u'['))
    return false;
  qsizetype eq = line.indexOf(u'=');
  if (eq < 0)
    return false;
  key = line.left(eq).trimmed();
  rawValue = line.mid(eq + 1);
  return !key.isEmpty();
}

bool SameName(const QString &a, const QString &b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString Unquote(const QString &raw) {
  QString v = raw.trimmed();
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    return v.mid(1, v.size() - 2);
  return v;
}

// A value is written so that reading returns it unchanged: one that trimming
// or unquoting would alter gets its own pair of quotes. Line breaks would start
// new lines (and could forge keys), so they become spaces.
QString EncodeValue(QString value) {
  value.replace(u'\r', u' ').replace(u'\n', u' ');
  if (Unquote(value) != value)
    return u'"' + value + u'"';
  return value;
}

// Index of the key's line, or -1. Also reports the index of the first
// matching section header (or -1).
qsizetype FindKey(const QStringList &lines, const QString &section, const QString &key,
                  qsizetype *sectionLine = nullptr) {
  bool inSection = false;
  if (sectionLine)
    *sectionLine = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString name = SectionName(lines[i]);
    if (!name.isNull()) {
      inSection = SameName(name, section);
      if (inSection && sectionLine && *sectionLine < 0)
        *sectionLine = i;
      continue;
    }
    QString k, v;
    if (inSection && SplitKeyLine(lines[i], k, v) && SameName(k, key))
      return i;
  }
  return -1;
}

bool LookUp(const QStringList &lines, const QString &section, const QString &key, QString &value) {
  qsizetype i = FindKey(lines, section, key);
  if (i < 0)
    return false;
  QString k, raw;
  SplitKeyLine(lines[i], k, raw);
  value = Unquote(raw);
  return true;
}

bool ParseDigits(QStringView digits, int base, quint64 limit, quint64 &value) {
  if (digits.isEmpty())
    return false;
  value = 0;
  for (QChar c : digits) {
    int d = -1;
    if (c >= u'0' && c <= u'9')
      d = c.unicode() - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      d = c.unicode() - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      d = c.unicode() - u'A' + 10;
    if (d < 0 || d >= base)
      return false;
    value = value * base + d;
    if (value > limit)
      return false;
  }
  return true;
}

// The lines a write starts from. A file that exists but cannot be read would
// be replaced by the keys written now, so that is an error.
QStringList ReadForWriting(const QString &fileName) {
  QFile current(fileName);
  if (current.exists() && !current.open(QIODevice::ReadOnly))
    throw TWriteError(
        QCoreApplication::translate("TIniFile", "Unable to write to %1").arg(fileName));
  current.close();
  return ReadLines(fileName);
}

void SetValue(QStringList &lines, const QString &section, const QString &key,
              const QString &value) {
  qsizetype sectionLine = -1;
  qsizetype keyLine = FindKey(lines, section, key, &sectionLine);
  QString encoded = EncodeValue(value);
  if (keyLine >= 0) {
    QString existingKey, raw;
    SplitKeyLine(lines[keyLine], existingKey, raw);
    lines[keyLine] = existingKey + u'=' + encoded;
  } else if (sectionLine >= 0) {
    // After the section's last key, before the blank lines that end it.
    qsizetype insertAt = sectionLine + 1;
    for (qsizetype i = sectionLine + 1; i < lines.size(); ++i) {
      if (!SectionName(lines[i]).isNull())
        break;
      if (!lines[i].trimmed().isEmpty())
        insertAt = i + 1;
    }
    lines.insert(insertAt, key + u'=' + encoded);
  } else {
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
      lines.append(QString());
    lines.append(u'[' + section + u']');
    lines.append(key + u'=' + encoded);
  }
}

void WriteLines(const QString &fileName, const QStringList &lines) {
  QByteArray bytes;
  for (const QString &line : lines) {
    bytes += line.toUtf8();
    bytes += '\n';
  }
  // The temporary file sits beside the target and replaces it by rename, so
  // the file on disk is always either the old or the new whole text.
  // Owner only: the files hold the encrypted logins and the outgoing account,
  // and a file that others may rewrite would redirect forwarded mail.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) ||
      !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
      file.write(bytes) != bytes.size() || !file.commit())
    throw TWriteError(
        QCoreApplication::translate("TIniFile", "Unable to write to %1").arg(fileName));
}

} // namespace

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) {}

bool TIniFile::TryParseInteger(const QString &text, int &value) {
  QStringView t(text);
  quint64 v = 0;
  // Hexadecimal covers the full 32 bits, so "$FFFFFFFF" is -1.
  if (t.startsWith(u'$') || t.startsWith(u"0x", Qt::CaseInsensitive)) {
    if (!ParseDigits(t.mid(t.startsWith(u'$') ? 1 : 2), 16, 0xFFFFFFFFu, v))
      return false;
    value = static_cast<int>(static_cast<quint32>(v));
    return true;
  }
  bool negative = t.startsWith(u'-');
  if (negative || t.startsWith(u'+'))
    t = t.mid(1);
  if (!ParseDigits(t, 10, negative ? 2147483648u : 2147483647u, v))
    return false;
  value = static_cast<int>(negative ? -static_cast<qint64>(v) : static_cast<qint64>(v));
  return true;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const {
  QString value;
  return LookUp(Lines(), section, key, value) ? value : def;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const {
  QString text;
  int value = 0;
  if (LookUp(Lines(), section, key, text) && TryParseInteger(text, value))
    return value;
  return def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const {
  QString value;
  return LookUp(Lines(), section, key, value);
}

QStringList TIniFile::Lines() const {
  return FPending ? *FPending : ReadLines(FFileName);
}

void TIniFile::BeginUpdate() {
  if (FUpdateDepth++ > 0)
    return;
  try {
    FPending = ReadForWriting(FFileName);
  } catch (...) {
    FUpdateDepth = 0;
    throw;
  }
}

void TIniFile::EndUpdate() {
  if (FUpdateDepth == 0 || --FUpdateDepth > 0)
    return;
  const QStringList lines = std::move(*FPending);
  FPending.reset();
  WriteLines(FFileName, lines);
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
  if (FPending) {
    SetValue(*FPending, section, key, value);
    return;
  }
  QStringList lines = ReadForWriting(FFileName);
  SetValue(lines, section, key, value);
  WriteLines(FFileName, lines);
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
