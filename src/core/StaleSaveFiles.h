#pragma once

#include <QDateTime>
#include <QString>

// An interrupted save leaves its temporary file, the target's name with a
// dot and six random letters or digits ("x.vdrai.Ab12Cd"), beside an account
// file, a notification file or vandrel.ini. Those of them last written before
// olderThan are removed (no save runs that long); other files stay. Returns
// how many were removed.
int RemoveStaleSaveFiles(const QString &folder, const QDateTime &olderThan);
