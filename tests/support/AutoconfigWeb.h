#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The web side of the settings-finder tests (autoconfig_web.py under the
// system Python): an HTTPS server with a certificate of the test CA, and an
// HTTP proxy on free loopback ports. Point https_proxy and http_proxy at
// ProxyUrl(): HTTPS requests for a host that has documents tunnel to the
// HTTPS server (any other host gets 502), plain ones are answered from the
// plain documents, as a spoofing network would.
class TAutoconfigWeb {
public:
  TAutoconfigWeb() = default;
  ~TAutoconfigWeb();
  TAutoconfigWeb(const TAutoconfigWeb &) = delete;
  TAutoconfigWeb &operator=(const TAutoconfigWeb &) = delete;

  // cert must name every host that gets HTTPS documents; otherCert is one
  // no test trusts.
  bool Start(const QString &cert, const QString &key, const QString &otherCert,
             const QString &otherKey);
  void Stop();
  QString ErrorString() const { return FError; }
  QString ProxyUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(FProxyPort); }

  // A document at https://host/path (or http:// when plain), served from now on.
  bool Put(const QString &host, const QString &path, const QByteArray &body, bool plain = false);
  // host accepts and then never answers.
  bool Hang(const QString &host);
  // host presents the untrusted certificate.
  bool Untrusted(const QString &host);

private:
  bool Mark(const QString &host, const char *name);

  QTemporaryDir FFolder;
  QProcess FProcess;
  quint16 FHttpsPort = 0;
  quint16 FProxyPort = 0;
  QString FError;
};
