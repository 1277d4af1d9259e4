/*
 * Tests the SMTP side of forwarding and of the connection test against a scripted server that
 * replays fixed replies and records every line the client sends. Each test builds a TScript,
 * usually starting from Greeting, and runs it in a TScriptedServer. It then calls ForwardEMail or
 * TestSMTPConnection with a TestAccount on that server's port, waits for the script to finish, and
 * checks the received lines, the server's errors and the warnings collected by TRecordingWarning.
 * Forwarding reports failure as a false return plus one "ERROR: " warning; the connection test
 * reports it by throwing TMailError.
 */
#include "ProtocolTest.h"
#include "core/Error.h"
#include "mail/message/MailMessage.h"

#include <QTest>

namespace {

// Shared source message. Its To and Cc headers must stay in the forwarded text but must not become
// envelope recipients when a recipient list is given. The two lines that begin with dots exercise
// dot-stuffing inside DATA.
const QByteArray Retrieved = "From: Alice Sender <alice@example.org>\r\n"
                             "To: bob@example.org\r\n"
                             "Cc: carol@example.org\r\n"
                             "Subject: Hello\r\n"
                             "\r\n"
                             "First line\r\n"
                             ".starts with a dot\r\n"
                             "..two dots\r\n"
                             "last\r\n";

TScript Greeting(bool offerLogin, bool offerPipelining = false) {
  QByteArrayList hello{"250-mail.example.org", "250-SIZE 1000000"};
  if (offerLogin)
    hello << "250-AUTH PLAIN LOGIN";
  if (offerPipelining)
    hello << "250-PIPELINING";
  hello << "250 8BITMIME";
  return TScript().Send({"220 mail.example.org ESMTP"}).ExpectMatch("EHLO \\S+", hello);
}

} // namespace

class TestSmtp : public QObject {
  Q_OBJECT
  TCheckContext FContext;

private slots:
  // New From address (name kept), RCPT only to the new To and CC, the body
  // dot-stuffed and ended by ".", AUTH LOGIN answered whatever the prompts say.
  void forwardSendsTheMessageOn() {
    // The script fixes the order of the exchange: AUTH LOGIN with the two credential lines, one
    // MAIL FROM, one RCPT per address in the recipient argument, DATA, the message, then QUIT. The
    // bare "334 " prompts show that the client does not read the prompt text.
    TScriptedServer server(Greeting(true)
                               .Expect("AUTH LOGIN", {"334 "})
                               .Expect("dXNlcg==", {"334 "})
                               .Expect("c2VjcmV0", {"235 2.7.0 Authentication successful"})
                               .Expect("MAIL FROM:<me@example.net>", {"250 OK"})
                               .Expect("RCPT TO:<me@example.net>", {"250 OK"})
                               .Expect("RCPT TO:<copy@example.net>", {"250 OK"})
                               .Expect("DATA", {"354 go ahead"})
                               .ExpectData({"250 queued"})
                               .Expect("QUIT", {"221 bye"}));
    auto message = TMailMessage::Parse(Retrieved);
    TRecordingWarning warning;
    // The third argument is the From setting and becomes MAIL FROM. The fourth is the
    // comma-separated recipient list; its two addresses give the two RCPT lines.
    QVERIFY(ForwardEMail(FContext, TestAccount(server.Port()), "me@example.net",
                         "me@example.net, copy@example.net", *message, warning));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(warning.Texts, QStringList());
    const QByteArrayList received = server.Received();
    // Cuts the message out of the recorded lines: everything after DATA up to the first lone "."
    // that follows it. For example, DATA at index 6 and "." at index 20 give mid(7, 13), which
    // covers indexes 7 to 19.
    const qsizetype data = received.indexOf("DATA");
    const QByteArrayList payload = received.mid(data + 1, received.indexOf(".", data) - data - 1);
    // Dot-stuffing adds one dot to every line that starts with one. So ".starts with a dot"
    // arrives as "..starts with a dot", and "..two dots" arrives as "...two dots".
    QVERIFY(payload.contains("..starts with a dot"));
    QVERIFY(payload.contains("...two dots"));
    // The last body line comes right before the terminator, with no extra empty line.
    QCOMPARE(payload.last(), QByteArray("last"));
    QByteArray from;
    // Keeps the last From header in the payload. Its display name must survive while its address
    // is replaced by the From setting.
    for (const QByteArray &line : payload)
      if (line.startsWith("From:"))
        from = line;
    QVERIFY2(from.contains("Alice Sender") && from.contains("<me@example.net>"), from.constData());
    // The Cc header travels unchanged in the message. Still, neither the original To nor the Cc
    // address gets an RCPT, because only the recipient argument builds the envelope.
    QVERIFY(payload.contains("Cc: carol@example.org"));
    QVERIFY(!received.contains("RCPT TO:<carol@example.org>"));
    QVERIFY(!received.contains("RCPT TO:<bob@example.org>"));
  }

