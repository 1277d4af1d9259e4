/*
 * Packs four UTF-8 texts into one byte block, each preceded by its length, and reads them back as
 * views into that block. Pack builds the block, or nothing at all when every text is empty. Fields
 * walks it from the start on each call. Get, Utf8 and Set each rescan, and Set rebuilds the whole
 * block with one field replaced.
 */
#include "mail/message/MessageHeader.h"

#include <array>

namespace {

constexpr int FieldCount = 4;

void AppendLength(QByteArray &out, qsizetype length) {
  // Seven bits per byte, low bits first, high bit set while more follow. For example, 300 becomes
  // 0xAC then 0x02.
  do {
    const auto low = char(length & 0x7f);
    length >>= 7;
    out += length ? char(low | 0x80) : low;
  } while (length);
}

// The fields of packed as views into it; all empty for an empty block.
std::array<QByteArrayView, FieldCount> Fields(const QByteArray &packed) {
  std::array<QByteArrayView, FieldCount> fields;
  const char *at = packed.constData();
  const char *end = at + packed.size();
  for (QByteArrayView &field : fields) {
    qsizetype length = 0;
    // Stops at the block's end even when a "more" bit is left set.
    for (int shift = 0; at < end; shift += 7) {
      const auto byte = static_cast<unsigned char>(*at++);
      length |= qsizetype(byte & 0x7f) << shift;
      if (!(byte & 0x80))
        break;
    }
    // Clamped so a truncated block gives a shorter view and never reads past its end.
    length = std::min(length, qsizetype(end - at));
    field = QByteArrayView(at, length);
    at += length;
  }
  return fields;
}

QByteArray Pack(const std::array<QByteArray, FieldCount> &texts) {
  qsizetype size = 0;
  for (const QByteArray &text : texts)
    size += text.size();
  if (size == 0)
    return {};
  QByteArray packed;
  // Two length bytes per field cover texts under 16384 bytes; longer ones make the block grow.
  packed.reserve(size + 2 * FieldCount);
  for (const QByteArray &text : texts) {
    AppendLength(packed, text.size());
    packed += text;
  }
  // Exactly its size: a record lives as long as its check, and many do.
  packed.squeeze();
  return packed;
}

} // namespace

TRecordTexts::TRecordTexts(const QString &uid, const QString &senderName,
                           const QString &senderAddress, const QString &subject)
    : FPacked(Pack({uid.toUtf8(), senderName.toUtf8(), senderAddress.toUtf8(), subject.toUtf8()})) {
}

QString TRecordTexts::Get(TField field) const {
  return QString::fromUtf8(Fields(FPacked)[field]);
}

// The view points into FPacked and lasts only until the next Set or the record's end.
QByteArrayView TRecordTexts::Utf8(TField field) const {
  return Fields(FPacked)[field];
}

void TRecordTexts::Set(TField field, const QString &text) {
  const auto fields = Fields(FPacked);
  std::array<QByteArray, FieldCount> texts;
  for (int i = 0; i < FieldCount; ++i)
    texts[i] = i == field ? text.toUtf8() : fields[i].toByteArray();
  FPacked = Pack(texts);
}
