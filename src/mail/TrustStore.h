#pragma once

#include <QString>
#include <openssl/types.h>

// The certificates every TLS connection of the process is verified against:
// the system's roots, looked up by subject hash in the system's certificate
// folder as a chain needs them (never the whole bundle read up front), and
// the extra CA file set with SetExtraTrustedCaFile. Made on first use and
// shared; raises TMailError when it cannot be set up.
X509_STORE *SharedTrustStore();

// The text of OpenSSL's latest error, which is cleared.
QString OpenSslErrorText();