  // With PIPELINING offered, MAIL FROM, the RCPT TOs and DATA leave together
  // and the replies are checked in order: the first refusal is the error,
  // worded as one at a time. A DATA accepted after a refused recipient gets
  // no message: the connection is dropped instead.
  void pipelinedEnvelope_data() {
    QTest::addColumn<bool>("offered");
    // The four replies answer MAIL FROM, the two RCPT TOs and DATA, in that order.
    QTest::addColumn<QByteArrayList>("replies"); // MAIL, RCPT, RCPT, DATA
    QTest::addColumn<QString>("warning");
    // "data" means a full message followed by QUIT. "QUIT" alone means the client abandons the
    // envelope politely. An empty list means nothing at all is sent after DATA's reply.
    QTest::addColumn<QByteArrayList>("after"); // what the server gets after DATA's reply
    // A 251 reply to a RCPT counts as acceptance, just like 250.
    QTest::newRow("pipelined, accepted")
        << true << QByteArrayList{"250 OK", "250 OK", "251 forwarded", "354 go ahead"} << QString()
        << QByteArrayList{"data", "QUIT"};
    // The recipient refusal comes first, so it is the reported error even though DATA is refused
    // later as well. After it the client sends only QUIT.
    QTest::newRow("pipelined, recipient and DATA refused")
        << true << QByteArrayList{"250 OK", "550 5.1.1 Mailbox unknown", "250 OK", "554 no valid"}
        << "ERROR: 550 5.1.1 Mailbox unknown" << QByteArrayList{"QUIT"};
    // DATA was accepted but a recipient had already been refused. The client must neither send the
    // message nor QUIT; it drops the connection, so the script holds.
    QTest::newRow("pipelined, recipient refused, DATA accepted")
        << true << QByteArrayList{"250 OK", "550 5.1.1 Mailbox unknown", "250 OK", "354 go ahead"}
        << "ERROR: 550 5.1.1 Mailbox unknown" << QByteArrayList{};
    // The 503 replies to the rest of the batch only follow from the refused sender; the 553 is the
    // one reported.
    QTest::newRow("pipelined, sender refused")
        << true << QByteArrayList{"553 bad sender", "503 no MAIL", "503 no MAIL", "503 no RCPT"}
        << "ERROR: 553 bad sender" << QByteArrayList{"QUIT"};
  }
  void pipelinedEnvelope() {
    QFETCH(bool, offered);
    QFETCH(QByteArrayList, replies);
    QFETCH(QString, warning);
    QFETCH(QByteArrayList, after);
    // No AUTH is offered, so the envelope follows EHLO directly. The From setting is empty, so
    // MAIL FROM takes the address in the message's From header.
    TScript script = Greeting(false, offered)
                         .Expect("MAIL FROM:<a@example.org>", {replies[0]})
                         .Expect("RCPT TO:<me@example.net>", {replies[1]})
                         .Expect("RCPT TO:<copy@example.net>", {replies[2]})
                         .Expect("DATA", {replies[3]});
    // Chooses how the script ends from the row's "after" list: the whole message and QUIT, QUIT
    // only, or Hold so the client's dropped connection ends the script.
    if (after.contains("data"))
      script.ExpectData({"250 queued"}).Expect("QUIT", {"221 bye"});
    else if (after.contains("QUIT"))
      script.Expect("QUIT", {"221 bye"});
    else
      script.Hold();
    TScriptedServer server(script);
    auto message = TMailMessage::Parse("From: a@example.org\r\nSubject: x\r\n\r\nbody\r\n");
    TRecordingWarning warnings;
    // Forwarding must succeed exactly when the row names no warning.
    QCOMPARE(ForwardEMail(FContext, TestAccount(server.Port()), QString(),
                          "me@example.net, copy@example.net", *message, warnings),
             warning.isEmpty());
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    // A failure yields exactly one warning: the first refusing reply with "ERROR: " in front.
    QCOMPARE(warnings.Texts, warning.isEmpty() ? QStringList() : QStringList{warning});
    // At least four lines arriving in one read is what shows that MAIL, both RCPTs and DATA were
    // sent as one batch.
    QVERIFY(server.MaxLinesPerRead() >= 4);
    const QByteArrayList received = server.Received();
    // Takes everything sent after DATA. In the accepted row that tail ends with the blank line
    // after the headers, the body, the "." terminator and QUIT, so only those last four lines are
    // compared. In the other rows the whole tail must equal the row's list.
    const QByteArrayList tail = received.mid(received.indexOf("DATA") + 1);
    if (after.contains("data"))
      QCOMPARE(tail.mid(tail.size() - 4), QByteArrayList({"", "body", ".", "QUIT"}));
    else
      QCOMPARE(tail, after);
  }

