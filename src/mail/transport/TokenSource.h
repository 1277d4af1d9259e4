#pragma once

#include <QString>

struct TConnectionEnv;
struct TAccountItemData;
class QUuid;

// Where a conversation gets the access token of an account that signs in
// with a token. The transport only carries it to the clients; the sign-in
// room implements it (TAccessTokens), and whoever owns a connection
// environment lends it one.
class TTokenSource {
public:
  // A valid access token for account; raises TMailError when there is none.
  // kept tells whether it is one the source held already (not asked for now).
  virtual QString For(TConnectionEnv &env, const TAccountItemData &account,
                      bool *kept = nullptr) = 0;
  // The server refused the account's token: the next connection asks anew.
  virtual void Forget(const QUuid &account) = 0;

protected:
  ~TTokenSource() = default;
};
