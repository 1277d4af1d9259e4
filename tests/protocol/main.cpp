/*
 * Runs each protocol test class in turn inside one application and exits with 1 if any of them
 * reported a failed test.
 */
#include "ProtocolTest.h"
#include "support/TempHome.h"

#include <QCoreApplication>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  TTempHome home;
  int failures = 0;
  failures += RunConnectionTests(argc, argv);
  failures += RunPop3Tests(argc, argv);
  failures += RunImapTests(argc, argv);
  failures += RunSmtpTests(argc, argv);
  failures += RunStartTlsTests(argc, argv);
  return failures == 0 ? 0 : 1;
}
