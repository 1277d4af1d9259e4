#include "mail/MailMessage.h"

#include "core/Error.h"
#include "mail/MailStats.h"

#include <QCryptographicHash>

// GLib's headers use "signals" as a member name, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <QRegularExpression>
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
QByteArray RewriteBase64Words(const QByteArray &text) {
  static const QRegularExpression word(QStringLiteral("=\\?([^?\\s]+)\\?[Bb]\\?([^?\\s]*)\\?="));
  const QString source = QString::fromLatin1(text);
  QByteArray result;
  qsizetype done = 0;
  for (auto it = word.globalMatch(source); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    result += text.mid(done, match.capturedStart() - done);
    const QByteArray bytes = QByteArray::fromBase64(match.captured(2).toLatin1());
    result += "=?" + match.captured(1).toLatin1() + "?Q?";
    for (const char c : bytes) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        result += c;
      else
        result += '=' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
    }
    result += "?=";
    done = match.capturedEnd();
  }
  result += text.mid(done);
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

QByteArray FieldName(const QByteArray &line) {
  const qsizetype colon = line.indexOf(':');
  if (colon <= 0)
    return {};
  QByteArray name = line.left(colon);
  while (!name.isEmpty() && IsWhitespace(name.back()))
    name.chop(1);
  for (const char c : name)
    if (c <= ' ' || c > '~')
      return {};
  return name;
}

} // namespace

struct TMailMessage::TImpl {
  bool Retrieved = false;
  std::vector<THeaderField> Fields;
  QByteArray Rest;               // the blank line after the header and the body, as retrieved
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

  void Split(const QByteArray &raw) {
    qsizetype pos = 0;
    while (pos < raw.size()) {
      qsizetype end = raw.indexOf('\n', pos);
      end = end < 0 ? raw.size() : end + 1;
      QByteArray line = raw.mid(pos, end - pos);
      FoldBareCr(line);
      if (line == "\n" || line == "\r\n") {
        break;
      } else if (IsWhitespace(line.front()) && !Fields.empty()) {
        Fields.back().Text += line;
      } else {
        Fields.push_back({FieldName(line), line});
      }
      pos = end;
    }
    Rest = raw.mid(pos);
  }
};

TMailMessage::TMailMessage() : FImpl(std::make_unique<TImpl>()) {}

TMailMessage::~TMailMessage() = default;

std::unique_ptr<TMailMessage> TMailMessage::Parse(const QByteArray &raw) {
  {
    const TStatsTimer timer(MailStats().ParseNs);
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
  const TStatsTimer timer(MailStats().ParseNs);
  auto message = std::make_unique<TMailMessage>();
  message->FImpl->Retrieved = true;
  message->FImpl->Split(raw);
  return message;
}

QString TMailMessage::HeaderDigest() const {
  return FImpl->Retrieved ? FImpl->RetrievedDigest() : QString();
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

QString TMailMessage::FromName() const {
  EnsureGMime();
  const auto list = ParseAddressList(FImpl->Value("From"));
  InternetAddressMailbox *mailbox = FirstMailbox(list.get());
  const char *name = mailbox ? internet_address_get_name(INTERNET_ADDRESS(mailbox)) : nullptr;
  return name ? QString::fromUtf8(name) : QString();
}

QString TMailMessage::FromAddress() const {
  EnsureGMime();
  const auto list = ParseAddressList(FImpl->Value("From"));
  InternetAddressMailbox *mailbox = FirstMailbox(list.get());
  return mailbox ? QString::fromUtf8(internet_address_mailbox_get_addr(mailbox)) : QString();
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

QByteArray TMailMessage::ToWire() const {
  QByteArray text;
  for (const THeaderField &field : FImpl->Fields)
    text += field.Text;
  text += FImpl->Rest;

  // Every line end becomes CRLF, also a lone CR: SMTP forbids bare CR and LF
  // and servers disagree on how they read them. GMime's DOS newline output is
  // not used because it can leave the last line end a bare LF.
  QByteArray wire;
  wire.reserve(text.size() + text.size() / 16 + 2);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      wire += "\r\n";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else {
      wire += c;
    }
  }
  return wire;
}

QByteArray DotStuff(const QByteArray &wire) {
  if (wire.isEmpty())
    return QByteArrayLiteral(".\r\n");
  QByteArray data;
  data.reserve(wire.size() + wire.size() / 64 + 8);
  for (qsizetype i = 0; i < wire.size(); ++i) {
    if (wire[i] == '.' && (i == 0 || wire[i - 1] == '\n'))
      data += '.';
    data += wire[i];
  }
  if (!data.endsWith("\r\n"))
    data += "\r\n";
  data += ".\r\n";
  return data;
}