  // Without PIPELINING each command waits for its reply; a refused
  // recipient stops before DATA.
  void envelopeOneAtATime() {
    // The second RCPT never appears: after the 550 the client goes straight to QUIT.
    TScriptedServer server(Greeting(false)
                               .Expect("MAIL FROM:<a@example.org>", {"250 OK"})
                               .Expect("RCPT TO:<me@example.net>", {"550 5.1.1 Mailbox unknown"})
                               .Expect("QUIT", {"221 bye"}));
    auto message = TMailMessage::Parse("From: a@example.org\r\nSubject: x\r\n\r\nbody\r\n");
    TRecordingWarning warnings;
    QVERIFY(!ForwardEMail(FContext, TestAccount(server.Port()), QString(),
                          "me@example.net, copy@example.net", *message, warnings));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(warnings.Texts, QStringList{"ERROR: 550 5.1.1 Mailbox unknown"});
    // One line per read shows that each command waited for its reply.
    QCOMPARE(server.MaxLinesPerRead(), 1);
  }

  // The rows cover the rule that AUTH is used only when a login is set and the server offers AUTH;
  // any other case skips AUTH.
  void authOnlyWhenLoginSetAndOffered_data() {
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("authenticates");
    QTest::newRow("offered, login set") << true << "user" << true;
    QTest::newRow("offered, no login") << true << "" << false;
    QTest::newRow("not offered, login set") << false << "user" << false;
  }

  // Without AUTH the server refuses the recipient: the warning carries the
  // refusal and the conversation still ends with QUIT. The envelope sender
  // is the Sender field when there is one.
  void authOnlyWhenLoginSetAndOffered() {
    QFETCH(bool, offered);
    QFETCH(QString, login);
    QFETCH(bool, authenticates);
    TScript script = Greeting(offered);
    if (authenticates)
      script.Expect("AUTH LOGIN", {"334 VXNlcm5hbWU6"})
          .Expect("dXNlcg==", {"334 UGFzc3dvcmQ6"})
          .Expect("c2VjcmV0", {"235 ok"});
    // No From setting is passed, so MAIL FROM is the Sender header added in front of Retrieved,
    // not the From address.
    script.Expect("MAIL FROM:<agent@example.org>", {"250 OK"})
        .Expect("RCPT TO:<me@example.net>", {"550 5.7.1 Relaying denied"})
        .Expect("QUIT", {"221 bye"});
    TScriptedServer server(script);
    auto message = TMailMessage::Parse("Sender: agent@example.org\r\n" + Retrieved);
    TRecordingWarning warning;
    QVERIFY(!ForwardEMail(FContext, TestAccount(server.Port(), login), QString(), "me@example.net",
                          *message, warning));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    // Every row ends with the same relay refusal, so whether AUTH ran changes nothing after it.
    QCOMPARE(warning.Texts, QStringList({"ERROR: 550 5.7.1 Relaying denied"}));
  }

