#pragma once

#include "mail/monitor/CheckContext.h"
#include "support/DovecotServer.h"
#include "support/TestCertificates.h"

#include <QTemporaryDir>
#include <cstdio>

// Starts dovecot with certificates of a throwaway CA in caFolder, which the
// mail clients of context trust. Prints why when it fails.
inline bool StartBenchDovecot(TDovecotServer &dovecot, const QTemporaryDir &caFolder,
                              TCheckContext &context) {
  const TTestCertificates certs = MakeTestCa(caFolder.path());
  context.Settings.ExtraCaFile = certs.CaFile;
  if (dovecot.Start(certs.ServerCert, certs.ServerKey))
    return true;
  std::fprintf(stderr, "%s\n", qPrintable(dovecot.ErrorString()));
  return false;
}
