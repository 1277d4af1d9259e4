/*
 * Links the "run at logon" check box to a TLogonEntry's presence.
 */
#include "core/StartAtLogon.h"

bool LogonEntryChecked(const TLogonEntry &entry) {
  return entry.Exists();
}

void ApplyLogonChoice(TLogonEntry &entry, bool checked, const QString &programPath) {
  if (checked)
    entry.Write(programPath);
  else
    entry.Remove();
}
