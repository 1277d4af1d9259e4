#pragma once

#include "mail/imap/ImapParser.h"
#include "mail/transport/MailStream.h"
#include "storage/AccountItems.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class TMailMessage;
class TMessageBuilder;
class TBodyBudget;
struct TSaslOAuth;

// What SELECT told of the mailbox; 0 where the server did not say.
struct TImapMailboxState {
  bool Ok = false;
  qint64 Exists = 0;
  qint64 UidValidity = 0;
  qint64 UidNext = 0;
  qint64 HighestModSeq = 0; // 0 also for NOMODSEQ
};

// The body section a FETCH collects into a message object.
enum TFetchSection {
  fsNone,   // flags (and UID) only
  fsHeader, // BODY[HEADER]: a header-only message, at most MaxHeaderBytes
  fsWhole   // BODY[]: the whole message, kept out of memory when large
};

// What a FETCH for one message brought back.
struct TImapFetch {
  bool Ok = false;                       // the tagged reply was OK
  QByteArrayList Flags;                  // FLAGS, when the server sent them
  QString Uid;                           // UID, when the server volunteered it
  std::unique_ptr<TMailMessage> Message; // the section, when it came
};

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
  // The time limits of the context's IMAP conversations.
  const TMailTimeouts &Timeouts() const { return FContext.Settings.Imap; }
  // The environment the conversation works in.
  TConnectionEnv &Environment() const { return FContext; }

  // For commands whose untagged data nobody needs whole (CAPABILITY, SELECT,
  // STORE, LOGOUT ...).
  static constexpr TImapBounds SmallReply{qint64(2) << 20, qint64(4) << 20};

  TImapClient(TConnectionEnv &context, const TAccountItemData &account);
  ~TImapClient();

  // TCP, TLS when the account asks for it, greeting, CAPABILITY and LOGIN.
  // The port is never moved: implicit TLS runs on the configured port. With
  // STARTTLS: greeting, CAPABILITY (must list STARTTLS), STARTTLS, TLS,
  // CAPABILITY again, LOGIN; the login is never sent without TLS.
  void Connect();
  bool IsConnected() const { return FStream.IsOpen(); }
  // Sends what is queued (pipelined commands go out when a reply is read).
  void Flush() { FStream.Flush(); }

  // Sends "<tag> <command>" and returns the tag.
  QByteArray SendCommand(const QByteArray &command);
  // The next complete response, literals included; larger than maxSize is a
  // protocol error, judged before the data is read. The section literal of a
  // FETCH sent and not yet answered goes into its message as it arrives and
  // reads as NIL in the response.
  TImapResponse ReadResponse(qint64 maxSize = MaxImapResponse);
  // Reads up to the tagged reply of tag, within one reply deadline; untagged
  // data goes to onUntagged, FETCH data of messages with a FETCH waiting also
  // to that FETCH (servers may answer pipelined commands' data before the
  // first tagged reply).
  TImapResponse ReadTagged(const QByteArray &tag,
                           const std::function<void(const TImapResponse &)> &onUntagged = {},
                           const TImapBounds &bounds = {});

  // The capabilities the server announced last (after LOGIN when it said
  // them then), upper case.
  const QByteArrayList &Capabilities() const { return FCapabilities; }
  bool Offers(const QByteArray &capability) const { return FCapabilities.contains(capability); }

  // SELECT; true when answered OK, with the EXISTS count in exists.
  bool Select(const QString &mailbox, qint64 &exists);
  // The same in two steps, so that other commands can follow it at once;
  // condStore asks for the modification sequence (RFC 7162).
  QByteArray SendSelect(const QString &mailbox, bool condStore);
  TImapMailboxState ReadSelect(const QByteArray &tag);
  // SEARCH UNSEEN (ESEARCH's compact form where offered): the sequence
  // numbers of the unseen messages, ascending, at most limit of them; with
  // byUid, UID SEARCH and their UIDs.
  QByteArray SendSearchUnseen(bool byUid = false);
  std::optional<std::vector<qint64>> ReadSearch(const QByteArray &tag, qint64 limit);

  // Where whole messages collected by later fetches keep their bodies.
  void SetBodyBudget(std::shared_ptr<TBodyBudget> budget) { FBudget = std::move(budget); }

  // FETCH number (items), collecting section; at most one FETCH per message
  // may wait for its answer at a time. byUid: UID FETCH, number is a UID and
  // the answer is found by its UID item; one conversation uses one kind.
  QByteArray SendFetch(qint64 number, const QByteArray &items, TFetchSection section = fsNone,
                       bool byUid = false);
  TImapFetch ReadFetch(const QByteArray &tag, qint64 number);
  TImapFetch FetchFlags(qint64 number);
  TImapFetch FetchHeader(qint64 number);
  TImapFetch FetchWhole(qint64 number); // BODY.PEEK[]: leaves \Seen alone

  // For a push connection (IDLE, RFC 2177): waits up to timeoutMs for the
  // server to speak (false: it stayed silent), starts the reply deadline of
  // what it says, and ends IDLE with the untagged DONE.
  bool WaitForData(int timeoutMs, int wakeFd = -1, bool *woken = nullptr) {
    return FStream.WaitForData(timeoutMs, wakeFd, woken);
  }
  // See TMailStream::SetKeepAlive.
  void SetKeepAlive(int idleS, int intervalS, int count) {
    FStream.SetKeepAlive(idleS, intervalS, count);
  }
  // See TMailStream::SetOverallLimit.
  void SetOverallLimit(int ms) { FStream.SetOverallLimit(ms); }
  void BeginReply() { FStream.BeginReply(Timeouts().ReplyMs); }
  // flush false: the DONE goes out with the next command (pipelined).
  void SendDone(bool flush = true) {
    FStream.Write("DONE\r\n", 6);
    if (flush)
      FStream.Flush();
  }
  // Sees every untagged response the replies read bring (BYE aside), before
  // the command's own handler: a push connection keeps its count of
  // messages while it checks the mailbox between two IDLEs.
  void SetUntaggedObserver(std::function<void(const TImapResponse &)> observer) {
    FObserver = std::move(observer);
  }

  // LOGOUT and close. Never raises. With commands still unanswered, LOGOUT
  // goes out behind them and their answers are read past.
  void Logout();
  // LOGOUT queued behind the last batch, so that it costs no wait of its own;
  // Logout() then reads its answer.
  void SendLogout();

