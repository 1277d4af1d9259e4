// The IMAP response parser on arbitrary bytes: it must return a response or
// raise TMailError, nothing else.

#include "core/Error.h"
#include "mail/imap/ImapParser.h"

#include <cstdint>

namespace {

// Walks every value, as the client does when it looks for items.
size_t CountValues(const std::vector<TImapValue> &values) {
  size_t n = values.size();
  for (const TImapValue &value : values)
    n += CountValues(value.Items);
  return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
  const qsizetype lineEnd = raw.indexOf('\n');
  const QByteArray firstLine = lineEnd < 0 ? raw : raw.left(lineEnd);
  (void)MayCarryLiterals(firstLine);
  (void)TrailingLiteralSize(firstLine);
  try {
    const TImapResponse response = ParseImapResponse(raw);
    (void)CountValues(response.Data);
    for (const char *item : {"FLAGS", "UID", "BODY[]", "RFC822.HEADER", "BODY[HEADER]"})
      (void)FetchItem(response, item);
  } catch (const TMailError &) {
    // Malformed input is refused with this error; that is the expected way out.
  }
  return 0;
}
