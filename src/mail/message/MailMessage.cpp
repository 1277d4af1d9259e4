#include "mail/message/MailMessage.h"

#include "core/Error.h"
#include "mail/message/BodyStore.h"
#include "mail/transport/MailStats.h"

#include <QCryptographicHash>

// GLib's headers use "signals" as a member name, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <cstring>
#include <optional>
#include <vector>

namespace {

// GMime wants one g_mime_init() per process before any other call.
void EnsureGMime() {
  static const bool initialised = [] {
    g_mime_init();
    return true;
  }();
  (void)initialised;
}

struct TGObjectUnref {
  void operator()(gpointer object) const {
    if (object)
      g_object_unref(object);
  }
};
template <typename T> using TGObject = std::unique_ptr<T, TGObjectUnref>;

struct TGFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using TGChars = std::unique_ptr<char, TGFree>;

struct TGStringFree {
  void operator()(GString *text) const { g_string_free(text, TRUE); }
};
using TGString = std::unique_ptr<GString, TGStringFree>;

QString TakeUtf8(char *text) {
  TGChars owned(text);
  return owned ? QString::fromUtf8(owned.get()) : QString();
}

// GMime 3.2 joins the payloads of adjacent B-encoded words of one charset
// before decoding them, and stops at the "=" padding of the first: the words
// after it are lost. The same bytes as Q-encoded words decode correctly and
// keep the joining that repairs characters split across words.
bool IsWordSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArray RewriteBase64Words(const QByteArray &text) {
  // Most fields hold no encoded word: nothing to do.
  qsizetype open = text.indexOf("=?");
  if (open < 0)
    return text;
  QByteArray result;
  qsizetype done = 0;
  const char *data = text.constData();
  const qsizetype size = text.size();
  for (; open >= 0; open = text.indexOf("=?", open + 2)) {
    // =?charset?B?payload?=  with no white space and no "?" inside the parts
    qsizetype p = open + 2;
    while (p < size && data[p] != '?' && !IsWordSpace(data[p]))
      ++p;
    if (p == open + 2 || p + 2 >= size || data[p] != '?' ||
        (data[p + 1] != 'B' && data[p + 1] != 'b') || data[p + 2] != '?')
      continue;
    const qsizetype charsetEnd = p;
    const qsizetype payload = p + 3;
    qsizetype q = payload;
    while (q < size && data[q] != '?' && !IsWordSpace(data[q]))
      ++q;
    if (q + 1 >= size || data[q] != '?' || data[q + 1] != '=')
      continue;
    result.append(data + done, open - done);
    const QByteArray bytes =
        QByteArray::fromBase64(QByteArray::fromRawData(data + payload, q - payload));
    result += "=?";
    result.append(data + open + 2, charsetEnd - open - 2);
    result += "?Q?";
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        result += c;
      } else {
        const auto byte = static_cast<unsigned char>(c);
        result += '=';
        result += hex[byte >> 4];
        result += hex[byte & 15];
      }
    }
    result += "?=";
    done = q + 2;
    open = q;
  }
  if (done == 0)
    return text;
  result.append(data + done, size - done);
  return result;
}

TGObject<InternetAddressList> ParseAddressList(const QByteArray &value) {
  return TGObject<InternetAddressList>(
      internet_address_list_parse(nullptr, RewriteBase64Words(value).constData()));
}

// Depth first, so that the first member of a leading group counts as first.
void CollectMailboxes(InternetAddressList *list, std::vector<InternetAddressMailbox *> &out) {
  if (!list)
    return;
  for (int i = 0; i < internet_address_list_length(list); ++i) {
    InternetAddress *address = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(address))
      out.push_back(INTERNET_ADDRESS_MAILBOX(address));
    else if (INTERNET_ADDRESS_IS_GROUP(address))
      CollectMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), out);
  }
}

InternetAddressMailbox *FirstMailbox(InternetAddressList *list) {
  std::vector<InternetAddressMailbox *> mailboxes;
  CollectMailboxes(list, mailboxes);
  return mailboxes.empty() ? nullptr : mailboxes.front();
}

