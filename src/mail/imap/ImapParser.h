#pragma once

#include <QByteArray>
#include <vector>

// One data item of an IMAP response (RFC 3501 syntax).
struct TImapValue {
  enum TKind { ikAtom, ikString, ikNil, ikList };
  TKind Kind = ikAtom;
  QByteArray Text;               // atom or string (quoted strings unescaped, literals as sent)
  std::vector<TImapValue> Items; // ikList
};

// One complete response: a status response ("A1 OK ...", "* BYE ..."),
// a continuation request ("+ ...") or untagged data ("* 3 EXISTS",
// "* 2 FETCH (...)", "* CAPABILITY ...").
struct TImapResponse {
  QByteArray Tag;               // "*", "+" or the tag of a command
  QByteArray Status;            // OK, NO, BAD, PREAUTH or BYE, upper case; empty for data
  qint64 Number = -1;           // the leading number of "* n NAME"
  QByteArray Name;              // EXISTS, FETCH, CAPABILITY ... upper case
  std::vector<TImapValue> Data; // what follows Name
  QByteArray Text;              // the text after a status or after "+"
};

// Largest literal accepted: beyond it the response is a protocol error.
constexpr qint64 MaxImapLiteral = qint64(256) << 20;
// Largest response, all its lines and literals together: one literal at the
// limit plus room for the lines around it.
constexpr qint64 MaxImapResponse = MaxImapLiteral + (qint64(1) << 20);
// Deepest nesting of parenthesised lists accepted (real responses need a
// handful; each level costs stack while parsing).
constexpr int MaxImapNesting = 64;

// False for status responses and continuation requests, whose text may end
// in something that looks like a literal but is not one.
bool MayCarryLiterals(const QByteArray &firstLine);

// The size announced by a "{n}" (or "{n+}") at the end of a line, or -1.
qint64 TrailingLiteralSize(const QByteArray &line);

// Parses one response whose literals are inlined as "{n}\r\n" followed by
// the n bytes. Raises TMailError on malformed input.
TImapResponse ParseImapResponse(const QByteArray &raw);

// The value of a FETCH data item (for example "FLAGS", "UID", "BODY[]"),
// matched case-insensitively, or nullptr.
const TImapValue *FetchItem(const TImapResponse &response, const QByteArray &name);
