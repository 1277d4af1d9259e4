#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// The two token mechanisms of our clients: XOAUTH2 and OAUTHBEARER
// (RFC 7628). Both send the login name and the access token in one client
// response; a server that refuses answers with a Base64 JSON challenge
// first, which the client answers (an empty response for XOAUTH2, a single
// 0x01 for OAUTHBEARER) before the server ends the exchange with its
// refusal.
struct TSaslOAuth {
  bool Bearer = false; // OAUTHBEARER, else XOAUTH2
  QString User;
  QString Token;
  QString Host; // OAUTHBEARER names the server it talks to
  int Port = 0;
  bool Kept = false; // the token was one the run held, not asked for now

  QByteArray Mechanism() const { return Bearer ? "OAUTHBEARER" : "XOAUTH2"; }
  // The client response, not yet in Base64.
  QByteArray InitialResponse() const;
  // The answer to the error challenge, in Base64 as sent: "" or "AQ==".
  QByteArray ErrorAnswer() const { return Bearer ? "AQ==" : ""; }
  // The forms in which the token could come back in a server's text,
  // longest first, for masking.
  QStringList SecretForms() const;
};

struct TConnectionEnv;
struct TAccountItemData;

// The token login of account: its profile's mechanism, its login name and a
// valid access token from the context (refreshed when due), for the server
// at host and port.
TSaslOAuth OAuthLoginFor(TConnectionEnv &context, const TAccountItemData &account, int port);

// Runs a client's token exchange (attempt raises as FailOAuthLogin does).
// A server that refuses a token the run had kept (the provider may have
// revoked it or let it lapse early) gets a freshly asked one, once, on the
// same connection; a fresh token refused is the answer.
void SignInWithToken(TConnectionEnv &context, const TAccountItemData &account, int port,
                     const std::function<void(const TSaslOAuth &)> &attempt);

// The refusal error of a token login: mkTemporary when the server says it
// could not decide (temporary is the protocol's own sign), else mkLogin
// with the challenge's reason; a refused token is forgotten so that the
// next connection asks for a new one.
[[noreturn]] void FailOAuthLogin(TConnectionEnv &context, const TAccountItemData &account,
                                 bool temporary, const QString &challenge,
                                 const QString &serverText);

// What a server's error challenge (Base64 JSON, RFC 7628 section 3.2.2)
// says, in words for the user; empty when it says nothing we know.
QString OAuthChallengeText(const QByteArray &base64);

// The words for a refused token login: the challenge's reason where it gave
// one, then the server's own (masked) text.
QString OAuthRefusalText(const QString &challenge, const QString &serverText);
