#pragma once

#include "mail/transport/TokenSource.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <mutex>

// The access tokens of one program's accounts, in memory only. A token is
// used until shortly before it expires, so a check with a valid token
// costs no request to the provider; then the account's refresh token buys
// a new one. A refresh token the provider rotates is kept here for the
// rest of the run and handed to the rotation listener, which stores it.
// Safe from any thread: the one lock guards the table, never a network wait.
class TAccessTokens final : public TTokenSource {
public:
  // Told, on the thread that asked for the token, that the provider
  // replaced the account's refresh token: the old one may stop working.
  // account's refresh token is the one replaced (after an earlier rotation
  // in the run, not the one the account was loaded with).
  using TRotationListener =
      std::function<void(const TAccountItemData &account, const QString &refreshToken)>;

  // A token is renewed this long before its stated expiry.
  static constexpr qint64 RenewBeforeMs = 60 * 1000;

  // A valid access token for account (an OAuth2 account with a refresh
  // token). Raises TMailError: mkSignInExpired when there is no sign-in or
  // the provider refused it, as PostTokenRequest for the rest. kept tells
  // whether the token was one this run held already (not asked for now).
  QString For(TConnectionEnv &context, const TAccountItemData &account,
              bool *kept = nullptr) override;
  // Drops the token of an account (its server refused it), so the next
  // connection asks for a new one.
  void Forget(const QUuid &account) override;
  // Token requests sent in this run, for the measurements.
  int Requests() const;
  // Set before the first check; called outside the lock.
  void SetRotationListener(TRotationListener listener);

private:
  struct TEntry {
    QString StoredRefreshToken; // the account's, when the entry was made
    QString RefreshToken;       // the one to use (rotated or the stored one)
    QString AccessToken;
    qint64 ExpiresAtMs = 0; // 0: no expiry given
  };
  mutable std::mutex FMutex;
  std::map<QUuid, TEntry> FEntries;
  int FRequests = 0;
  TRotationListener FRotated;
};
