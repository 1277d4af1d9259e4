#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// A local authorization server (oauth_stub.py under the system Python) on a
// free loopback port: authorize, token (PKCE checked, refresh, revoke), the
// device authorization with its verification page, and the token
// introspection a mail server asks. Control() changes how it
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

  // "mode=invalid_grant", "expires_in=30", "introspect=401", "revoke=1",
  // "device=user&device_interval=1"...
  bool Control(const QString &query);
  // What the user does on the other device: enters userCode at the
  // verification page and agrees (or, with allow false, refuses).
  bool EnterCode(const QString &userCode, bool allow = true);
  // token_requests, refresh_requests, introspections, the last tokens
  // issued (last_access, last_refresh), every token and device code issued
  // (issued) for the tests that look for leaks, and the last device code's
  // polls (device_polls, seconds after it was issued) and request form
  // (device_fields).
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
