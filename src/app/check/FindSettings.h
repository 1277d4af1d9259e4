#pragma once

#include <QString>

// `vandrel-check --find-settings ADDRESS`: runs the search the account dialog
// runs and prints per protocol host, port, security, sign-in method and
// source, as text or (json) one JSON object. Returns the exit code: 0 when
// something was found, 1 when nothing was, 2 for text that is no address.
int FindSettings(const QString &address, bool json, const QString &caFile);