  void refusedLoginShowsTheServerTextOnly() {
    // The account is given "wrong-pass", so the password line differs from the one in the other
    // tests. The 535 reply is reported word for word with only "ERROR: " in front, and QUIT still
    // follows.
    TScriptedServer server(Greeting(true)
                               .Expect("AUTH LOGIN", {"334 "})
                               .Expect("dXNlcg==", {"334 "})
                               .Expect("d3JvbmctcGFzcw==", {"535 5.7.8 Authentication failed"})
                               .Expect("QUIT", {"221 bye"}));
    auto message = TMailMessage::Parse(Retrieved);
    TRecordingWarning warning;
    // The empty From setting and empty recipient list are never used: the refusal ends the
    // exchange before MAIL FROM.
    QVERIFY(!ForwardEMail(FContext, TestAccount(server.Port(), "user", "wrong-pass"), QString(),
                          QString(), *message, warning));
    QVERIFY(server.WaitFinished());
    QCOMPARE(warning.Texts, QStringList({"ERROR: 535 5.7.8 Authentication failed"}));
  }

  // The From setting, when set, is the envelope sender; otherwise the
  // Sender field, then the From address of the message.
  void envelopeSender_data() {
    // Order of precedence for the envelope sender: a non-empty From setting, then the Sender
    // header, then the From header's address.
    QTest::addColumn<QString>("fromSetting");
    QTest::addColumn<QByteArray>("senderField");
    QTest::addColumn<QByteArray>("mailFrom");
    QTest::newRow("setting over Sender")
        << "me@example.net" << QByteArray("agent@example.org") << QByteArray("me@example.net");
    QTest::newRow("setting, no Sender")
        << "me@example.net" << QByteArray() << QByteArray("me@example.net");
    QTest::newRow("no setting: Sender")
        << "" << QByteArray("agent@example.org") << QByteArray("agent@example.org");
    QTest::newRow("no setting, no Sender: From")
        << "" << QByteArray() << QByteArray("alice@example.org");
  }

  void envelopeSender() {
    QFETCH(QString, fromSetting);
    QFETCH(QByteArray, senderField);
    QFETCH(QByteArray, mailFrom);
    // With an empty recipient argument the only envelope recipient is the To address of Retrieved;
    // the Cc address gets no RCPT.
    TScriptedServer server(Greeting(false)
                               .Expect("MAIL FROM:<" + mailFrom + ">", {"250 OK"})
                               .Expect("RCPT TO:<bob@example.org>", {"250 OK"})
                               .Expect("DATA", {"354 go"})
                               .ExpectData({"250 queued"})
                               .Expect("QUIT", {"221 bye"}));
    // A Sender header is added in front only for rows that name one.
    auto message = TMailMessage::Parse(
        (senderField.isEmpty() ? QByteArray() : "Sender: " + senderField + "\r\n") + Retrieved);
    TRecordingWarning warning;
    QVERIFY(ForwardEMail(FContext, TestAccount(server.Port()), fromSetting, QString(), *message,
                         warning));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
  }

