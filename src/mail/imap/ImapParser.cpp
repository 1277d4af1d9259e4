/*
 * Turns one raw IMAP response, with its literals already inlined after their "{n}" markers, into a
 * TImapResponse. The tag and first word are read as plain words; status and continuation lines
 * keep the rest of their first line as text, and untagged data is parsed into nested TImapValue
 * items by a tokenizer that walks the bytes forward with a single position. MayCarryLiterals and
 * TrailingLiteralSize look only at a first line, telling whether it may announce a literal and how
 * large it is. Malformed input raises TMailError, and the literal and nesting bounds from the
 * header are enforced during parsing. FetchItem then finds one named item in a parsed FETCH.
 */
#include "mail/imap/ImapParser.h"

#include "core/Error.h"

#include <QList>
#include <algorithm>

namespace {

[[noreturn]] void Malformed(const char *what) {
  throw TMailError(
      QStringLiteral("Protocol error: malformed IMAP response (%1)").arg(QLatin1String(what)));
}

// Holds a reference to the raw bytes, so they must outlive the tokenizer; FPos only ever moves
// forward, and Values relies on AtEnd to skip spaces before each Value.
class TTokenizer {
public:
  explicit TTokenizer(const QByteArray &raw) : FRaw(raw) {}

  // The first CR or LF outside a literal ends the values, so the trailing line break never becomes
  // a token.
  bool AtEnd() {
    SkipSpaces();
    return FPos >= FRaw.size() || FRaw[FPos] == '\r' || FRaw[FPos] == '\n';
  }

  // A word up to the next space (tags, numbers, response names).
  QByteArray Word() {
    SkipSpaces();
    const qsizetype start = FPos;
    while (FPos < FRaw.size() && FRaw[FPos] != ' ' && FRaw[FPos] != '\r' && FRaw[FPos] != '\n')
      ++FPos;
    return FRaw.mid(start, FPos - start);
  }

  // The rest of the first line, as text.
  QByteArray RestOfLine() {
    SkipSpaces();
    // FPos is left on the '\n' (or at the end), so a later Word would return empty; "A1 OK
    // done\r\n" gives "done".
    qsizetype end = FRaw.indexOf('\n', FPos);
    if (end < 0)
      end = FRaw.size();
    QByteArray text = FRaw.mid(FPos, end - FPos);
    if (text.endsWith('\r'))
      text.chop(1);
    FPos = end;
    return text;
  }

  // The top level (inList false) ends at the line end, and a stray ')' there is malformed; inside
  // a list, reaching the line end before ')' is malformed.
  std::vector<TImapValue> Values(bool inList) {
    std::vector<TImapValue> values;
    for (;;) {
      if (AtEnd()) {
        if (inList)
          Malformed("unclosed list");
        return values;
      }
      if (FRaw[FPos] == ')') {
        if (!inList)
          Malformed("unexpected \")\"");
        ++FPos;
        return values;
      }
      values.push_back(Value());
    }
  }

private:
  void SkipSpaces() {
    while (FPos < FRaw.size() && FRaw[FPos] == ' ')
      ++FPos;
  }

  TImapValue Value() {
    TImapValue value;
    const char c = FRaw[FPos];
    if (c == '(') {
      // The 65th nested '(' is refused before recursing, which bounds stack use; FDepth drops
      // again once the list closes.
      if (++FDepth > MaxImapNesting)
        Malformed("lists nested too deeply");
      ++FPos;
      value.Kind = TImapValue::ikList;
      value.Items = Values(true);
      --FDepth;
    } else if (c == '"') {
      value.Kind = TImapValue::ikString;
      value.Text = Quoted();
    } else if (c == '{') {
      value.Kind = TImapValue::ikString;
      value.Text = Literal();
    } else {
      value.Text = Atom();
      if (value.Text.compare("NIL", Qt::CaseInsensitive) == 0)
        value.Kind = TImapValue::ikNil;
    }
    return value;
  }

  // Starts on the opening quote; a backslash takes the next byte literally, so the quoted text
  // a\"b yields a"b; a line break or the end of input before the closing quote is malformed.
  QByteArray Quoted() {
    QByteArray text;
    for (++FPos; FPos < FRaw.size(); ++FPos) {
      char c = FRaw[FPos];
      if (c == '"') {
        ++FPos;
        return text;
      }
      if (c == '\r' || c == '\n')
        break;
      if (c == '\\') {
        if (++FPos >= FRaw.size())
          break;
        c = FRaw[FPos];
      }
      text += c;
    }
    Malformed("unterminated quoted string");
  }

  // "{5}\r\nhello" yields hello, and "{5+}" reads the same; "{}" fails the number conversion, and
  // a size over MaxImapLiteral or fewer than n bytes after the CRLF is malformed.
  QByteArray Literal() {
    const qsizetype close = FRaw.indexOf('}', FPos);
    if (close < 0)
      Malformed("unterminated literal size");
    QByteArray digits = FRaw.mid(FPos + 1, close - FPos - 1);
    if (digits.endsWith('+'))
      digits.chop(1);
    bool ok = false;
    const qint64 size = digits.toLongLong(&ok);
    if (!ok || size < 0 || size > MaxImapLiteral)
      Malformed("bad literal size");
    FPos = close + 1;
    if (FRaw.mid(FPos, 2) != "\r\n" || FRaw.size() - (FPos + 2) < size)
      Malformed("literal data missing");
    FPos += 2;
    const QByteArray data = FRaw.mid(FPos, size);
    FPos += size;
    return data;
  }