// "Name: " plus the list, folded by GMime, ending in a newline.
QByteArray FormatAddressField(const char *name, InternetAddressList *list) {
  TGString text(g_string_new(name));
  g_string_append(text.get(), ": ");
  internet_address_list_encode(list, nullptr, text.get());
  return QByteArray(text->str, qsizetype(text->len));
}

bool IsWhitespace(char c) {
  return c == ' ' || c == '\t';
}

// A CR that does not end its line (or the text) becomes a space. On the wire
// every CR is a line end, so a CR kept inside a field would start a field of
// its own there ("a<CR>To: x") or end the header early ("<CR><CR><LF>").
bool HasBareCr(QByteArrayView line) {
  for (qsizetype i = 0; i + 1 < line.size(); ++i)
    if (line[i] == '\r' && line[i + 1] != '\n')
      return true;
  return false;
}

void FoldBareCr(QByteArray &line) {
  for (qsizetype i = 0; i + 1 < line.size(); ++i)
    if (line[i] == '\r' && line[i + 1] != '\n')
      line[i] = ' ';
}

// One header field exactly as retrieved: the name line and its continuation
// lines with their own line ends.
struct THeaderField {
  QByteArray Name; // empty for a line that is not a field (kept as it was)
  QByteArray Text;
};

// The name of the field a line starts, or empty when the line starts none.
QByteArray FieldName(const char *line, qsizetype length) {
  const void *colonAt = std::memchr(line, ':', length);
  if (!colonAt)
    return {};
  qsizetype end = static_cast<const char *>(colonAt) - line;
  while (end > 0 && IsWhitespace(line[end - 1]))
    --end;
  if (end == 0)
    return {};
  for (qsizetype i = 0; i < end; ++i)
    if (line[i] <= ' ' || line[i] > '~')
      return {};
  return QByteArray(line, end);
}

} // namespace

struct TMailMessage::TImpl {
  bool Retrieved = false;
  bool HeaderOnly = false;
  std::vector<THeaderField> Fields;
  TBodyStore Rest;               // the blank line after the header and the body, as retrieved
  std::optional<QString> Digest; // of the header as retrieved, made on first use

  const THeaderField *Find(const char *name) const {
    for (const THeaderField &field : Fields)
      if (!field.Name.isEmpty() && field.Name.compare(name, Qt::CaseInsensitive) == 0)
        return &field;
    return nullptr;
  }

  // Unfolded text after the colon; no CR or LF survives.
  static QByteArray Value(const THeaderField &field) {
    QByteArray value = field.Text.mid(field.Text.indexOf(':') + 1);
    value.replace('\r', QByteArray()).replace('\n', QByteArray());
    return value.trimmed();
  }

  QByteArray Value(const char *name) const {
    const THeaderField *field = Find(name);
    return field ? Value(*field) : QByteArray();
  }

  const QString &RetrievedDigest() {
    if (!Digest) {
      QCryptographicHash hash(QCryptographicHash::Sha256);
      for (const THeaderField &field : Fields) {
        QByteArray text = field.Text;
        hash.addData(text.replace("\r", QByteArray()));
      }
      Digest = QString::fromLatin1(hash.result().toHex());
    }
    return *Digest;
  }

  // Puts text where the first field of that name stood and drops the others;
  // appends it when there was none; an empty text removes the field.
  void Replace(const char *name, const QByteArray &text) {
    RetrievedDigest(); // the digest stays that of the header as retrieved
    bool placed = text.isEmpty();
    for (auto it = Fields.begin(); it != Fields.end();) {
      if (it->Name.isEmpty() || it->Name.compare(name, Qt::CaseInsensitive) != 0) {
        ++it;
      } else if (!placed) {
        it->Text = text;
        placed = true;
        ++it;
      } else {
        it = Fields.erase(it);
      }
    }
    if (placed)
      return;
    if (!Fields.empty() && !Fields.back().Text.endsWith('\n'))
      Fields.back().Text += "\r\n";
    Fields.push_back({QByteArray(name), text});
  }

