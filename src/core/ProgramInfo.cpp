#include "core/ProgramInfo.h"

#include "core/Version.h"

QString ReadFileVersionText() {
  const QString version = QStringLiteral(VANDREL_VERSION);
  return version.isEmpty() ? QStringLiteral("Unknown version") : version;
}

QString ReadFileDescriptionText() {
  return QStringLiteral(VANDREL_DESCRIPTION);
}

QString ProgramCopyright() {
  return QString::fromUtf8(VANDREL_COPYRIGHT);
}

QString ProgramHomePage() {
  return QStringLiteral(VANDREL_HOME_PAGE);
}

QString ProgramEmail() {
  return QStringLiteral(VANDREL_EMAIL);
}

QStringList ProgramCreditLines() {
  // The libraries the program is built on.
  return {QStringLiteral("Built on Qt, OpenSSL and GMime"),
          QStringLiteral("Pictures decoded with FreeImage"),
          QStringLiteral("Sound by PortAudio and libsndfile")};
}

QStringList ProgramCreditURLs() {
  // Each line names several projects, so no single page fits it.
  return {QString(), QString(), QString()};
}
