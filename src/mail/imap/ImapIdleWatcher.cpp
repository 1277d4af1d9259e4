#include "mail/imap/ImapIdleWatcher.h"

#include "core/Error.h"
#include "mail/imap/ImapClient.h"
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
      FContext(std::make_unique<TConnectionEnv>(WatcherSettings(settings))) {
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
    Report(WaitingText());

    const auto renewAt = TClock::now() + std::chrono::milliseconds(renewMs);
    bool endedByServer = false;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(renewAt - TClock::now()).count();
      if (left <= 0 || !client.WaitForData(static_cast<int>(left)))
        break;
      client.BeginReply();
      const TImapResponse response = client.ReadResponse(TImapClient::SmallReply.Response);
      if (response.Tag == tag) {
        // The server ended the IDLE itself: start another.
        endedByServer = true;
        break;
      }
      untagged(response);
    }
    if (endedByServer)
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