private:
  QByteArray NextTag();
  QByteArray BeginCommand();
  void EndCommand(const QByteArray &tag);
  // Marks the stream broken and raises "Protocol error: what".
  [[noreturn]] void ProtocolError(const QString &what);
  struct TPendingFetch;
  void TakeFetchData(const TImapResponse &response, TPendingFetch &pending);
  struct TSearchNumbers {
    std::vector<qint64> Numbers;
    bool Sane = true;
  };
  void ReadSearchLine();
  void Login();
  // AUTHENTICATE with the account's token mechanism, the response sent
  // with the command where the server offers SASL-IR.
  void AuthenticateOAuth();
  void AuthenticateOAuth(const TSaslOAuth &sasl);
  // CAPABILITY: the capability names, upper case.
  QByteArrayList AskCapabilities();
  void TakeCapabilities(const TImapValue *first, const std::vector<TImapValue> &data);
  void StartTls();
  QStringList Secrets() const {
    return FTokenForms + SecretForms(FAccount.LoginName, FAccount.Password);
  }

  TConnectionEnv &FContext;
  TAccountItemData FAccount;
  TMailStream FStream;
  int FTagCounter = 0;
  QByteArray FLine; // the command line being built, kept across commands
  std::map<qint64, TPendingFetch> FPending;
  bool FPendingByUid = false;   // FPending is keyed by UID
  int FPendingWhole = 0;        // whole-message fetches among FPending
  qint64 FLastResponseSize = 0; // bytes of the last response read
  QByteArray FBye;              // text of an untagged BYE, for the error when the server leaves
  QByteArrayList FCapabilities;
  QStringList FTokenForms; // the access token's forms, once one is used
  // Tags sent and not yet answered, and the tagged replies that came before
  // the one being waited for (a server may complete commands in any order).
  std::set<QByteArray> FOutstanding;
  std::map<QByteArray, TImapResponse> FEarly;
  QByteArray FLogoutTag;
  std::shared_ptr<TBodyBudget> FBudget;
  std::function<void(const TImapResponse &)> FObserver;
  // From SEARCH sent until its answer is read: the numbers of untagged
  // SEARCH lines, taken as they stream in (a large mailbox's answer may pass
  // the line limit that holds for every other response).
  std::unique_ptr<TSearchNumbers> FSearch;
};
