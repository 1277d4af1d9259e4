#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// A local authorization server (oauth_stub.py under the system Python) on a
// free loopback port: authorize, token (PKCE checked, refresh, revoke) and
// the token introspection a mail server asks. Control() changes how it
// answers; Stats() counts what it was asked.
class TOAuthStub {
public:
  TOAuthStub() = default;
  ~TOAuthStub();
  TOAuthStub(const TOAuthStub &) = delete;
  TOAuthStub &operator=(const TOAuthStub &) = delete;

  bool Start();
  void Stop();
  QString ErrorString() const { return FError; }
  quint16 Port() const { return FPort; }
  QString Url(const QString &path) const;

  // "mode=invalid_grant", "expires_in=30", "introspect=401", "revoke=1"...
  bool Control(const QString &query);
  // token_requests, refresh_requests, introspections, and the last tokens
  // issued (last_access, last_refresh), for the tests that look for leaks.
  QJsonObject Stats();
  // Issues a sign-in for user directly (as a finished browser flow would):
  // the refresh token.
  QString IssueRefreshToken(const QString &user);

private:
  QByteArray Get(const QString &pathAndQuery);

  QProcess FProcess;
  quint16 FPort = 0;
  QString FError;
};
