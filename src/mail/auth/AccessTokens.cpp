/*
 * Caches access tokens per account GUID. For reads the entry under the mutex and returns a token
 * that is still valid; otherwise it posts a refresh-token grant outside the lock and stores the
 * reply back under it. Forget clears only the access token, so the next For refreshes. The
 * rotation listener is copied under the lock and called after the lock is released.
 */
#include "mail/auth/AccessTokens.h"

#include "core/Error.h"
#include "mail/auth/OAuthProfile.h"
#include "mail/auth/TokenEndpoint.h"
#include "mail/transport/ConnectionEnv.h"
#include "storage/AccountItems.h"

#include <QDateTime>

QString TAccessTokens::For(TConnectionEnv &context, const TAccountItemData &account, bool *kept) {
  if (kept)
    *kept = false;
  const QString &stored = account.OAuth.RefreshToken;
  if (stored.isEmpty())
    throw TMailError(QStringLiteral("Sign-in expired: sign in again"), mkSignInExpired);
  QString refreshToken = stored;
  {
    const std::lock_guard lock(FMutex);
    const auto found = FEntries.find(account.GUID);
    // A new sign-in replaces whatever the run had for the account; an
    // account that stored the rotated token is still the same sign-in.
    if (found != FEntries.end() &&
        (found->second.StoredRefreshToken == stored || found->second.RefreshToken == stored)) {
      const TEntry &entry = found->second;
      const qint64 now = QDateTime::currentMSecsSinceEpoch();
      if (!entry.AccessToken.isEmpty() &&
          (entry.ExpiresAtMs == 0 || now < entry.ExpiresAtMs - RenewBeforeMs)) {
        if (kept)
          *kept = true;
        return entry.AccessToken;
      }
      // Uses the entry's refresh token, which is the rotated one if the provider replaced it.
      refreshToken = entry.RefreshToken;
    }
    // Counted before the request is sent, so failed requests are counted too.
    ++FRequests;
  }
  const TOAuthProfile profile = OAuthProfileFor(account.OAuth);
  TFormFields fields{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                     {QStringLiteral("refresh_token"), refreshToken},
                     {QStringLiteral("client_id"), profile.ClientId}};
  if (!profile.ClientSecret.isEmpty())
    fields.append({QStringLiteral("client_secret"), profile.ClientSecret});
  const qint64 asked = QDateTime::currentMSecsSinceEpoch();
  const TTokenReply reply = PostTokenRequest(context, profile.TokenEndpoint, fields);

  const bool rotated = !reply.RefreshToken.isEmpty() && reply.RefreshToken != refreshToken;
  TRotationListener listener;
  {
    const std::lock_guard lock(FMutex);
    TEntry &entry = FEntries[account.GUID];
    entry.StoredRefreshToken = stored;
    // A reply with no refresh token, or with the same one, keeps the token just used.
    entry.RefreshToken = rotated ? reply.RefreshToken : refreshToken;
    entry.AccessToken = reply.AccessToken;
    // Counted from when it was asked for: the answer's travel time is spent.
    entry.ExpiresAtMs = reply.ExpiresIn > 0 ? asked + reply.ExpiresIn * 1000 : 0;
    if (rotated)
      listener = FRotated;
  }
  if (listener) {
    TAccountItemData replaced = account;
    // The copy handed to the listener carries the refresh token that was just replaced.
    replaced.OAuth.RefreshToken = refreshToken;
    listener(replaced, reply.RefreshToken);
  }
  return reply.AccessToken;
}

void TAccessTokens::SetRotationListener(TRotationListener listener) {
  const std::lock_guard lock(FMutex);
  FRotated = std::move(listener);
}

void TAccessTokens::Forget(const QUuid &account) {
  const std::lock_guard lock(FMutex);
  const auto found = FEntries.find(account);
  // An unknown account is ignored; the refresh token stays, so the next For refreshes with it.
  if (found != FEntries.end())
    found->second.AccessToken.clear();
}

int TAccessTokens::Requests() const {
  const std::lock_guard lock(FMutex);
  return FRequests;
}
