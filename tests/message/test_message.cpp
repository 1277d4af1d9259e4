/*
 * Unit tests for parsing and rewriting mail messages, dot-stuffing, content identities, packed
 * record texts, and the bounded known-message list with its record file. The helpers in the
 * anonymous namespace load corpus files, turn line ends into CRLF, check that a wire holds only
 * CRLF pairs, and cut one header field out of a wire. That cut lets the edit tests assert that a
 * setter changed the bytes of one field and left every other byte where it was. Each data-driven
 * slot follows the QtTest pattern: its _data method adds columns and rows, and the slot fetches
 * them by column name.
 */
#include "core/Error.h"
#include "mail/message/MailMessage.h"
#include "mail/message/MessageHeader.h"
#include "mail/message/MessageIdentity.h"
#include "mail/monitor/KnownMessageList.h"
#include "storage/MessageRecords.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A corpus file that cannot be opened ends the whole run through qFatal, so no row is ever built
// from an empty array.
QByteArray ReadMessageFile(const QString &name) {
  QFile file(QStringLiteral(VANDREL_TEST_DATA "/messages/") + name);
  if (!file.open(QIODevice::ReadOnly))
    qFatal("cannot read %s", qPrintable(file.fileName()));
  return file.readAll();
}

QByteArray ToCrlf(QByteArray text) {
  // LF is restored first and then every LF is expanded, so an existing CRLF does not become CR CR
  // LF. For example, "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n". A bare CR is left as it
  // is.
  return text.replace("\r\n", "\n").replace("\n", "\r\n");
}

// An LF at index 0 fails, and so does a CR as the last byte. Empty input passes.
bool HasOnlyCrlf(const QByteArray &wire) {
  for (qsizetype i = 0; i < wire.size(); ++i) {
    if (wire[i] == '\n' && (i == 0 || wire[i - 1] != '\r'))
      return false;
    if (wire[i] == '\r' && (i + 1 == wire.size() || wire[i + 1] != '\n'))
      return false;
  }
  return true;
}

// A CRLF wire cut around the first header field of that name (with its
// continuation lines). Without such a field the cut is at the header's end.
struct TFieldCut {
  // Before + Field + After always equals the whole wire. Field is empty when no field matched.
  QByteArray Before, Field, After;
};

// Only the header is searched: the walk stops at the first blank line. When nothing matches, pos
// is at the start of that blank line, so After begins with "\r\n". Inserting a field at the
// header's end then leaves Before and After unchanged.
TFieldCut CutField(const QByteArray &wire, const QByteArray &name) {
  qsizetype pos = 0;
  while (pos < wire.size()) {
    qsizetype end = wire.indexOf("\r\n", pos);
    // A last line without CRLF runs to the end of the wire.
    end = end < 0 ? wire.size() : end + 2;
    const QByteArray line = wire.mid(pos, end - pos);
    if (line == "\r\n")
      break;
    // The colon must follow the name directly. "To" therefore matches "to:" but not "To-X:" or
    // "Thread-Topic:".
    if (line.toLower().startsWith(name.toLower() + ':')) {
      qsizetype fieldEnd = end;
      // A following line that starts with a space or tab is a continuation line, so it is counted
      // as part of the field.
      while (fieldEnd < wire.size() && (wire[fieldEnd] == ' ' || wire[fieldEnd] == '\t')) {
        const qsizetype next = wire.indexOf("\r\n", fieldEnd);
        fieldEnd = next < 0 ? wire.size() : next + 2;
      }
      return {wire.left(pos), wire.mid(pos, fieldEnd - pos), wire.mid(fieldEnd)};
    }
    pos = end;
  }
  return {wire.left(pos), QByteArray(), wire.mid(pos)};
}

// Everything but the named field must be the same bytes in the same place.
void VerifyOnlyFieldChanged(const QByteArray &before, const QByteArray &after,
                            const QByteArray &name) {
  // The CRLF check comes first, so an edit that leaves a bare LF or CR fails even if the cuts
  // compare equal.
  QVERIFY(HasOnlyCrlf(after));
  const TFieldCut old = CutField(before, name);
  const TFieldCut now = CutField(after, name);
  QCOMPARE(now.Before, old.Before);
  QCOMPARE(now.After, old.After);
  // The field itself must differ, so a setter that changed nothing does not pass.
  QVERIFY(now.Field != old.Field);
}

QStringList HeaderLines(const QByteArray &wire) {
  const qsizetype end = wire.indexOf("\r\n\r\n");
  // Everything after the first blank line is dropped. A wire with no blank line is split whole.
  return QString::fromUtf8(end < 0 ? wire : wire.left(end)).split(QStringLiteral("\r\n"));
}

} // namespace

