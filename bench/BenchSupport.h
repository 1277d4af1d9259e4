#pragma once

#include "mail/MailStream.h"
#include "support/DovecotServer.h"
#include "support/TestCertificates.h"

#include <QTemporaryDir>
#include <cstdio>

// Starts dovecot with certificates of a throwaway CA in caFolder, which the
// mail clients of this process trust. Prints why when it fails.
inline bool StartBenchDovecot(TDovecotServer &dovecot, const QTemporaryDir &caFolder) {
  const TTestCertificates certs = MakeTestCa(caFolder.path());
  SetExtraTrustedCaFile(certs.CaFile);
  if (dovecot.Start(certs.ServerCert, certs.ServerKey))
    return true;
  std::fprintf(stderr, "%s\n", qPrintable(dovecot.ErrorString()));
  return false;
}
