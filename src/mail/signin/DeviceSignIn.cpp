/*
 * Runs the device-code sign-in as a chain of single-shot timers and network replies on the event
 * loop. Start posts the code request, OnCodeReply reads the code and starts the poll timer, and
 * each poll's answer either restarts that timer or ends the sign-in. Every end of a started
 * sign-in goes through Finish, which stops the three timers, aborts the reply in flight and emits
 * Finished; FDone turns any later end into a no-op. TakeReply matches each reply against FReply,
 * so a reply that was aborted or replaced is dropped instead of acted on.
 */
#include "mail/signin/DeviceSignIn.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <utility>

namespace {

// Beyond this a code expires before the next question anyway.
constexpr int MaxIntervalSeconds = 15 * 60;

const QString DeviceGrant = QStringLiteral("urn:ietf:params:oauth:grant-type:device_code");

// What the provider says in a JSON answer's "error", empty when none (or
// no JSON).
QString ErrorCode(const QByteArray &body) {
  // A body that is not JSON gives an empty object, so the result is empty then, as it is when
  // "error" is missing or not a string.
  return QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toString();
}

} // namespace

TDeviceSignIn::TDeviceSignIn(TOAuthProfile profile, QObject *parent)
    : QObject(parent), FProfile(std::move(profile)) {
  // The poll timer is started again by each poll's answer rather than repeating, so a slow token
  // request never overlaps the next poll.
  for (QTimer *timer : {&FTimeLimit, &FCodeLifetime, &FPollTimer})
    timer->setSingleShot(true);
  // A coarse timer may fire 5 % early: a poll before the provider's
  // interval is a fault that earns a slow_down.
  FPollTimer.setTimerType(Qt::PreciseTimer);
  connect(&FTimeLimit, &QTimer::timeout, this, [this] { Finish(TimedOutResult()); });
  connect(&FCodeLifetime, &QTimer::timeout, this, [this] {
    Finish(FailedResult(tr("The code expired before the sign-in was finished.")));
  });
  connect(&FPollTimer, &QTimer::timeout, this, &TDeviceSignIn::Poll);
}

TDeviceSignIn::~TDeviceSignIn() {
  // Ends any request without a signal.
  FDone = true;
  FRunning = false;
  // FReply is cleared before the abort, so the finished signal of the aborted reply reaches
  // TakeReply as a stale reply and is only scheduled for deletion.
  if (QNetworkReply *reply = std::exchange(FReply, nullptr))
    reply->abort();
}

bool TDeviceSignIn::Start(int timeLimitMs) {
  // An empty device endpoint gets its own message, because it means the provider lacks the flow,
  // not that an address is unsafe.
  const QString error =
      FProfile.DeviceEndpoint.isEmpty()
          ? tr("This provider offers no sign-in with a code.")
          : ProfileFault(FProfile, {FProfile.DeviceEndpoint, FProfile.TokenEndpoint});
  if (!error.isEmpty()) {
    Finish(FailedResult(error));
    return false;
  }
  TFormFields fields{{QStringLiteral("scope"), FProfile.Scope}};
  AddClient(fields, FProfile);
  // The network manager exists only after a successful Start; Poll uses it and is reached only
  // through the poll timer, which OnCodeReply starts later.
  FNetwork = new QNetworkAccessManager(this);
  FRunning = true;
  // The limit starts before the request, so it also covers the wait for the code itself.
  FTimeLimit.start(timeLimitMs);
  FReply = PostSignInForm(*FNetwork, FProfile.DeviceEndpoint, fields);
  // The reply is captured by value so that TakeReply can compare it with whatever FReply holds
  // when the signal arrives.
  connect(FReply, &QNetworkReply::finished, this, [this, reply = FReply] { OnCodeReply(reply); });
  return true;
}

void TDeviceSignIn::Cancel() {
  Finish(CancelledResult());
}

int TDeviceSignIn::TakeReply(QNetworkReply *reply) {
  // Every reply, current or stale, is deleted later rather than now, so the caller can still read
  // its body in the same slot.
  reply->deleteLater();
  if (reply != FReply)
    return 0;
  FReply = nullptr;
  const int status = ReplyStatus(*reply);
  if (status == 0)
    Finish(UnreachedResult(*reply));
  return status;
}

