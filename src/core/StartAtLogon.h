#pragma once

#include "core/ShellServices.h"

#include <QString>

// What the "run at logon" check box shows: whether the logon entry exists.
bool LogonEntryChecked(const TLogonEntry &entry);

// The check box changed to checked: (re)write the entry for programPath, which
// also brings an entry naming an old location up to date; unchecked: remove
// it. A refused write raises and reaches the general error report.
void ApplyLogonChoice(TLogonEntry &entry, bool checked, const QString &programPath);
