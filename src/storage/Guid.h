#pragma once

#include <QString>
#include <QUuid>

// GUIDs are stored in the 38-character registry form:
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
inline const QUuid EmptyGUID{};

QString GUIDToString(const QUuid &guid);
// Raises TConvertError "'<text>' is not a valid GUID value" for anything but
// the exact braced 8-4-4-4-12 form (hex digits of either case).
QUuid StringToGUID(const QString &text);
QUuid CreateGUID();
