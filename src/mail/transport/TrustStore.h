#pragma once

#include <QString>
#include <openssl/types.h>

// The certificates every TLS connection of the process is verified against:
// the system's roots, looked up by subject hash in the system's certificate
// folder as a chain needs them (never the whole bundle read up front), and
// an extra CA file (empty: none). Made on first use per extra file and
// shared, read-only once made; raises TMailError when it cannot be set up.
X509_STORE *SharedTrustStore(const QString &extraCaFile);

// The text of OpenSSL's latest error, which is cleared.
QString OpenSslErrorText();