class TestMessage : public QObject {
  Q_OBJECT

private slots:
  // FHome is built together with the test object, so it already exists here and lasts through
  // every slot.
  void initTestCase() { QVERIFY(FHome.IsValid()); }

  void decodesSubject_data();
  void decodesSubject();
  void extractsFrom_data();
  void extractsFrom();
  void readsCorpus_data();
  void readsCorpus();
  void emptyMessage();
  void refusesNonMessages_data();
  void refusesNonMessages();

  void roundTripsUnchanged_data();
  void roundTripsUnchanged();
  void normalisesLineEnds_data();
  void normalisesLineEnds();
  void bareCrStaysInsideItsField_data();
  void bareCrStaysInsideItsField();
  void fieldsAddedAfterFinalCr_data();
  void fieldsAddedAfterFinalCr();
  void setSubjectChangesOnlySubject();
  void setSubjectCannotInjectFields();
  void setFromAddressKeepsName_data();
  void setFromAddressKeepsName();
  void setFromAddressRefusesUnsafeText_data();
  void setFromAddressRefusesUnsafeText();
  void setToList();
  void setToListOnHeaderWithoutFinalLineEnd();

  void bodiesShareOneBudget();

  void dotStuff_data();
  void dotStuff();
  void dotStuffedCorpusUnstuffsToWire();

  void identities_data();
  void identities();
  void recordTexts_data();
  void recordTexts();
  void knownListBoundAndOrder();
  void knownListFile();

private:
  TTempHome FHome;
};

// The rows cover Q and B encoded words, charset and marker case, a UTF-8 character split across
// two words, and folding with mixed LF and CRLF. They also cover 8-bit text without encoding,
// which is expected to read as Latin-1.
void TestMessage::decodesSubject_data() {
  QTest::addColumn<QByteArray>("header");
  QTest::addColumn<QString>("subject");
  QTest::newRow("plain") << QByteArray("Subject: Quarterly report\n") << "Quarterly report";
  QTest::newRow("Q UTF-8") << QByteArray("Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=\n")
                           << "Grüße aus Köln";
  QTest::newRow("Q ISO-8859-1") << QByteArray("Subject: =?ISO-8859-1?Q?Caf=E9_cr=E8me?=\n")
                                << "Café crème";
  QTest::newRow("B padded then B")
      << QByteArray("Subject: =?UTF-8?B?R3LDvMOfZQ==?= =?UTF-8?B?IOKckw==?=\n") << "Grüße ✓";
  QTest::newRow("B character split over words")
      << QByteArray("Subject: =?UTF-8?B?R3LD?= =?UTF-8?B?vMOfZQ==?=\n") << "Grüße";
  QTest::newRow("B lower-case marker") << QByteArray("Subject: =?utf-8?b?w6TDtsO8?=\n") << "äöü";
  QTest::newRow("folded") << QByteArray("Subject: Weekly\n status\r\n report\n")
                          << "Weekly status report";
  QTest::newRow("folded encoded words")
      << QByteArray("Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\n =?UTF-8?Q?_=E2=9C=93?=\n") << "Grüße ✓";
  QTest::newRow("text around encoded word")
      << QByteArray("Subject: Re: =?UTF-8?Q?Angebot_f=C3=BCr?= Sie\n") << "Re: Angebot für Sie";
  QTest::newRow("raw Latin-1") << QByteArray("Subject: Caf\xe9\n") << "Café";
  QTest::newRow("empty") << QByteArray("Subject:\n") << "";
  QTest::newRow("missing") << QByteArray() << "";
}

void TestMessage::decodesSubject() {
  QFETCH(QByteArray, header);
  QFETCH(QString, subject);
  // Each row sits between a From line and a blank line. The "missing" row adds no Subject field at
  // all, and its expected subject is empty.
  const auto message = TMailMessage::Parse("From: a@example.net\n" + header + "\nbody\n");
  QCOMPARE(message->Subject(), subject);
}

// With several mailboxes, the first one wins even though it has no name. In a group, the group
// label ("Sales") is never taken as the name. An empty group is skipped in favour of the next
// mailbox.
void TestMessage::extractsFrom_data() {
  QTest::addColumn<QByteArray>("from"); // empty: no From field
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("address");
  QTest::newRow("name and address") << QByteArray("Anna Smith <anna@example.net>") << "Anna Smith"
                                    << "anna@example.net";
  QTest::newRow("quoted name") << QByteArray("\"Smith, Anna\" <anna@example.net>") << "Smith, Anna"
                               << "anna@example.net";
  QTest::newRow("encoded name") << QByteArray("=?UTF-8?Q?J=C3=B6rg?= <j@x.de>") << "Jörg"
                                << "j@x.de";
  QTest::newRow("B padded then B name")
      << QByteArray("=?UTF-8?B?R3LDvMOfZQ==?= =?UTF-8?B?IOKckw==?= <g@x.de>") << "Grüße ✓"
      << "g@x.de";
  QTest::newRow("address only") << QByteArray("anna@example.net") << ""
                                << "anna@example.net";
  QTest::newRow("angle brackets only") << QByteArray("<anna@example.net>") << ""
                                       << "anna@example.net";
  QTest::newRow("several mailboxes") << QByteArray("a@x.de, Bob <b@y.de>") << ""
                                     << "a@x.de";
  QTest::newRow("group") << QByteArray("Sales: Carla <carla@x.de>, d@x.de;") << "Carla"
                         << "carla@x.de";
  QTest::newRow("empty group first") << QByteArray("Undisclosed:; Bob <b@y.de>") << "Bob"
                                     << "b@y.de";
  QTest::newRow("no From field") << QByteArray() << ""
                                 << "";
}