  // Splits the header into fields; returns where the blank line after it
  // starts (raw.size() when there is none).
  qsizetype Split(const QByteArray &raw) {
    const char *data = raw.constData();
    const qsizetype size = raw.size();
    qsizetype pos = 0;
    while (pos < size) {
      const void *lf = std::memchr(data + pos, '\n', size - pos);
      const qsizetype end = lf ? static_cast<const char *>(lf) - data + 1 : size;
      QByteArrayView line(data + pos, end - pos);
      // A CR ending the text ends its line, as on the wire: fields added
      // later must not land behind it in the body. Only such lines are
      // copied before they are taken.
      QByteArray fixed;
      const bool crAtEnd = end == size && line.endsWith('\r');
      if (crAtEnd || HasBareCr(line)) {
        fixed = line.toByteArray();
        if (crAtEnd)
          fixed += '\n';
        FoldBareCr(fixed);
        line = fixed;
      }
      if (line == "\n" || line == "\r\n")
        break;
      if (IsWhitespace(line[0]) && !Fields.empty())
        Fields.back().Text += line;
      else
        Fields.push_back({FieldName(line.data(), line.size()), line.toByteArray()});
      pos = end;
    }
    return pos;
  }
};

TMailMessage::TMailMessage() : FImpl(std::make_unique<TImpl>()) {}

TMailMessage::~TMailMessage() = default;

std::unique_ptr<TMailMessage> TMailMessage::Parse(const QByteArray &raw) {
  {
    EnsureGMime();
    // GMime decides whether the text is a message at all. What goes out again
    // is the text itself, so that unchanged parts keep every byte.
    TGObject<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), raw.size()));
    TGObject<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    TGObject<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!parsed)
      throw TMailError(QStringLiteral("The server sent a text that is not a mail message."));
  }
  return ParseRetrieved(raw);
}

std::unique_ptr<TMailMessage> TMailMessage::ParseRetrieved(const QByteArray &raw) {
  TMessageBuilder builder;
  builder.Append(raw.constData(), raw.size());
  return builder.Finish();
}

namespace {

// Where the first empty line (after LF, an LF or CR LF) starting at from or
// later begins, or -1. One pass over the bytes, whatever the pieces: a POP3
// header arrives a line at a time.
qsizetype BlankLineAfter(const QByteArray &text, qsizetype from) {
  const char *data = text.constData();
  const qsizetype size = text.size();
  while (from < size) {
    const auto *found = static_cast<const char *>(std::memchr(data + from, '\n', size - from));
    if (!found)
      return -1;
    const qsizetype lf = found - data;
    if (lf + 1 < size && data[lf + 1] == '\n')
      return lf + 1;
    if (lf + 2 < size && data[lf + 1] == '\r' && data[lf + 2] == '\n')
      return lf + 1;
    from = lf + 1;
  }
  return -1;
}

} // namespace

TMessageBuilder::TMessageBuilder(bool headerOnly, std::shared_ptr<TBodyBudget> budget,
                                 TStatCounter *parseNs)
    : FHeaderOnly(headerOnly), FParseNs(parseNs), FBody(std::move(budget)) {}

TMessageBuilder::~TMessageBuilder() = default;

void TMessageBuilder::Append(const char *data, qsizetype size) {
  if (FHeaderDone) {
    FBody.Append(data, size);
    return;
  }
  const qsizetype searchFrom = std::max<qsizetype>(0, FHeader.size() - 2);
  FHeader.append(data, size);
  qsizetype blank = -1;
  if (FHeader.startsWith('\n') || FHeader.startsWith("\r\n")) {
    blank = 0;
  } else {
    blank = BlankLineAfter(FHeader, searchFrom);
  }
  if (blank < 0) {
    if (FHeader.size() <= MaxHeaderBytes)
      return;
    if (FHeaderOnly)
      throw TMailError(QStringLiteral("Protocol error: a message header larger than %1 MiB")
                           .arg(MaxHeaderBytes >> 20));
    // A whole message whose header never ends: the fields come from the
    // first part, the rest is kept as it came.
    blank = MaxHeaderBytes;
  }
  FHeaderDone = true;
  FBody.Append(FHeader.constData() + blank, FHeader.size() - blank);
  FHeader.truncate(blank);
}