void TDeviceSignIn::OnCodeReply(QNetworkReply *reply) {
  const int status = TakeReply(reply);
  if (status == 0)
    return;
  const QByteArray body = reply->readAll();
  const QJsonDocument document = QJsonDocument::fromJson(body);
  const QJsonObject json = document.object();
  // Server failures and non-JSON bodies are reported before any "error" field is looked at.
  if (status >= 500 || !document.isObject()) {
    Finish(FailedResult(status >= 500 ? tr("The sign-in server failed (error %1).").arg(status)
                                      : tr("The sign-in server sent an answer that is not JSON.")));
    return;
  }
  // A 200 that still holds "error" counts as a refusal. For example, a 400 without an error code
  // reads "(HTTP 400)".
  if (status != 200 || json.contains(QStringLiteral("error"))) {
    // The error code is the provider's word, never a secret; cut it short.
    const QString code = ErrorCode(body);
    Finish(FailedResult(
        tr("The provider refused the sign-in with a code (%1).")
            .arg(code.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : code.left(60))));
    return;
  }
  FDeviceCode = json.value(QStringLiteral("device_code")).toString();
  const QString userCode = json.value(QStringLiteral("user_code")).toString();
  // Some providers still name it verification_url.
  QString address = json.value(QStringLiteral("verification_uri")).toString();
  if (address.isEmpty())
    address = json.value(QStringLiteral("verification_url")).toString();
  if (FDeviceCode.isEmpty() || userCode.isEmpty() || address.isEmpty()) {
    Finish(FailedResult(tr("The provider's answer holds no code to enter.")));
    return;
  }
  bool named = false;
  // An absent or non-numeric interval leaves named false, and a negative one is also replaced by 5
  // s; 0 is kept. A large one is capped: 3600 becomes 900.
  const int interval = json.value(QStringLiteral("interval")).toVariant().toInt(&named);
  FIntervalSeconds =
      named && interval >= 0 ? qMin(interval, MaxIntervalSeconds) : DefaultIntervalSeconds;
  const qint64 expiresIn = json.value(QStringLiteral("expires_in")).toVariant().toLongLong();
  // The lifetime timer is started only when the code expires before the overall limit would end
  // the sign-in. For example, expires_in 600 with 900000 ms left starts it at 600000 ms.
  if (expiresIn > 0 && expiresIn * 1000 < FTimeLimit.remainingTime())
    FCodeLifetime.start(int(expiresIn * 1000));
  // The first poll waits one full interval after the code has arrived.
  FPollTimer.start(FIntervalSeconds * 1000);
  emit CodeReady(userCode, address,
                 json.value(QStringLiteral("verification_uri_complete")).toString());
}

void TDeviceSignIn::Poll() {
  // After Finish, or in the destructor, FRunning is false, so no token request is posted.
  if (!FRunning)
    return;
  TFormFields fields{{QStringLiteral("grant_type"), DeviceGrant},
                     {QStringLiteral("device_code"), FDeviceCode}};
  AddClient(fields, FProfile);
  FReply = PostSignInForm(*FNetwork, FProfile.TokenEndpoint, fields);
  connect(FReply, &QNetworkReply::finished, this, [this, reply = FReply] { OnPollReply(reply); });
}

void TDeviceSignIn::OnPollReply(QNetworkReply *reply) {
  const int status = TakeReply(reply);
  if (status == 0)
    return;
  const QByteArray body = reply->readAll();
  // A 200 answer is never checked for an error code; it goes straight to TokenResult.
  const QString error = status == 200 ? QString() : ErrorCode(body);
  if (error == QLatin1String("authorization_pending") || error == QLatin1String("slow_down")) {
    if (error == QLatin1String("slow_down"))
      FIntervalSeconds = qMin(FIntervalSeconds + SlowDownSeconds, MaxIntervalSeconds);
    FPollTimer.start(FIntervalSeconds * 1000);
  } else if (error == QLatin1String("access_denied") ||
             error == QLatin1String("authorization_declined")) { // Microsoft's word for it
    Finish(FailedResult(tr("The sign-in was declined on the provider's page.")));
  } else if (error == QLatin1String("expired_token")) {
    Finish(FailedResult(tr("The code expired before the sign-in was finished.")));
  } else {
    // A success, and any refusal not matched above, is turned into tokens or an error text by
    // TokenResult.
    Finish(TokenResult(status, body));
  }
}

void TDeviceSignIn::Finish(TSignInResult result) {
  // Ends can arrive more than once, for example a timer firing after Cancel or an aborted reply,
  // but Finished is emitted at most once.
  if (FDone)
    return;
  FDone = true;
  FRunning = false;
  FTimeLimit.stop();
  FCodeLifetime.stop();
  FPollTimer.stop();
  if (QNetworkReply *reply = std::exchange(FReply, nullptr))
    reply->abort();
  emit Finished(result);
}