void TestMessage::extractsFrom() {
  QFETCH(QByteArray, from);
  QFETCH(QString, name);
  QFETCH(QString, address);
  QByteArray raw = "Subject: s\n";
  // An empty column means the message gets no From field.
  if (!from.isEmpty())
    raw += "From: " + from + "\n";
  const auto message = TMailMessage::Parse(raw + "\nbody\n");
  QCOMPARE(message->FromName(), name);
  QCOMPARE(message->FromAddress(), address);
}

void TestMessage::readsCorpus_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("subject");
  QTest::addColumn<QString>("fromName");
  QTest::addColumn<QString>("fromAddress");
  QTest::addColumn<QString>("sender");
  QTest::addColumn<QStringList>("to");
  QTest::newRow("multipart") << "multipart-attachment.eml"
                             << "Grüße ✓ aus Köln"
                             << "Jörg Müller"
                             << "joerg.mueller@example.org"
                             << "list-bounces@lists.example.org"
                             << QStringList{"anna@example.net", "sales@example.net"};
  QTest::newRow("8-bit Latin-1") << "latin1-plain.eml"
                                 << "Café crème"
                                 << "André"
                                 << "andre@example.fr"
                                 << "" << QStringList{"anna@example.net"};
}

void TestMessage::readsCorpus() {
  QFETCH(QString, file);
  const auto message = TMailMessage::Parse(ReadMessageFile(file));
  QVERIFY(!message->IsEmpty());
  // QTEST compares each value with the column of the given name in the current row.
  QTEST(message->Subject(), "subject");
  QTEST(message->FromName(), "fromName");
  QTEST(message->FromAddress(), "fromAddress");
  QTEST(message->SenderAddress(), "sender");
  QTEST(message->ToAddresses(), "to");
}

void TestMessage::emptyMessage() {
  // A default-constructed message reports itself empty, and every accessor, the wire included,
  // returns empty.
  TMailMessage message;
  QVERIFY(message.IsEmpty());
  QVERIFY(message.Subject().isEmpty());
  QVERIFY(message.FromName().isEmpty());
  QVERIFY(message.FromAddress().isEmpty());
  QVERIFY(message.SenderAddress().isEmpty());
  QVERIFY(message.ToAddresses().isEmpty());
  QVERIFY(message.ToWire().isEmpty());
}

// Parse must throw TMailError for each row: no bytes at all, text without a header, and binary
// bytes. The binary row passes its length explicitly.
void TestMessage::refusesNonMessages_data() {
  QTest::addColumn<QByteArray>("raw");
  QTest::newRow("nothing") << QByteArray();
  QTest::newRow("no header") << QByteArray("hello world\n");
  QTest::newRow("binary") << QByteArray("\x01\x02\xff\xfe garbage", 12);
}

void TestMessage::refusesNonMessages() {
  QFETCH(QByteArray, raw);
  QVERIFY_THROWS_EXCEPTION(TMailError, TMailMessage::Parse(raw));
}

// Parsing and writing back may change only line ends. The wire must equal the CRLF form of the
// input, with no line end added at the end of the file and no blank line added after a header that
// lacks one.
void TestMessage::roundTripsUnchanged_data() {
  QTest::addColumn<QByteArray>("raw");
  const QByteArray multipart = ReadMessageFile(QStringLiteral("multipart-attachment.eml"));
  QTest::newRow("multipart, LF") << multipart;
  QTest::newRow("multipart, CRLF") << ToCrlf(multipart);
  QTest::newRow("8-bit, no final line end") << ReadMessageFile(QStringLiteral("latin1-plain.eml"));
  QTest::newRow("header only") << QByteArray("From: a@x.de\r\nSubject: s\r\n\r\n");
  QTest::newRow("header without blank line") << QByteArray("From: a@x.de\nSubject: s\n");
}

