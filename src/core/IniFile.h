#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The INI layer every stored file goes through. Outside an update each call
// opens the file by its path, does its one read or write and closes it again:
// nothing is cached.
//
// Reading: section and key names match regardless of case; spaces at both ends
// of a value are dropped and one pair of enclosing quotes (' or ") removed.
// Files may be UTF-8 (with or without BOM) or UTF-16LE with BOM, CRLF or LF.
// A missing file, section or key gives the caller's default; reading never
// creates a file.
//
// Writing: creates the file and the section when missing, writes UTF-8 without
// BOM, and replaces the file atomically (temporary file + rename), so every
// single write leaves a whole file behind. A refused write raises TWriteError
// "Unable to write to <path>".
//
// Updates: the keys of one record go in one write. Between BeginUpdate and
// EndUpdate the file is read once and every read and write works on that copy
// in memory; EndUpdate replaces the file once. The text written is the same
// as the same writes made one by one. Updates nest: the outermost EndUpdate
// writes. An object destroyed inside an update (an error on the way) writes
// nothing, so the file keeps its old text.
class TIniFile {
public:
  explicit TIniFile(QString fileName);

  const QString &FileName() const { return FFileName; }

  QString ReadString(const QString &section, const QString &key, const QString &def) const;
  // Decimal, or hexadecimal with "$" or "0x"; anything else gives def.
  int ReadInteger(const QString &section, const QString &key, int def) const;
  // Read as an integer: non-zero is true; not an integer gives def.
  bool ReadBool(const QString &section, const QString &key, bool def) const;

  bool ValueExists(const QString &section, const QString &key) const;

  void WriteString(const QString &section, const QString &key, const QString &value);
  void WriteInteger(const QString &section, const QString &key, int value);
  void WriteBool(const QString &section, const QString &key, bool value);

  // Raises TWriteError when an existing file cannot be read.
  void BeginUpdate();
  void EndUpdate();

  // Pure parsing helpers, exposed for the settings model and tests.
  static bool TryParseInteger(const QString &text, int &value);

private:
  QStringList Lines() const;

  QString FFileName;
  std::optional<QStringList> FPending; // the file's lines during an update
  int FUpdateDepth = 0;
};
