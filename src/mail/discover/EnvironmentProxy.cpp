/*
 * Picks a proxy for each request from the environment captured when the factory was built,
 * answering with one entry: the named proxy, or NoProxy when no variable applies, the host is
 * bypassed or the value is not a usable address.
 */
#include "mail/discover/EnvironmentProxy.h"

#include <QUrl>

namespace {

// Entries compare case-insensitively on a label boundary: ".example.com" and "example.com" both
// match example.com and mail.example.com, never badexample.com.
bool Bypassed(const QString &host, const QString &noProxy) {
  const QString name = host.toLower();
  for (QString entry : noProxy.split(u',', Qt::SkipEmptyParts)) {
    entry = entry.trimmed().toLower();
    if (entry == u'*')
      return true;
    if (entry.startsWith(u'.'))
      entry.remove(0, 1);
    if (!entry.isEmpty() && (name == entry || name.endsWith(u'.' + entry)))
      return true;
  }
  return false;
}

} // namespace

QList<QNetworkProxy> TEnvironmentProxyFactory::queryProxy(const QNetworkProxyQuery &query) {
  const QString scheme = query.url().scheme().toLower();
  QString value;
  if (scheme == QLatin1String("https"))
    value = FEnvironment.value(QStringLiteral("https_proxy"),
                               FEnvironment.value(QStringLiteral("HTTPS_PROXY")));
  else if (scheme == QLatin1String("http"))
    value = FEnvironment.value(QStringLiteral("http_proxy"));
  const QString noProxy = FEnvironment.value(QStringLiteral("no_proxy"),
                                             FEnvironment.value(QStringLiteral("NO_PROXY")));
  value = value.trimmed();
  if (value.isEmpty() || Bypassed(query.peerHostName(), noProxy))
    return {QNetworkProxy(QNetworkProxy::NoProxy)};
  if (!value.contains(QLatin1String("://")))
    value.prepend(QLatin1String("http://"));
  const QUrl url(value);
  if (!url.isValid() || url.host().isEmpty())
    return {QNetworkProxy(QNetworkProxy::NoProxy)};
  const QString proxyScheme = url.scheme().toLower();
  // "socks5" and "socks5h" both give SOCKS5, any other scheme, https included, an HTTP proxy, on
  // port 1080 or 8080 when none is given.
  const auto type = proxyScheme.startsWith(QLatin1String("socks5")) ? QNetworkProxy::Socks5Proxy
                                                                    : QNetworkProxy::HttpProxy;
  QNetworkProxy proxy(
      type, url.host(),
      static_cast<quint16>(url.port(type == QNetworkProxy::Socks5Proxy ? 1080 : 8080)),
      url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
  return {proxy};
}