void TestMessage::roundTripsUnchanged() {
  QFETCH(QByteArray, raw);
  const auto message = TMailMessage::Parse(raw);
  QCOMPARE(message->ToWire(), ToCrlf(raw));
}

void TestMessage::normalisesLineEnds_data() {
  QTest::addColumn<QByteArray>("raw");
  QTest::addColumn<QByteArray>("wire");
  // In the body, a bare CR becomes CRLF, like an LF. A missing final line end stays missing.
  QTest::newRow("LF") << QByteArray("Subject: s\n\na\nb\n")
                      << QByteArray("Subject: s\r\n\r\na\r\nb\r\n");
  QTest::newRow("mixed") << QByteArray("Subject: s\r\n\na\r\nb\n")
                         << QByteArray("Subject: s\r\n\r\na\r\nb\r\n");
  QTest::newRow("bare CR") << QByteArray("Subject: s\n\na\rb\r")
                           << QByteArray("Subject: s\r\n\r\na\r\nb\r\n");
  QTest::newRow("no final line end")
      << QByteArray("Subject: s\n\nlast") << QByteArray("Subject: s\r\n\r\nlast");
}

void TestMessage::normalisesLineEnds() {
  QFETCH(QByteArray, raw);
  QFETCH(QByteArray, wire);
  QCOMPARE(TMailMessage::Parse(raw)->ToWire(), wire);
}

void TestMessage::bareCrStaysInsideItsField_data() {
  QTest::addColumn<QByteArray>("header");
  QTest::addColumn<QStringList>("lines"); // the header lines on the wire
  // A bare CR inside a header field becomes a space, so the text after it stays in the same field.
  // In the first row, "X-Note: a\rTo: …" stays one X-Note line. In the "CR opening a line" row it
  // becomes a continuation line that starts with a space, so the injected address never counts as
  // a To field.
  QTest::newRow("CR before a field name") << QByteArray("X-Note: a\rTo: injected@example.org\r\n")
                                          << QStringList{"X-Note: a To: injected@example.org"};
  QTest::newRow("CR CR LF") << QByteArray("X-Note: a\r\r\n") << QStringList{"X-Note: a "};
  QTest::newRow("CR opening a line") << QByteArray("X-Note: a\n\rTo: injected@example.org\n")
                                     << QStringList{"X-Note: a", " To: injected@example.org"};
  QTest::newRow("CR alone on a line")
      << QByteArray("X-Note: a\n\r\r\n") << QStringList{"X-Note: a", " "};
}

void TestMessage::bareCrStaysInsideItsField() {
  QFETCH(QByteArray, header);
  QFETCH(QStringList, lines);
  const QByteArray raw =
      "From: a@x.de\r\n" + header + "To: real@example.org\r\nSubject: s\r\n\r\nbody\r\n";
  const auto message = TMailMessage::Parse(raw);
  // Only the real To field is read.
  QCOMPARE(message->ToAddresses(), QStringList{"real@example.org"});
  QCOMPARE(message->Subject(), QStringLiteral("s"));

  const QByteArray wire = message->ToWire();
  QVERIFY(HasOnlyCrlf(wire));
  const QStringList expected =
      QStringList{"From: a@x.de"} + lines + QStringList{"To: real@example.org", "Subject: s"};
  QCOMPARE(HeaderLines(wire), expected);
  QVERIFY(wire.endsWith("\r\n\r\nbody\r\n"));
  // Parsing the written wire again must give the same addresses, subject and bytes, so the repair
  // is stable.
  const auto reread = TMailMessage::Parse(wire);
  QCOMPARE(reread->ToAddresses(), message->ToAddresses());
  QCOMPARE(reread->Subject(), message->Subject());
  QCOMPARE(reread->ToWire(), wire);
}

void TestMessage::fieldsAddedAfterFinalCr_data() {
  QTest::addColumn<QByteArray>("raw");
  // Both rows end the header text in a lone CR.
  QTest::newRow("field ends in CR") << QByteArray("Subject: s\r");
  // Found by fuzzing: the From field went into the body.
  QTest::newRow("blank line is a CR") << QByteArray("Subject: s\r\n\r");
}

// A header text ending in a lone CR: the fields a forward adds must still be
// header fields on the wire.
void TestMessage::fieldsAddedAfterFinalCr() {
  QFETCH(QByteArray, raw);
  const auto message = TMailMessage::Parse(raw);
  // The added From and To fields must land in the header: reading the wire again must find them,
  // and the subject must be kept.
  message->SetFromAddress(QStringLiteral("me@example.org"));
  message->SetToList(QStringLiteral("a@example.org"));
  const QByteArray wire = message->ToWire();
  QVERIFY(HasOnlyCrlf(wire));
  const auto reread = TMailMessage::Parse(wire);
  QCOMPARE(reread->FromAddress(), QStringLiteral("me@example.org"));
  QCOMPARE(reread->ToAddresses(), QStringList{"a@example.org"});
  QCOMPARE(reread->Subject(), QStringLiteral("s"));
}