std::unique_ptr<TMailMessage> TMessageBuilder::Finish() {
  TStatCounter unused;
  const TStatsTimer timer(FParseNs ? *FParseNs : unused);
  auto message = std::make_unique<TMailMessage>();
  TMailMessage::TImpl &d = *message->FImpl;
  d.Retrieved = true;
  d.HeaderOnly = FHeaderOnly;
  const qsizetype end = d.Split(FHeader);
  // Whatever the splitter did not take (a header without a final line end
  // is all taken) belongs before the body.
  if (end < FHeader.size()) {
    TBodyStore rest(FBody.Budget());
    rest.Append(FHeader.constData() + end, FHeader.size() - end);
    FBody.ReadAll([&](const char *data, qsizetype size) { rest.Append(data, size); });
    FBody = std::move(rest);
  }
  d.Rest = std::move(FBody);
  d.Rest.Seal();
  FHeader.clear();
  return message;
}

QString TMailMessage::HeaderDigest() const {
  return FImpl->Retrieved ? FImpl->RetrievedDigest() : QString();
}

QByteArray TMailMessage::RawField(const char *name) const {
  return FImpl->Value(name);
}

bool TMailMessage::IsHeaderOnly() const {
  return FImpl->HeaderOnly;
}

bool TMailMessage::IsEmpty() const {
  return !FImpl->Retrieved;
}

QString TMailMessage::Subject() const {
  const THeaderField *field = FImpl->Find("Subject");
  if (!field)
    return {};
  EnsureGMime();
  return TakeUtf8(g_mime_utils_header_decode_text(
      nullptr, RewriteBase64Words(TImpl::Value(*field)).constData()));
}

void TMailMessage::From(QString *name, QString *address) const {
  EnsureGMime();
  const auto list = ParseAddressList(FImpl->Value("From"));
  InternetAddressMailbox *mailbox = FirstMailbox(list.get());
  if (name) {
    const char *text = mailbox ? internet_address_get_name(INTERNET_ADDRESS(mailbox)) : nullptr;
    *name = text ? QString::fromUtf8(text) : QString();
  }
  if (address)
    *address = mailbox ? QString::fromUtf8(internet_address_mailbox_get_addr(mailbox)) : QString();
}

QString TMailMessage::FromName() const {
  QString name;
  From(&name, nullptr);
  return name;
}

QString TMailMessage::FromAddress() const {
  QString address;
  From(nullptr, &address);
  return address;
}

QString TMailMessage::SenderAddress() const {
  EnsureGMime();
  const auto list = ParseAddressList(FImpl->Value("Sender"));
  InternetAddressMailbox *mailbox = FirstMailbox(list.get());
  return mailbox ? QString::fromUtf8(internet_address_mailbox_get_addr(mailbox)) : QString();
}

QStringList TMailMessage::ToAddresses() const {
  EnsureGMime();
  QStringList result;
  for (const THeaderField &field : FImpl->Fields) {
    if (field.Name.compare("To", Qt::CaseInsensitive) != 0)
      continue;
    const auto list = ParseAddressList(TImpl::Value(field));
    std::vector<InternetAddressMailbox *> mailboxes;
    CollectMailboxes(list.get(), mailboxes);
    for (InternetAddressMailbox *mailbox : mailboxes)
      result << QString::fromUtf8(internet_address_mailbox_get_addr(mailbox));
  }
  return result;
}

void TMailMessage::SetFromAddress(const QString &address) {
  // The address also becomes the envelope sender: nothing in it may break a
  // header line or an SMTP command.
  for (const QChar c : address)
    if (c.unicode() <= ' ' || c.unicode() == 0x7f || c == u'<' || c == u'>')
      throw TMailError(QStringLiteral("Invalid e-mail address: %1").arg(address.simplified()));
  EnsureGMime();
  auto list = ParseAddressList(FImpl->Value("From"));
  if (!list)
    list.reset(internet_address_list_new());
  const QByteArray utf8 = address.toUtf8();
  if (InternetAddressMailbox *mailbox = FirstMailbox(list.get())) {
    internet_address_mailbox_set_addr(mailbox, utf8.constData());
  } else {
    TGObject<InternetAddress> added(internet_address_mailbox_new(nullptr, utf8.constData()));
    internet_address_list_add(list.get(), added.get());
  }
  FImpl->Replace("From", FormatAddressField("From", list.get()));
}

