#pragma once

#include <QString>
#include <openssl/types.h>

// What a TLS connection of ours accepts, in one place: the versions an
// account's TLS version code allows, peer verification against the shared
// trust store, and the name or address the certificate must be for.

// A client context for the version code (0 to 5), verifying the peer;
// raises TMailError for an unknown code or a context that cannot be made.
// The caller owns the result (SSL_CTX_free).
SSL_CTX *NewClientTlsContext(int sslMethod, const QString &extraCaFile);

// The certificate of ssl's peer must be for hostName: an IP address is
// matched as an address, a name as a host name (sent as SNI as well).
void SetPeerToVerify(SSL *ssl, const QString &hostName);

// Raises the error of a failed handshake: a certificate that failed
// verification says why (mkCertificate), anything else names where.
[[noreturn]] void FailHandshake(SSL *ssl, const QString &hostName, const QString &where);