void TestMessage::setSubjectChangesOnlySubject() {
  const auto message =
      TMailMessage::Parse(ReadMessageFile(QStringLiteral("multipart-attachment.eml")));
  const QByteArray before = message->ToWire();
  // The new subject is prefixed to the decoded old one. Parsing again must return the same
  // non-ASCII text, so the setter encodes it and does not drop it.
  message->SetSubject(QStringLiteral("Vandrel - ") + message->Subject());
  QCOMPARE(message->Subject(), QStringLiteral("Vandrel - Grüße ✓ aus Köln"));
  const QByteArray after = message->ToWire();
  VerifyOnlyFieldChanged(before, after, "Subject");
  QCOMPARE(TMailMessage::Parse(after)->Subject(), QStringLiteral("Vandrel - Grüße ✓ aus Köln"));
}

void TestMessage::setSubjectCannotInjectFields() {
  const auto message = TMailMessage::Parse("From: a@x.de\nSubject: s\n\nbody\n");
  // The CR LF and "Bcc:" inside the subject must not start a header line. Parsing again returns
  // the subject unchanged, line break included, so the break is encoded rather than removed.
  const QString subject = QStringLiteral("Hello\r\nBcc: evil@example.com");
  message->SetSubject(subject);
  const QByteArray wire = message->ToWire();
  for (const QString &line : HeaderLines(wire))
    QVERIFY2(!line.startsWith(QStringLiteral("Bcc"), Qt::CaseInsensitive), qPrintable(line));
  QCOMPARE(TMailMessage::Parse(wire)->Subject(), subject);
}

void TestMessage::setFromAddressKeepsName_data() {
  QTest::addColumn<QByteArray>("from"); // empty: no From field
  QTest::addColumn<QString>("name");
  QTest::newRow("encoded name") << QByteArray("=?UTF-8?Q?J=C3=B6rg?= <j@x.de>") << "Jörg";
  QTest::newRow("B padded then B name")
      << QByteArray("=?UTF-8?B?R3LDvMOfZQ==?= =?UTF-8?B?IOKckw==?= <g@x.de>") << "Grüße ✓";
  QTest::newRow("quoted name") << QByteArray("\"Smith, Anna\" <anna@example.net>") << "Smith, Anna";
  QTest::newRow("group") << QByteArray("Sales: Carla <carla@x.de>, d@x.de;") << "Carla";
  QTest::newRow("address only") << QByteArray("anna@example.net") << "";
  QTest::newRow("no From field") << QByteArray() << "";
}

void TestMessage::setFromAddressKeepsName() {
  QFETCH(QByteArray, from);
  QFETCH(QString, name);
  // Because the Received line comes first, From is never the first field, and the cut must keep
  // the Received line in Before.
  QByteArray raw = "Received: by mx; Tue, 12 Mar 2024 09:14:03 +0100\n";
  if (!from.isEmpty())
    raw += "From: " + from + "\n";
  const auto message = TMailMessage::Parse(raw + "To: t@x.de\nSubject: s\n\nbody\n");
  const QByteArray before = message->ToWire();
  message->SetFromAddress(QStringLiteral("me@home.example"));
  const QByteArray after = message->ToWire();
  // For the "no From field" row, the old cut is at the header's end. Before and After can then
  // only match if the new From is placed right before the blank line.
  VerifyOnlyFieldChanged(before, after, "From");
  const auto reread = TMailMessage::Parse(after);
  QCOMPARE(reread->FromName(), name);
  QCOMPARE(reread->FromAddress(), QStringLiteral("me@home.example"));
}

void TestMessage::setFromAddressRefusesUnsafeText_data() {
  QTest::addColumn<QString>("address");
  QTest::newRow("line break") << "me@home.example\r\nRCPT TO:<x@y.z>";
  QTest::newRow("space") << "me @home.example";
  QTest::newRow("angle bracket") << "me@home.example>";
}

// Each unsafe address must throw, and the existing From address must survive the refusal
// unchanged.
void TestMessage::setFromAddressRefusesUnsafeText() {
  QFETCH(QString, address);
  const auto message = TMailMessage::Parse("From: Anna <a@x.de>\nSubject: s\n\nbody\n");
  QVERIFY_THROWS_EXCEPTION(TMailError, message->SetFromAddress(address));
  QCOMPARE(message->FromAddress(), QStringLiteral("a@x.de"));
}

