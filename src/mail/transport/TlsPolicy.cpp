/*
 * Sets up and checks OpenSSL for mail connections. NewClientTlsContext makes a peer-verifying
 * client context, with its protocol range taken from an account's version code and its roots from
 * SharedTrustStore; SetPeerToVerify then gives each SSL the name or address its certificate must
 * match, and after a failed handshake FailHandshake raises the matching TMailError.
 * OpenSslErrorText turns the thread's OpenSSL error queue into message text.
 */
#include "mail/transport/TlsPolicy.h"

#include "core/Error.h"
#include "mail/transport/TrustStore.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

QString OpenSslErrorText() {
  // The earliest queued error is taken and the rest are dropped, so a later message does not
  // report stale entries.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0)
    return QStringLiteral("unknown error");
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return QString::fromLatin1(text);
}

namespace {

[[noreturn]] void Fail(const QString &text) {
  throw TMailError(text);
}

// Versions per TLS version code. Codes 0 and 2 name SSL 2.0 and 3.0, which no
// server may speak any more: accounts stored with them negotiate like code 1.
// Codes 3 and 4 are legacy versions that the
// library refuses at its default security level; they get level 0 for this
// connection only, and the certificate is still verified.
void ApplyTlsVersions(SSL_CTX *ctx, int sslMethod) {
  int minVersion = 0, maxVersion = 0;
  bool legacy = false;
  switch (sslMethod) {
  case 0:
  case 1:
  case 2:
    // A maximum of 0 leaves the top of the range to the library, so these codes get TLS 1.2 or
    // newer.
    minVersion = TLS1_2_VERSION;
    break;
  case 3:
    minVersion = maxVersion = TLS1_VERSION;
    legacy = true;
    break;
  case 4:
    minVersion = maxVersion = TLS1_1_VERSION;
    legacy = true;
    break;
  case 5:
    minVersion = maxVersion = TLS1_2_VERSION;
    break;
  default:
    Fail(QStringLiteral("Unknown TLS version code %1").arg(sslMethod));
  }
  if (SSL_CTX_set_min_proto_version(ctx, minVersion) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, maxVersion) != 1)
    Fail(QStringLiteral("Cannot set the TLS version: ") + OpenSslErrorText());
  if (legacy)
    SSL_CTX_set_security_level(ctx, 0);
}

} // namespace

SSL_CTX *NewClientTlsContext(int sslMethod, const QString &extraCaFile) {
  SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx)
    Fail(QStringLiteral("Cannot create a TLS context: ") + OpenSslErrorText());
  // Until ctx is returned nobody else holds it, so any failure below frees it before the error
  // goes on.
  try {
    ApplyTlsVersions(ctx, sslMethod);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    // The set1 call takes its own reference, so freeing the context leaves the cached store alive.
    SSL_CTX_set1_cert_store(ctx, SharedTrustStore(extraCaFile));
  } catch (...) {
    SSL_CTX_free(ctx);
    throw;
  }
  return ctx;
}

void SetPeerToVerify(SSL *ssl, const QString &hostName) {
  const QByteArray host = hostName.toUtf8();
  in6_addr probe;
  const bool isAddress = ::inet_pton(AF_INET, host.constData(), &probe) == 1 ||
                         ::inet_pton(AF_INET6, host.constData(), &probe) == 1;
  if (isAddress) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.constData()) != 1)
      Fail(QStringLiteral("Cannot set the address to verify: ") + OpenSslErrorText());
  } else {
    if (SSL_set_tlsext_host_name(ssl, host.constData()) != 1 ||
        SSL_set1_host(ssl, host.constData()) != 1)
      Fail(QStringLiteral("Cannot set the host name to verify: ") + OpenSslErrorText());
  }
}

void FailHandshake(SSL *ssl, const QString &hostName, const QString &where) {
  // The verify result is read first, so a refused chain reports its reason as the error's detail
  // rather than the generic queue text.
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) {
    const QString reason = QString::fromLatin1(X509_verify_cert_error_string(verify));
    throw TMailError(
        QStringLiteral("The certificate of %1 failed verification: %2").arg(hostName, reason),
        mkCertificate, reason);
  }
  Fail(QStringLiteral("TLS handshake with %1 failed: %2").arg(where, OpenSslErrorText()));
}
