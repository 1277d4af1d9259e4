#pragma once

#include <QNetworkProxyFactory>
#include <QProcessEnvironment>

// The usual proxy variables, read when a request is made: https_proxy
// (HTTPS_PROXY) for https addresses, http_proxy for http ones (not
// HTTP_PROXY, which a web server's CGI environment can set), no_proxy
// (NO_PROXY) for hosts that go direct ("*", names and ".suffix" entries).
// A proxy given without a scheme is an HTTP proxy.
class TEnvironmentProxyFactory : public QNetworkProxyFactory {
public:
  explicit TEnvironmentProxyFactory(
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
      : FEnvironment(std::move(environment)) {}
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

private:
  QProcessEnvironment FEnvironment;
};