void TMailMessage::SetToList(const QString &addresses) {
  EnsureGMime();
  QString text = addresses;
  text.replace(u'\r', u' ').replace(u'\n', u' ');
  TGObject<InternetAddressList> list(
      internet_address_list_parse(nullptr, text.toUtf8().constData()));
  const bool any = list && internet_address_list_length(list.get()) > 0;
  FImpl->Replace("To", any ? FormatAddressField("To", list.get()) : QByteArray());
}

void TMailMessage::SetSubject(const QString &subject) {
  EnsureGMime();
  // GMime encodes and folds the value (control characters end up inside an
  // encoded word, so a subject cannot start a header line of its own).
  TGObject<GMimeHeaderList> headers(g_mime_header_list_new(nullptr));
  g_mime_header_list_set(headers.get(), "Subject", subject.toUtf8().constData(), "utf-8");
  TGChars text(g_mime_header_list_to_string(headers.get(), nullptr));
  FImpl->Replace("Subject", QByteArray(text.get()));
}

void TMailMessage::WriteText(const std::function<void(const char *, qsizetype)> &consume) const {
  for (const THeaderField &field : FImpl->Fields)
    consume(field.Text.constData(), field.Text.size());
  FImpl->Rest.ReadAll(consume);
}

QByteArray TMailMessage::ToWire() const {
  QByteArray wire;
  TWireEncoder encoder([&](const char *data, qsizetype size) { wire.append(data, size); }, false);
  WriteText([&](const char *data, qsizetype size) { encoder.Add(data, size); });
  encoder.Finish();
  return wire;
}

void TMailMessage::WriteData(const std::function<void(const char *, qsizetype)> &consume) const {
  TWireEncoder encoder(consume, true);
  WriteText([&](const char *data, qsizetype size) { encoder.Add(data, size); });
  encoder.Finish();
}

TWireEncoder::TWireEncoder(std::function<void(const char *, qsizetype)> consume, bool dataPayload)
    : FConsume(std::move(consume)), FData(dataPayload) {
  FOut.reserve(Chunk + 8);
}

// Every line end becomes CRLF, also a lone CR or LF: SMTP forbids bare CR and
// LF and servers disagree on how they read them.
void TWireEncoder::Add(const char *data, qsizetype size) {
  const char *end = data + size;
  while (data < end) {
    if (FPendingCr) {
      FPendingCr = false;
      FOut += "\r\n";
      FLineStart = true;
      if (*data == '\n') {
        ++data;
        continue;
      }
    }
    const char c = *data;
    if (c == '\r') {
      FPendingCr = true;
      ++data;
    } else if (c == '\n') {
      FOut += "\r\n";
      FLineStart = true;
      ++data;
    } else {
      if (FLineStart && FData && c == '.')
        FOut += '.';
      // The rest of the line up to the next CR or LF in one piece.
      const char *stop = data;
      while (stop < end && *stop != '\r' && *stop != '\n')
        ++stop;
      FOut.append(data, stop - data);
      FLineStart = false;
      data = stop;
    }
    if (FOut.size() >= Chunk) {
      FConsume(FOut.constData(), FOut.size());
      FOut.clear();
    }
  }
}

void TWireEncoder::Finish() {
  if (FPendingCr) {
    FPendingCr = false;
    FOut += "\r\n";
    FLineStart = true;
  }
  if (FData) {
    if (!FLineStart)
      FOut += "\r\n";
    FOut += ".\r\n";
  }
  if (!FOut.isEmpty())
    FConsume(FOut.constData(), FOut.size());
  FOut.clear();
}

QByteArray DotStuff(const QByteArray &wire) {
  QByteArray data;
  TWireEncoder encoder([&](const char *bytes, qsizetype size) { data.append(bytes, size); }, true);
  encoder.Add(wire.constData(), wire.size());
  encoder.Finish();
  return data;
}
