/*
 * Converts GUIDs between QUuid and the braced upper-case text form, and makes new ones;
 * StringToGUID checks the exact form first, so malformed text raises TConvertError.
 */
#include "storage/Guid.h"

#include "core/Error.h"

#include <QRegularExpression>

QString GUIDToString(const QUuid &guid) {
  return guid.toString(QUuid::WithBraces).toUpper();
}

QUuid StringToGUID(const QString &text) {
  static const QRegularExpression form(QStringLiteral(
      "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
  if (!form.match(text).hasMatch())
    throw TConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
  return QUuid::fromString(text);
}

QUuid CreateGUID() {
  return QUuid::createUuid();
}
