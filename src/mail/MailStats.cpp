/*
 * One process-wide counter set, built on first use and reset by reassignment.
 */
#include "mail/MailStats.h"

TMailStats &MailStats() {
  static TMailStats stats;
  return stats;
}

void ResetMailStats() {
  MailStats() = TMailStats();
}