  // A server that echoes what it was sent: no form of the login name or the
  // password reaches the warning, whichever reply carries it.
  void secretsMaskedInEveryForm_data() {
    // Each row holds a whole script, so rows can branch after the shared AUTH opening.
    QTest::addColumn<TScript>("script");
    // These values must match the account passed to ForwardEMail in the test body, or the scripted
    // credential lines would not match.
    const QByteArray login = "mailuser7", password = "Pa55word!";
    const QByteArray login64 = login.toBase64(), password64 = password.toBase64();
    // Common opening: AUTH offered, AUTH LOGIN, then the encoded login. Each row copies it and
    // continues with the encoded password line.
    const TScript auth = Greeting(true).Expect("AUTH LOGIN", {"334 "}).Expect(login64, {"334 "});
    QTest::newRow("AUTH refusal with Base64 forms")
        << TScript(auth)
               .Expect(password64, {"535 bad " + login64 + " " + password64})
               .Expect("QUIT", {"221 bye"});
    QTest::newRow("AUTH refusal with plain forms")
        << TScript(auth)
               .Expect(password64, {"535 bad " + login + "/" + password})
               .Expect("QUIT", {"221 bye"});
    // A reply without a numeric code: the script expects no QUIT after it.
    QTest::newRow("garbled reply echoing the password")
        << TScript(auth).Expect(password64, {"xyz " + password64});
    // Here the secrets come back in a RCPT refusal after a successful login, so masking must also
    // cover replies after the AUTH step.
    QTest::newRow("RCPT refusal") << TScript(auth)
                                         .Expect(password64, {"235 ok"})
                                         .Expect("MAIL FROM:<alice@example.org>", {"250 OK"})
                                         .Expect("RCPT TO:<bob@example.org>",
                                                 {"550 " + login + " may not relay, " + password64})
                                         .Expect("QUIT", {"221 bye"});
  }

  void secretsMaskedInEveryForm() {
    QFETCH(TScript, script);
    TScriptedServer server(script);
    auto message = TMailMessage::Parse(Retrieved);
    TRecordingWarning warning;
    QVERIFY(!ForwardEMail(FContext, TestAccount(server.Port(), "mailuser7", "Pa55word!"), QString(),
                          QString(), *message, warning));
    // Exactly one warning, and it shows the "***" mask.
    QCOMPARE(warning.Texts.size(), 1);
    QVERIFY2(warning.Texts[0].contains("***"), qPrintable(warning.Texts[0]));
    // None of the listed strings, plain or encoded, may survive in the warning.
    for (const QString secret : {"mailuser7", "Pa55word!", "bWFpbHVzZXI3", "UGE1NXdvcmQh"})
      QVERIFY2(!warning.Texts[0].contains(secret), qPrintable(warning.Texts[0]));
  }

  // Each of the three calls must fail before anything is sent. The server exists only to supply a
  // port, and its connection count must stay at zero.
  void emptyRecipientsOrHostFailWithoutSending() {
    auto message = TMailMessage::Parse("From: a@example.org\r\nSubject: x\r\n\r\nbody\r\n");
    TRecordingWarning warning;
    TScriptedServer server(Greeting(false).Expect("QUIT", {"221"}));
    // An empty recipient argument with a message that has no To header leaves no recipient at all.
    QVERIFY(!ForwardEMail(FContext, TestAccount(server.Port()), QString(), QString(), *message,
                          warning));
    // The port is never contacted, because the host name is cleared.
    TAccountItemData noHost = TestAccount(25);
    noHost.HostName.clear();
    QVERIFY(!ForwardEMail(FContext, noHost, QString(), "me@example.net", *message, warning));
    // A sender taken from incoming mail that would break out of MAIL FROM:<...>.
    auto forged = TMailMessage::Parse("From: a@example.org\r\nSender: \"x>SIZE=1\"@y.org\r\n"
                                      "To: me@example.net\r\nSubject: x\r\n\r\nbody\r\n");
    // The Sender's quoted local part contains ">", so it is refused rather than placed in MAIL
    // FROM, where it would add an extra parameter.
    QVERIFY(!ForwardEMail(FContext, TestAccount(server.Port()), QString(), QString(), *forged,
                          warning));
    // One warning per failed call; the first one carries the "ERROR: " prefix.
    QCOMPARE(warning.Texts.size(), 3);
    QVERIFY(warning.Texts[0].startsWith("ERROR: "));
    QCOMPARE(server.Connections(), 0);
  }

