#pragma once

#include "mail/monitor/QueryEmails.h"
#include "support/ScriptedServer.h"

#include <QByteArrayList>
#include <QMap>
#include <QMetaType>
#include <cctype>

Q_DECLARE_METATYPE(TScript)

// Test classes of this executable; each returns QTest::qExec's result.
int RunConnectionTests(int argc, char **argv);
int RunPop3Tests(int argc, char **argv);
int RunImapTests(int argc, char **argv);
int RunSmtpTests(int argc, char **argv);
int RunStartTlsTests(int argc, char **argv);

inline TAccountItemData TestAccount(int port, const QString &login = QStringLiteral("user"),
                                    const QString &password = QStringLiteral("secret")) {
  TAccountItemData account;
  account.HostName = QStringLiteral("127.0.0.1");
  account.Port = port;
  account.LoginName = login;
  account.Password = password;
  account.Security = asNone;
  account.SSLMethod = sslvSSLv23;
  return account;
}

// The received lines with the first word (an IMAP tag) removed.
inline QByteArrayList WithoutTags(const QByteArrayList &lines) {
  QByteArrayList result;
  for (const QByteArray &line : lines)
    result << line.mid(line.indexOf(' ') + 1);
  return result;
}

// The commands of each message, by message number (the second word of
// "FETCH n ...", "STORE n ...", "TOP n 0", "RETR n"), tags removed.
inline QMap<QByteArray, QByteArrayList> PerMessage(const QByteArrayList &lines) {
  QMap<QByteArray, QByteArrayList> result;
  for (QByteArray line : lines) {
    QByteArrayList words = line.split(' ');
    if (!words.isEmpty() && words[0].startsWith('A') && words.size() > 1 && words[0].size() > 1 &&
        std::isdigit(static_cast<unsigned char>(words[0][1])))
      line = line.mid(line.indexOf(' ') + 1), words.removeFirst();
    if (words.size() > 1 &&
        (words[0] == "FETCH" || words[0] == "STORE" || words[0] == "TOP" || words[0] == "RETR"))
      result[words[1]] << line;
  }
  return result;
}

// Greeting, CAPA, USER user, PASS secret.
inline TScript Pop3Login() {
  return TScript()
      .Send({"+OK POP3 ready"})
      .Expect("CAPA", {"+OK", "TOP", "USER", "."})
      .Expect("USER user", {"+OK"})
      .Expect("PASS secret", {"+OK logged in"});
}

// Greeting, CAPABILITY, LOGIN "user" "secret".
inline TScript ImapLogin() {
  return TScript()
      .Send({"* OK IMAP4rev1 ready"})
      .ExpectMatch("A\\d+ CAPABILITY", {"* CAPABILITY IMAP4rev1", "$TAG OK done"})
      .ExpectMatch("A\\d+ LOGIN \"user\" \"secret\"", {"$TAG OK logged in"});
}

// An untagged FETCH answer carrying data as a literal.
// before: the items ahead of the literal; by default the UID, equal to the
// message number.
inline QByteArray FetchLiteral(int number, const QByteArray &item, const QByteArray &data,
                               QByteArray before = {}) {
  if (before.isEmpty())
    before = "UID " + QByteArray::number(number) + " ";
  return "* " + QByteArray::number(number) + " FETCH (" + before + item + " {" +
         QByteArray::number(data.size()) + "}\r\n" + data + ")";
}

// Collects what ForwardEMail would show in its warning box.
class TRecordingWarning : public TForwardWarning {
public:
  void ShowForwardWarning(const QString &text) override { Texts << text; }
  QStringList Texts;
};