void TestMessage::setToList() {
  const auto message =
      TMailMessage::Parse(ReadMessageFile(QStringLiteral("multipart-attachment.eml")));
  const QByteArray original = message->ToWire();
  // A comma-separated text replaces the To field, and both addresses are read back in order.
  message->SetToList(QStringLiteral("me@home.example,copy@home.example"));
  const QByteArray replaced = message->ToWire();
  VerifyOnlyFieldChanged(original, replaced, "To");
  QCOMPARE(TMailMessage::Parse(replaced)->ToAddresses(),
           QStringList({"me@home.example", "copy@home.example"}));

  // A text without addresses drops the field; the rest stays as it was.
  message->SetToList(QStringLiteral(" "));
  // A text holding only a space removes the field, so the wire equals the original with exactly
  // the To bytes cut out.
  const TFieldCut cut = CutField(original, "To");
  QCOMPARE(message->ToWire(), cut.Before + cut.After);
  QVERIFY(message->ToAddresses().isEmpty());

  // Without a To field one is added at the end of the header.
  message->SetToList(QStringLiteral("Me <me@home.example>"));
  const QByteArray added = message->ToWire();
  // The To-less text is cut at its header's end, so this check proves that the new field is
  // inserted right before the blank line.
  VerifyOnlyFieldChanged(cut.Before + cut.After, added, "To");
  QCOMPARE(message->ToAddresses(), QStringList{"me@home.example"});
}

void TestMessage::setToListOnHeaderWithoutFinalLineEnd() {
  const auto message = TMailMessage::Parse("From: a@x.de\r\nSubject: s");
  message->SetToList(QStringLiteral("z@y.de"));
  // Before the new field is appended, a CRLF is added after "Subject: s". The header still ends
  // without a blank line.
  QCOMPARE(message->ToWire(), QByteArray("From: a@x.de\r\nSubject: s\r\nTo: z@y.de\r\n"));
}

// Each line that starts with a dot gets a second dot, and a missing final CRLF is added. The
// ".\r\n" terminator always follows, so empty input gives only the terminator.
void TestMessage::dotStuff_data() {
  QTest::addColumn<QByteArray>("wire");
  QTest::addColumn<QByteArray>("data");
  QTest::newRow("no dots") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n.\r\n");
  QTest::newRow("line starting with dot")
      << QByteArray("a\r\n.b\r\n") << QByteArray("a\r\n..b\r\n.\r\n");
  QTest::newRow("dot first byte") << QByteArray(".a\r\n") << QByteArray("..a\r\n.\r\n");
  QTest::newRow("lone dot line") << QByteArray("a\r\n.\r\nb\r\n")
                                 << QByteArray("a\r\n..\r\nb\r\n.\r\n");
  QTest::newRow("dot inside a line") << QByteArray("a.b\r\n") << QByteArray("a.b\r\n.\r\n");
  QTest::newRow("no final line end") << QByteArray("a\r\n.b") << QByteArray("a\r\n..b\r\n.\r\n");
  QTest::newRow("empty") << QByteArray() << QByteArray(".\r\n");
}

// Messages built under one budget keep their bodies in memory until the
// budget is spent, the rest go to files; every one reads back byte for byte,
// and the budget is whole again once they are gone.
void TestMessage::bodiesShareOneBudget() {
  // The budget is 1 MiB and most bodies are 200 KiB. Five bodies need 1000 KiB, which fits; a
  // sixth would need 1200 KiB, which does not.
  constexpr qsizetype Budget = 1 << 20;
  const auto budget = std::make_shared<TBodyBudget>(Budget);
  std::vector<std::unique_ptr<TMailMessage>> messages;
  std::vector<QByteArray> texts;
  for (int i = 0; i < 12; ++i) {
    // 200 KB each: five fit, the others go to files; number 9 is over the
    // single-message limit and goes to a file whatever the budget.
    const qsizetype size = i == 9 ? TBodyStore::MemoryLimit + 10 : 200 << 10;
    QByteArray text = "Subject: " + QByteArray::number(i) + "\r\n\r\n";
    text += QByteArray(size, char('a' + i));
    TMessageBuilder builder(false, budget);
    // In pieces, as they come off the wire.
    for (qsizetype at = 0; at < text.size(); at += 7000)
      builder.Append(text.constData() + at, std::min<qsizetype>(7000, text.size() - at));
    messages.push_back(builder.Finish());
    texts.push_back(text);
    // The check runs after every message, so the budget is never exceeded even for a moment.
    QVERIFY(budget->InUse() <= Budget);
  }
  // More than 824 KiB in use shows the budget really filled up, and was not simply left unused.
  QVERIFY2(budget->InUse() > Budget - (200 << 10), qPrintable(QString::number(budget->InUse())));
  for (size_t i = 0; i < messages.size(); ++i)
    QCOMPARE(messages[i]->ToWire(), texts[i]);
  messages.clear();
  // Destroying the messages must give all their memory back to the budget.
  QCOMPARE(budget->InUse(), qsizetype(0));
}