  // An atom; a "[...]" section part (BODY[HEADER.FIELDS (A B)]) may hold
  // spaces and parentheses, and a "<n>" partial suffix may follow it.
  QByteArray Atom() {
    const qsizetype start = FPos;
    int depth = 0;
    while (FPos < FRaw.size()) {
      const char c = FRaw[FPos];
      if (c == '\r' || c == '\n')
        break;
      if (c == '[')
        ++depth;
      else if (c == ']' && depth > 0)
        --depth;
      else if (depth == 0 && (c == ' ' || c == '(' || c == ')' || c == '"' || c == '{'))
        break;
      ++FPos;
    }
    if (FPos == start)
      Malformed("empty atom");
    return FRaw.mid(start, FPos - start);
  }

  const QByteArray &FRaw;
  qsizetype FPos = 0;
  int FDepth = 0; // lists open around FPos
};

bool IsStatus(const QByteArray &word) {
  return word == "OK" || word == "NO" || word == "BAD" || word == "PREAUTH" || word == "BYE";
}

} // namespace

// Looks at the first 64 bytes only. "* 3 EXISTS" skips the number and finds EXISTS, giving true;
// "A1 OK [ALERT] {5}" finds OK, giving false; a line too short to reach the deciding word gives
// true.
bool MayCarryLiterals(const QByteArray &firstLine) {
  // The first three words decide: "+ ...", "tag STATUS ...", "* STATUS ...",
  // "* n STATUS ..." carry text, not data.
  const char *data = firstLine.constData();
  const qsizetype size = std::min<qsizetype>(firstLine.size(), 64);
  QByteArrayView words[3];
  int count = 0;
  for (qsizetype pos = 0; pos <= size && count < 3;) {
    qsizetype end = pos;
    while (end < size && data[end] != ' ')
      ++end;
    words[count++] = QByteArrayView(data + pos, end - pos);
    pos = end + 1;
  }
  if (count == 0 || words[0] == "+")
    return false;
  int index = 1;
  if (words[0] == "*" && count > 1 && !words[1].isEmpty() &&
      std::all_of(words[1].begin(), words[1].end(), [](char c) { return c >= '0' && c <= '9'; }))
    index = 2;
  if (count <= index)
    return true;
  const QByteArrayView word = words[index];
  for (const char *status : {"OK", "NO", "BAD", "PREAUTH", "BYE"})
    if (word.compare(QByteArrayView(status), Qt::CaseInsensitive) == 0)
      return false;
  return true;
}

// "{12}" and "{12+}" both give 12, while "{}" and "{+}" give -1; at most 18 digits are accepted,
// so value * 10 cannot overflow a qint64.
qint64 TrailingLiteralSize(const QByteArray &line) {
  if (!line.endsWith('}'))
    return -1;
  const qsizetype open = line.lastIndexOf('{');
  if (open < 0)
    return -1;
  qsizetype end = line.size() - 1;
  if (end > open + 1 && line[end - 1] == '+')
    --end;
  const qsizetype digits = end - open - 1;
  if (digits <= 0 || digits > 18)
    return -1;
  qint64 value = 0;
  for (qsizetype i = open + 1; i < end; ++i) {
    const char c = line[i];
    if (c < '0' || c > '9')
      return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

TImapResponse ParseImapResponse(const QByteArray &raw) {
  TTokenizer tokens(raw);
  TImapResponse response;
  response.Tag = tokens.Word();
  if (response.Tag.isEmpty())
    Malformed("empty line");
  if (response.Tag == "+") {
    response.Text = tokens.RestOfLine();
    return response;
  }
  // Upper-cased so that "a1 ok" matches IsStatus, which compares exact upper-case words.
  QByteArray word = tokens.Word().toUpper();
  if (response.Tag != "*") {
    if (!IsStatus(word))
      Malformed("tagged response without status");
    response.Status = word;
    response.Text = tokens.RestOfLine();
    return response;
  }
  bool isNumber = false;
  const qint64 number = word.toLongLong(&isNumber);
  if (isNumber) {
    response.Number = number;
    word = tokens.Word().toUpper();
  }
  // A leading number makes even a status word a data name: "* 3 BYE" gets Name BYE, while "* BYE
  // x" gets Status BYE.
  if (IsStatus(word) && !isNumber) {
    response.Status = word;
    response.Text = tokens.RestOfLine();
    return response;
  }
  response.Name = word;
  try {
    response.Data = tokens.Values(false);
  } catch (const TMailError &) {
    // Only FETCH data is used; other untagged data we cannot read is ignored.
    if (response.Name == "FETCH")
      throw;
    response.Data.clear();
  }
  return response;
}

// Items are read as name/value pairs at even positions, and a trailing name without a value is
// ignored; "(UID 7 FLAGS (\Seen))" looked up as "uid" gives the atom 7.
const TImapValue *FetchItem(const TImapResponse &response, const QByteArray &name) {
  if (response.Name != "FETCH" || response.Data.empty() ||
      response.Data[0].Kind != TImapValue::ikList)
    return nullptr;
  const std::vector<TImapValue> &items = response.Data[0].Items;
  for (size_t i = 0; i + 1 < items.size(); i += 2)
    if (items[i].Kind == TImapValue::ikAtom &&
        items[i].Text.compare(name, Qt::CaseInsensitive) == 0)
      return &items[i + 1];
  return nullptr;
}
