#include "mail/imap/ImapIdleWatcher.h"

#include "core/Error.h"
#include "mail/imap/ImapClient.h"
#include "mail/scan/ScanMemory.h"
#include "mail/transport/ServerText.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <poll.h>

namespace {

using TClock = std::chrono::steady_clock;

QString WaitingText() {
  return QCoreApplication::translate("TPushState", "Push: waiting for new mail");
}

QString NoIdleText() {
  return QCoreApplication::translate("TPushState", "Push: not offered by the server");
}

// The watcher's own settings: a push connection lasts as long as it works,
// so no bound on the whole conversation.
TMailSettings WatcherSettings(TMailSettings settings) {
  settings.Imap.OverallMs = 0;
  return settings;
}

} // namespace

QString PushRetryText(const QString &reason, int pauseMs) {
  return QCoreApplication::translate("TPushState", "Push: %1, retrying in %2 s")
      .arg(reason)
      .arg((pauseMs + 999) / 1000);
}

TImapIdleWatcher::TImapIdleWatcher(const TMailSettings &settings, const TAccountItemData &account,
                                   TCallbacks callbacks, TTokenSource *tokens)
    : FAccount(account), FCallbacks(std::move(callbacks)),
      FContext(std::make_unique<TConnectionEnv>(WatcherSettings(settings))),
      FCheckOverallMs(settings.Imap.OverallMs) {
  FContext->Tokens = tokens ? tokens : &FTokens;
}

TImapIdleWatcher::~TImapIdleWatcher() {
  Stop();
}

void TImapIdleWatcher::Start() {
  ASSERT_ON_THREAD(FOwner);
  if (FRunning.load(std::memory_order_acquire))
    return;
  FThread.Join(); // a watch that ended by itself
  FStop = false;
  FReconnect = false;
  FContext->CancelToken.Reset();
  FRunning = true;
  FThread.Start([this] { Run(); });
}

void TImapIdleWatcher::Reconnect() {
  ASSERT_ON_THREAD(FOwner);
  if (!FRunning.load(std::memory_order_acquire)) {
    Start();
    return;
  }
  FReconnect = true;
  FContext->Cancel();
}

void TImapIdleWatcher::RequestStop() {
  ASSERT_ON_THREAD(FOwner);
  FStop = true;
  FContext->Cancel();
}

void TImapIdleWatcher::Stop() {
  ASSERT_ON_THREAD(FOwner);
  RequestStop();
  FThread.Join();
  FChannel->Close();
}

void TImapIdleWatcher::Report(const QString &text) {
  if (text == FLastStatus)
    return;
  FLastStatus = text;
  if (FCallbacks.Status)
    FCallbacks.Status(text);
}

bool TImapIdleWatcher::Pause(int ms) {
  const auto until = TClock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (FContext->Cancelled())
      return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now()).count();
    if (left <= 0)
      return true;
    pollfd p{FContext->CancelToken.WaitFd(), POLLIN, 0};
    // EINTR: go round, the deadline holds.
    ::poll(&p, 1, static_cast<int>(left));
  }
}

bool TImapIdleWatcher::MissedMail(const TImapMailboxState &box) const {
  if (FSeen.Exists < 0)
    return false; // the first session: the checks before it saw the box
  return box.Exists > FSeen.Exists || (FSeen.UidNext > 0 && box.UidNext > FSeen.UidNext);
}

void TImapIdleWatcher::Run() {
  const TMailSettings &settings = FContext->Settings;
  int pauseMs = settings.IdleRetryFirstMs;
  for (;;) {
    bool entered = false;
    QString failure;
    TSessionEnd end = seLost;
    try {
      end = Session(entered);
    } catch (const std::exception &error) {
      // Every failure ends this connection only; the reason goes to the
      // status, and the next try follows after a pause.
      failure = UserErrorText(error);
    }
    if (FStop)
      break;
    if (end == seNoIdle) {
      Report(NoIdleText());
      break;
    }
    // A connection that got as far as IDLE worked: the pauses start over.
    if (entered)
      pauseMs = settings.IdleRetryFirstMs;
    bool now = FReconnect.exchange(false);
    if (!now) {
      Report(PushRetryText(failure.isEmpty()
                               ? QCoreApplication::translate("TPushState", "connection lost")
                               : failure,
                           pauseMs));
      now = !Pause(pauseMs) && FReconnect.exchange(false);
      if (!now && FStop)
        break;
      pauseMs = std::min(pauseMs * 2, settings.IdleRetryMaxMs);
    }
    if (now) {
      FContext->CancelToken.Reset();
      pauseMs = settings.IdleRetryFirstMs;
      // Stop() may have come between the check and the reset.
      if (FStop)
        break;
    }
  }
  FRunning = false;
}