void TestMessage::dotStuff() {
  QFETCH(QByteArray, wire);
  QFETCH(QByteArray, data);
  QCOMPARE(DotStuff(wire), data);
}

void TestMessage::dotStuffedCorpusUnstuffsToWire() {
  const auto message =
      TMailMessage::Parse(ReadMessageFile(QStringLiteral("multipart-attachment.eml")));
  const QByteArray wire = message->ToWire();
  const QByteArray data = DotStuff(wire);
  // The corpus has lines that start with one dot, lines that start with two dots, and a lone dot
  // line. Each one gains exactly one dot.
  QVERIFY(data.contains("\r\n..signature line"));
  QVERIFY(data.contains("\r\n...and one with two\r\n..\r\n"));
  QVERIFY(data.endsWith("trailing text after the last boundary\r\n.\r\n"));
  // chopped(3) removes the ".\r\n" terminator. The wire begins with a header field, so no dot at
  // offset 0 needs unstuffing.
  QByteArray unstuffed = data.chopped(3);
  unstuffed.replace("\r\n..", "\r\n.");
  QCOMPARE(unstuffed, wire);
}

// Together the rows show that a shared Message-ID makes two messages the same whatever their
// fields, and that two different IDs keep them apart even when the fields match.
void TestMessage::identities_data() {
  QTest::addColumn<QByteArray>("first");
  QTest::addColumn<QByteArray>("second");
  QTest::addColumn<bool>("same");
  const QByteArray anna = "From: Anna <anna@x.org>\r\nSubject: Your order has shipped\r\n";
  const QByteArray bob = "From: Bob <bob@y.org>\r\nSubject: Your order has shipped\r\n";
  const QByteArray date = "Date: Mon, 7 Dec 2026 10:00:00 +0000\r\n";
  QTest::newRow("one subject, two senders") << anna + date << bob + date << false;
  QTest::newRow("one sender and subject, two dates")
      << anna + date << anna + "Date: Tue, 8 Dec 2026 10:00:00 +0000\r\n"
      << false;
  QTest::newRow("same fields") << anna + date << anna + date << true;
  QTest::newRow("one Message-ID, fields changed") << anna + "Message-ID: <1@x.org>\r\n"
                                                  << bob + "Message-ID: <1@x.org>\r\n"
                                                  << true;
  QTest::newRow("two Message-IDs, same fields") << anna + date + "Message-ID: <1@x.org>\r\n"
                                                << anna + date + "Message-ID: <2@x.org>\r\n"
                                                << false;
}

// Without a unique id, a message is known by its Message-ID, else by its
// sender, subject and date; never by its subject alone.
void TestMessage::identities() {
  QFETCH(QByteArray, first);
  QFETCH(QByteArray, second);
  QFETCH(bool, same);
  // The bodies differ in every row, so equality here can come only from the header.
  const auto one = TMailMessage::Parse(first + "\r\nBody\r\n");
  const auto two = TMailMessage::Parse(second + "\r\nOther body\r\n");
  QCOMPARE(ContentIdentity(*one) == ContentIdentity(*two), same);
  // An identity of zero is never produced, even for these header-only messages.
  QVERIFY(ContentIdentity(*one) != 0);
}

void TestMessage::recordTexts_data() {
  QTest::addColumn<QStringList>("texts"); // UID, sender name, sender address, subject
  QTest::newRow("all empty") << QStringList{"", "", "", ""};
  QTest::newRow("POP3 record") << QStringList{"", "Ann", "ann@example.org", "Hello"};
  QTest::newRow("empty between") << QStringList{"42", "", "bob@example.org",
                                                QString::fromUtf8("Grüße ✓ 日本 😀")};
  // The lengths' encoding changes at 128 and 16 384 bytes.
  QTest::newRow("lengths across the steps") << QStringList{
      QString(127, 'u'), QString(128, 'n'), QString(16383, 'a'), QString(16384, QChar(0xe9))};
  QTest::newRow("NUL and line breaks")
      << QStringList{"7", QString("a") + QChar(0) + "b", "\r\n", QString("x") + QChar(0)};
}

void TestMessage::recordTexts() {
  QFETCH(QStringList, texts);
  const auto fields = {TRecordTexts::rtUID, TRecordTexts::rtSenderName,
                       TRecordTexts::rtSenderAddress, TRecordTexts::rtSubject};
  // texts[field] uses the enumerator as an index. The TField values must therefore be 0 to 3, in
  // the column order.
  const TRecordTexts packed(texts[0], texts[1], texts[2], texts[3]);
  for (const TRecordTexts::TField field : fields)
    QCOMPARE(packed.Get(field), texts[field]);
  // Replacing one field, longer or shorter, leaves the others as they were.
  for (const TRecordTexts::TField field : fields) {
    // Both an empty replacement and a 200-character one are tried. This covers the length encoding
    // both shrinking and growing.
    for (const QString &replacement : {QString(), QString(200, 'r')}) {
      TRecordTexts changed = packed;
      changed.Set(field, replacement);
      QStringList expected = texts;
      expected[field] = replacement;
      for (const TRecordTexts::TField other : fields)
        QCOMPARE(changed.Get(other), expected[other]);
    }
  }
}

