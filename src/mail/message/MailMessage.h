#pragma once

#include "mail/message/BodyStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class TStatCounter;

// The largest header a header fetch may bring: a real one is a few KiB.
constexpr qsizetype MaxHeaderBytes = qsizetype(4) << 20;

// One parsed mail message (GMime underneath). Header-only or whole, as it was
// retrieved. Unchanged headers and body parts are written back byte for byte.
class TMailMessage {
public:
  TMailMessage(); // empty message (a RETR the server refused)
  ~TMailMessage();
  TMailMessage(const TMailMessage &) = delete;
  TMailMessage &operator=(const TMailMessage &) = delete;

  // Parses raw RFC 5322 text (CRLF or LF line ends). Header-only text is fine.
  // A CR inside a header line that does not end it reads as a space, as it
  // is written, so the header on the wire has the fields that were read.
  // Raises TMailError when the text cannot be parsed at all.
  static std::unique_ptr<TMailMessage> Parse(const QByteArray &raw);
  // Same, for text read from a mailbox: never raises. Text that is not a
  // proper message keeps its bytes and gives what fields it can (often none),
  // so one odd message does not hide the others.
  static std::unique_ptr<TMailMessage> ParseRetrieved(const QByteArray &raw);

  // True when nothing was retrieved; setters do not change that.
  bool IsEmpty() const;
  // True for the header of a header fetch: not a message to send on.
  bool IsHeaderOnly() const;

  QString Subject() const;     // decoded (RFC 2047), empty when missing
  QString FromName() const;    // display name of the first From address
  QString FromAddress() const; // address of the first From address
  // Both at once (one parse of the field); either pointer may be null.
  void From(QString *name, QString *address) const;
  QString SenderAddress() const;   // address of the Sender field, empty when none
  QStringList ToAddresses() const; // addresses of the To list
  // SHA-256 of the header fields as retrieved (line ends ignored), hex;
  // empty for an empty message; not changed by the setters. Identifies a
  // message that has no subject.
  QString HeaderDigest() const;
  // The unfolded text of the first field of that name as retrieved, empty
  // when there is none.
  QByteArray RawField(const char *name) const;

  // Replaces the address of the first From mailbox; the display name stays.
  // Adds a From field when there is none. Raises TMailError for an address
  // holding white space, control characters or angle brackets.
  void SetFromAddress(const QString &address);
  // Replaces the To list with a comma-separated address list; a text without
  // any address removes the To field.
  void SetToList(const QString &addresses);
  void SetSubject(const QString &subject);

  // The message for SMTP DATA: CRLF line ends, not dot-stuffed, no final ".".
  // Fields and body parts that were not changed keep their bytes.
  QByteArray ToWire() const;
  // The SMTP DATA payload, handed on in pieces: the wire form dot-stuffed and
  // ended by CRLF "." CRLF. A large message is never whole in memory.
  void WriteData(const std::function<void(const char *, qsizetype)> &consume) const;

private:
  friend class TMessageBuilder;
  // The text as retrieved (fields as changed), in pieces.
  void WriteText(const std::function<void(const char *, qsizetype)> &consume) const;

  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Builds a retrieved message from text that arrives in pieces: the header is
// kept in memory, the rest goes to a TBodyStore. headerOnly is for a header
// fetch, where a header beyond MaxHeaderBytes raises TMailError; a whole
// message with a header that large keeps its first part as the header.
// parseNs, when given, gets the time spent parsing.
class TMessageBuilder {
public:
  explicit TMessageBuilder(bool headerOnly = false, std::shared_ptr<TBodyBudget> budget = {},
                           TStatCounter *parseNs = nullptr);
  ~TMessageBuilder();
  TMessageBuilder(const TMessageBuilder &) = delete;
  TMessageBuilder &operator=(const TMessageBuilder &) = delete;

  void Append(const char *data, qsizetype size);
  void Append(QByteArrayView bytes) { Append(bytes.data(), bytes.size()); }
  // The message; the builder is empty afterwards.
  std::unique_ptr<TMailMessage> Finish();

private:
  bool FHeaderOnly;
  TStatCounter *FParseNs;
  bool FHeaderDone = false;
  QByteArray FHeader;
  TBodyStore FBody;
};

// Message text to wire form, piece by piece: every line end becomes CRLF;
// for a DATA payload also dot-stuffed and ended by CRLF "." CRLF.
class TWireEncoder {
public:
  TWireEncoder(std::function<void(const char *, qsizetype)> consume, bool dataPayload);
  void Add(const char *data, qsizetype size);
  void Finish();

private:
  static constexpr qsizetype Chunk = 64 << 10;
  std::function<void(const char *, qsizetype)> FConsume;
  bool FData;
  bool FPendingCr = false;
  bool FLineStart = true;
  QByteArray FOut;
};

// The DATA payload for SMTP: every line that starts with "." gets a second
// one, and the text ends with CRLF "." CRLF.
QByteArray DotStuff(const QByteArray &wire);