TImapIdleWatcher::TSessionEnd TImapIdleWatcher::Session(bool &entered) {
  TImapClient client(*FContext, FAccount);
  struct TLogout {
    TImapClient &Client;
    ~TLogout() { Client.Logout(); }
  } logout{client};
  // Before the LOGOUT: a check handed meanwhile need not wait for it.
  struct TClose {
    TPushCheckChannel &Channel;
    ~TClose() { Channel.Close(); }
  } close{*FChannel};
  client.Connect();
  if (!client.Offers("IDLE"))
    return seNoIdle;
  const TMailSettings &settings = FContext->Settings;
  client.SetKeepAlive(settings.PushKeepAliveIdleS, settings.PushKeepAliveIntervalS,
                      settings.PushKeepAliveCount);
  // A server's text may echo the login or the password: masked wherever shown.
  const QStringList secrets = SecretForms(FAccount.LoginName, FAccount.Password);
  const TImapMailboxState box =
      client.ReadSelect(client.SendSelect(QStringLiteral("INBOX"), false));
  if (!box.Ok)
    throw TMailError(QCoreApplication::translate("TMailError", "The server refused to open INBOX"));
  // Mail that came while no connection watched (the last one died, or was
  // being made anew) is announced now: the box grew since the last session.
  if (MissedMail(box) && FCallbacks.NewMail)
    FCallbacks.NewMail();
  FSeen = {box.Exists, box.UidNext};
  FBox = box;

  // EXISTS grows when messages arrive (RECENT comes with it and adds
  // nothing); EXPUNGE shrinks it, so a later delivery is seen as one.
  const auto untagged = [&](const TImapResponse &response) {
    if (response.Tag != "*")
      return;
    if (response.Status == "BYE")
      throw TMailError(
          QCoreApplication::translate("TMailError", "The IMAP server ended the connection: ") +
          ReplyText(response.Text, secrets));
    if (response.Name == "EXISTS") {
      const bool grew = response.Number > FSeen.Exists;
      FSeen.Exists = response.Number;
      if (grew) {
        // The next UIDNEXT is unknown now; the count alone compares.
        FSeen.UidNext = 0;
        if (FCallbacks.NewMail)
          FCallbacks.NewMail();
      }
    } else if (response.Name == "EXPUNGE" && FSeen.Exists > 0) {
      --FSeen.Exists;
    } else if (response.Status == "OK" && response.Text.startsWith("[UIDVALIDITY ") &&
               !response.Text.startsWith("[UIDVALIDITY " + QByteArray::number(FBox.UidValidity) +
                                         ']')) {
      // The UIDs this session knew name other messages now: no check here.
      FBox.UidValidity = 0;
    }
  };

  const int renewMs = std::max(FContext->Settings.IdleRenewMs, 1);
  for (;;) {
    const QByteArray tag = client.SendCommand("IDLE");
    client.BeginReply();
    for (;;) {
      const TImapResponse response = client.ReadResponse(TImapClient::SmallReply.Response);
      if (response.Tag == "+")
        break;
      if (response.Tag == tag)
        throw TMailError(QCoreApplication::translate("TMailError", "The server refused IDLE: ") +
                         ReplyText(response.Status + ' ' + response.Text, secrets));
      untagged(response);
    }
    entered = true;
    FChannel->Open();
    Report(WaitingText());

    const auto renewAt = TClock::now() + std::chrono::milliseconds(renewMs);
    bool endedByServer = false;
    bool checked = false;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(renewAt - TClock::now()).count();
      bool woken = false;
      if (left <= 0 || !client.WaitForData(static_cast<int>(left), FChannel->WakeFd(), &woken)) {
        if (!woken)
          break;
        if (TPushCheckJob *job = FChannel->Take(); job && CheckHere(client, tag, *job, untagged)) {
          checked = true;
          break;
        }
        continue;
      }
      client.BeginReply();
      const TImapResponse response = client.ReadResponse(TImapClient::SmallReply.Response);
      if (response.Tag == tag) {
        // The server ended the IDLE itself: start another.
        endedByServer = true;
        break;
      }
      untagged(response);
    }
    if (endedByServer || checked)
      continue;
    // The renewal doubles as the keep-alive: no answer within the reply
    // deadline means the connection is dead.
    client.SendDone();
    const TImapResponse done = client.ReadTagged(tag, untagged, TImapClient::SmallReply);
    if (done.Status != "OK")
      throw TMailError(
          QCoreApplication::translate("TMailError", "The server refused to end IDLE: ") +
          ReplyText(done.Status + ' ' + done.Text, secrets));
  }
}

bool TImapIdleWatcher::CheckHere(TImapClient &client, const QByteArray &idleTag, TPushCheckJob &job,
                                 const std::function<void(const TImapResponse &)> &untagged) {
  // UIDPLUS vouches for UIDs that stay; the memory must hold this very
  // mailbox under the UIDVALIDITY selected here. Anything else, and the
  // first check after a start, goes on a connection of its own.
  const TAccountItemData &account = job.Account;
  const bool sameMailbox = account.HostName == FAccount.HostName && account.Port == FAccount.Port &&
                           account.LoginName == FAccount.LoginName &&
                           account.Security == FAccount.Security;
  if (!sameMailbox || !client.Offers("UIDPLUS") || !job.Memory || !job.Scan ||
      !job.Memory->HoldsImap(account, FBox.UidValidity)) {
    FChannel->Answer(poFallBack);
    return false;
  }
  // The count of messages stays right through the scan's replies, and a
  // message that arrives meanwhile is announced as in IDLE. A server that
  // drips its answers holds the check no longer than one on a connection of
  // its own.
  client.SetUntaggedObserver(untagged);
  client.SetOverallLimit(FCheckOverallMs);
  struct TUnobserve {
    TImapClient &Client;
    ~TUnobserve() {
      Client.SetUntaggedObserver({});
      Client.SetOverallLimit(0);
    }
  } unobserve{client};
  bool found = false;
  try {
    // DONE goes out with the search, in one write.
    client.SendDone(false);
    found = job.Scan(client, FBox);
    const TImapResponse done = client.ReadTagged(idleTag, {}, TImapClient::SmallReply);
    if (done.Status != "OK")
      throw TMailError(
          QCoreApplication::translate("TMailError", "The server refused to end IDLE: ") +
          ReplyText(done.Status + ' ' + done.Text,
                    SecretForms(FAccount.LoginName, FAccount.Password)));
  } catch (...) {
    FChannel->Answer(poFallBack);
    throw;
  }
  FChannel->Answer(poDone, found);
  return true;
}