void TestMessage::knownListBoundAndOrder() {
  // The kinds never meet: a UIDL is not an IMAP UID under some UIDVALIDITY.
  QVERIFY(ImapIdentity(5, 7) != ImapIdentity(6, 7));
  QVERIFY(ImapIdentity(5, 7) != ImapIdentity(5, 8));
  QCOMPARE(ImapIdentity(5, 7), ImapIdentity(5, 7));
  QVERIFY(Pop3Identity("5.7") != ImapIdentity(5, 7));

  TKnownMessageList list;
  const qsizetype bound = TKnownMessageList::Bound;
  // A first listing beyond the bound keeps all of it: it is still listed.
  for (TMessageIdentity id = 1; id <= TMessageIdentity(bound + 500); ++id)
    list.Touch(id);
  list.EndListing();
  // EndListing does not trim ids that were touched in the same listing, so the count may go past
  // the bound.
  QCOMPARE(list.Count(), bound + 500);
  // The next listing holds 100 new ones and the last 9 000 of the old: the
  // ones listed longest ago go first.
  for (TMessageIdentity id = bound + 500 - 8999; id <= TMessageIdentity(bound + 600); ++id)
    list.Touch(id);
  list.EndListing();
  QCOMPARE(list.Count(), bound);
  // Id 1 was listed only in the first pass, so it is among the first to go.
  QVERIFY(!list.IsKnown(1));
  QVERIFY(list.IsKnown(bound + 600));
  QVERIFY(list.IsKnown(bound + 500 - 8999));
  const std::vector<TMessageIdentity> items = list.Items();
  // The last item is one of the new ids, so Items is in listing order.
  QCOMPARE(items.back() > TMessageIdentity(bound), true);
  QVERIFY(!list.IsKnown(0));
  list.Add(0);
  // Adding an unknown id to a full list keeps the count at the bound.
  QCOMPARE(list.Count(), bound);
}

// The record file: appended identities survive a kill (a torn last entry is
// left out), a save replaces the file, a foreign file reads as empty.
void TestMessage::knownListFile() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  // A fresh UUID gives a file name that no other test uses.
  const QString file = MessageRecordFile(dir.path() + '/', QUuid::createUuid(), mrHandled);
  {
    TKnownMessageList list;
    list.SetFile(file);
    list.Load();
    QCOMPARE(list.Count(), 0);
    list.Add(11);
    list.Add(12);
    list.Add(11); // known: nothing appended
  }               // no save: what a kill leaves
  // The file holds 8 bytes plus 8 bytes per appended identity. Two entries make 24 bytes, which
  // shows the repeated 11 wrote nothing.
  QCOMPARE(QFileInfo(file).size(), qint64(8 + 2 * 8));
  // Neither group nor others may read the file.
  QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther),
           QFile::Permissions());
  {
    QFile torn(file);
    QVERIFY(torn.open(QIODevice::Append));
    QCOMPARE(torn.write("\x0d\x00\x00", 3), qint64(3)); // a kill inside a write
  }
  TKnownMessageList list;
  list.SetFile(file);
  list.Load();
  QCOMPARE(list.Items(), (std::vector<TMessageIdentity>{11, 12}));
  // Add first truncates the incomplete trailing bytes and then appends. Without that step, 13
  // would be read misaligned after them.
  list.Add(13); // the torn bytes are cut off first
  list.Load();
  QCOMPARE(list.Items(), (std::vector<TMessageIdentity>{11, 12, 13}));

  list.Touch(12);
  list.Touch(14);
  // 11 and 13 were not touched and were listed longest ago, so they come first, followed by 12 and
  // 14 in touch order.
  list.EndListing(); // changed: saved in listing order
  TKnownMessageList again;
  again.SetFile(file);
  again.Load();
  QCOMPARE(again.Items(), (std::vector<TMessageIdentity>{11, 13, 12, 14}));

  QFile foreign(file);
  QVERIFY(foreign.open(QIODevice::WriteOnly));
  foreign.write("[Settings]\nKey=1\n");
  foreign.close();
  again.Load();
  // A file whose content does not match the record format loads as an empty list instead of
  // failing.
  QCOMPARE(again.Count(), 0);
}

QTEST_GUILESS_MAIN(TestMessage)
#include "test_message.moc"