  void overlongRepliesAreProtocolErrors_data() {
    QTest::addColumn<QByteArrayList>("greeting");
    QTest::addColumn<bool>("accepted");
    // lines(n) gives n continuation lines, each "220-" plus 1000 bytes (1004 bytes before the line
    // ending), closed by "220 end". Sixty lines come to about 60,300 bytes, under 65,536. Seventy
    // lines pass 70,000. No single line changes between the two.
    const auto lines = [](int count) {
      QByteArrayList result;
      for (int i = 0; i < count; ++i)
        result << "220-" + QByteArray(1000, 'x');
      return result << "220 end";
    };
    // One 70,004-byte line exceeds the bound by itself.
    QTest::newRow("one long line") << QByteArrayList{"220 " + QByteArray(70000, 'x')} << false;
    QTest::newRow("many lines") << lines(70) << false;
    QTest::newRow("long but under 64 KiB") << lines(60) << true;
  }

  // A reply is bounded as a whole, not only line by line.
  void overlongRepliesAreProtocolErrors() {
    QFETCH(QByteArrayList, greeting);
    QFETCH(bool, accepted);
    // Accepted rows go on to EHLO and QUIT. Rejected rows hold, so the script ends when the client
    // drops the connection.
    TScript script = TScript().Send(greeting);
    if (accepted)
      script.ExpectMatch("EHLO \\S+", {"250 hi"}).Expect("QUIT", {"221 bye"});
    else
      script.Hold();
    TScriptedServer server(script);
    // A rejected greeting must raise TMailError with a "Protocol error" message. A true return
    // passes only in the accepted row.
    try {
      QVERIFY(TestSMTPConnection(FContext, TestAccount(server.Port())));
      QVERIFY(accepted);
    } catch (const TMailError &error) {
      QVERIFY2(!accepted && error.Message().startsWith("Protocol error"),
               qPrintable(error.Message()));
    }
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    if (!accepted)
      QVERIFY(server.Received().isEmpty()); // no QUIT into a broken conversation
  }

  // The test proves the server speaks SMTP: no login, so a wrong password
  // does not matter; HELO stands in for a refused EHLO.
  void connectionTest() {
    // AUTH is offered and the account has a login, yet only two lines may arrive: EHLO and QUIT.
    TScriptedServer server(Greeting(true).Expect("QUIT", {"221 bye"}));
    QVERIFY(TestSMTPConnection(FContext, TestAccount(server.Port(), "user", "wrong")));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Received().size(), 2);

    // A 500 reply to EHLO makes the client retry with HELO, and that succeeds.
    TScriptedServer old(TScript()
                            .Send({"220 old server"})
                            .ExpectMatch("EHLO \\S+", {"500 what"})
                            .ExpectMatch("HELO \\S+", {"250 hi"})
                            .Expect("QUIT", {"221 bye"}));
    QVERIFY(TestSMTPConnection(FContext, TestAccount(old.Port())));
    QVERIFY(old.WaitFinished());
    QCOMPARE(old.Errors(), QStringList());

    // When HELO is refused too, the raised error carries the server's 554 text. QUIT is still
    // expected after it.
    TScriptedServer refusing(TScript()
                                 .Send({"220 grumpy"})
                                 .ExpectMatch("EHLO \\S+", {"500 no"})
                                 .ExpectMatch("HELO \\S+", {"554 go away"})
                                 .Expect("QUIT", {"221"}));
    try {
      TestSMTPConnection(FContext, TestAccount(refusing.Port()));
      QFAIL("must raise");
    } catch (const TMailError &error) {
      QVERIFY2(error.Message().contains("554 go away"), qPrintable(error.Message()));
    }

    // A 554 banner makes the connection test raise before any EHLO.
    TScriptedServer busy(TScript().Send({"554 too busy"}).Expect("QUIT", {"221"}));
    QVERIFY_THROWS_EXCEPTION(TMailError, TestSMTPConnection(FContext, TestAccount(busy.Port())));
  }
};

// Runs every private slot of TestSmtp through QTest with the given arguments. QTest::qExec returns
// zero when all of them pass.
int RunSmtpTests(int argc, char **argv) {
  TestSmtp test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_smtp.moc"
