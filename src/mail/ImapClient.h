#pragma once

#include "mail/ImapParser.h"
#include "mail/MailStream.h"
#include "storage/AccountItems.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <functional>
#include <optional>

// What a FETCH for one message brought back.
struct TImapFetch {
  bool Ok = false;                // the tagged reply was OK
  QByteArrayList Flags;           // FLAGS, when the server sent them
  QString Uid;                    // UID, when the server volunteered it
  std::optional<QByteArray> Data; // the asked-for body section (NIL = none)
};

// "(\Answered \Flagged)": the standard flags among flags, in the order
// \Answered \Flagged \Deleted \Draft \Seen, as STORE needs them.
QByteArray StoreFlagList(const QByteArrayList &flags);

// True when flags hold \Seen (letter case ignored).
bool HasSeenFlag(const QByteArrayList &flags);

// An IMAP string for a command: quoted with escapes when it is 7-bit text,
// otherwise nothing (the caller must send it as a literal).
std::optional<QByteArray> ImapQuoted(const QByteArray &value);

// How much one command's reply may hold: the largest single response, and
// all its untagged responses together.
struct TImapBounds {
  qint64 Response = MaxImapResponse;
  qint64 Untagged = MaxImapResponse + (qint64(16) << 20);
  bool Bulk = false; // carries a whole message (see TMailStream::BeginReply)
};

// An IMAP4rev1 conversation (RFC 3501) over one TMailStream. Sending a
// command and reading its reply are separate steps so that commands can be
// pipelined; the convenience calls send one and read its reply.
class TImapClient {
public:
  // The time limits of every IMAP conversation of the process; tests shorten
  // them.
  static TMailTimeouts &Timeouts();

  // For commands whose untagged data nobody needs whole (CAPABILITY, SELECT,
  // STORE, LOGOUT ...).
  static constexpr TImapBounds SmallReply{qint64(2) << 20, qint64(4) << 20};

  explicit TImapClient(const TAccountItemData &account);

  // TCP, TLS when the account asks for it, greeting, CAPABILITY and LOGIN.
  // The port is never moved: implicit TLS runs on the configured port. With
  // STARTTLS: greeting, CAPABILITY (must list STARTTLS), STARTTLS, TLS,
  // CAPABILITY again, LOGIN; the login is never sent without TLS.
  void Connect();
  bool IsConnected() const { return FStream.IsOpen(); }

  // Sends "<tag> <command>" and returns the tag.
  QByteArray SendCommand(const QByteArray &command);
  // The next complete response, literals included; larger than maxSize is a
  // protocol error, judged before the data is read.
  TImapResponse ReadResponse(qint64 maxSize = MaxImapResponse);
  // Reads up to the tagged reply of tag, within one reply deadline; untagged
  // data goes to onUntagged.
  TImapResponse ReadTagged(const QByteArray &tag,
                           const std::function<void(const TImapResponse &)> &onUntagged = {},
                           const TImapBounds &bounds = {});

  // SELECT; true when answered OK, with the EXISTS count in exists.
  bool Select(const QString &mailbox, qint64 &exists);

  // FETCH number (items); dataItem names the body section to collect from the
  // response ("RFC822.HEADER", "BODY[]"), empty for none.
  QByteArray SendFetch(qint64 number, const QByteArray &items);
  TImapFetch ReadFetch(const QByteArray &tag, qint64 number, const QByteArray &dataItem);
  TImapFetch FetchFlags(qint64 number);
  TImapFetch FetchHeader(qint64 number);
  TImapFetch FetchWhole(qint64 number); // BODY.PEEK[]: leaves \Seen alone

  // STORE number FLAGS.SILENT (...); the answer is read but not judged.
  QByteArray SendStore(qint64 number, const QByteArrayList &flags);
  void StoreFlags(qint64 number, const QByteArrayList &flags);

  // LOGOUT and close. Never raises.
  void Logout();

private:
  QByteArray NextTag();
  // Marks the stream broken and raises "Protocol error: what".
  [[noreturn]] void ProtocolError(const QString &what);
  void Login();
  // CAPABILITY: the capability names, upper case.
  QByteArrayList Capabilities();
  void StartTls();
  QStringList Secrets() const { return {FAccount.LoginName, FAccount.Password}; }

  TAccountItemData FAccount;
  TMailStream FStream;
  int FTagCounter = 0;
  qint64 FLastResponseSize = 0; // bytes of the last response read
  QByteArray FBye;              // text of an untagged BYE, for the error when the server leaves
};
