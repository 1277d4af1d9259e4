/*
 * Ranks candidate servers per protocol, gives each settings value its user and script text, and
 * splits an address into a local part and a domain fit for DNS names and web addresses. Offer
 * keeps at most one server per protocol by way of Slot and replaces it only with a candidate from
 * a strictly better source, so of two candidates from one source the first stays.
 */
#include "mail/discover/DiscoveredSettings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

namespace {

QString Tr(const char *text) {
  return QCoreApplication::translate("TDiscoveredSettings", text);
}

} // namespace

// Only POP3 and SMTP have their own cases; asIMAP and any value outside the three fall through to
// Imap.
std::optional<TDiscoveredServer> &TDiscoveredSettings::Slot(TServerAccountType protocol) {
  switch (protocol) {
  case asPOP3:
    return Pop3;
  case asSMTP:
    return Smtp;
  case asIMAP:
    break;
  }
  return Imap;
}

void TDiscoveredSettings::Offer(const TDiscoveredServer &candidate) {
  auto &slot = Slot(candidate.Protocol);
  // The comparison is strict: with an SRV server (2) held, an autoconfig one (1) replaces it,
  // while a second SRV server or a guess (5) is dropped.
  if (!slot || candidate.Source < slot->Source)
    slot = candidate;
}

QString SourceText(TSettingsSource source) {
  switch (source) {
  case ssProviderTable:
    return Tr("the built-in list of mail providers");
  case ssAutoconfig:
    return Tr("the domain's configuration document");
  case ssSrvRecord:
    return Tr("the domain's DNS service records");
  case ssProviderTableMx:
    return Tr("the built-in list of mail providers, by the domain's mail exchanger");
  case ssAutoconfigPlain:
    return Tr("a configuration document fetched without encryption");
  case ssMxGuess:
    return Tr("a guess from the domain's mail exchanger");
  }
  return QString();
}

// A value outside the enum gives an empty string.
QString SourceKey(TSettingsSource source) {
  switch (source) {
  case ssProviderTable:
    return QStringLiteral("provider-table");
  case ssAutoconfig:
    return QStringLiteral("autoconfig");
  case ssSrvRecord:
    return QStringLiteral("srv");
  case ssProviderTableMx:
    return QStringLiteral("provider-table-mx");
  case ssAutoconfigPlain:
    return QStringLiteral("autoconfig-http");
  case ssMxGuess:
    return QStringLiteral("mx-guess");
  }
  return QString();
}

QString SecurityText(TAccountSecurity security) {
  switch (security) {
  case asNone:
    return Tr("None");
  case asSSLTLS:
    return QStringLiteral("SSL/TLS");
  case asSTARTTLS:
    return QStringLiteral("STARTTLS");
  }
  return QString();
}

QString ProtocolText(TServerAccountType protocol) {
  switch (protocol) {
  case asPOP3:
    return QStringLiteral("POP3");
  case asIMAP:
    return QStringLiteral("IMAP");
  case asSMTP:
    return QStringLiteral("SMTP");
  }
  return QString();
}

QString SignInText(TSignInMethod signIn, const QString &provider) {
  if (signIn == smPassword)
    return Tr("password");
  return provider.isEmpty() ? Tr("OAuth2") : Tr("OAuth2 (%1)").arg(provider);
}

bool SplitAddress(const QString &address, QString &localPart, QString &domain) {
  const QString trimmed = address.trimmed();
  // Splitting at the last "@" leaves any earlier "@" in the local part; "@example.com" (at 0) and
  // "user@" (at the end) are rejected.
  const qsizetype at = trimmed.lastIndexOf(u'@');
  if (at <= 0 || at == trimmed.size() - 1)
    return false;
  const QString local = trimmed.left(at);
  if (local.contains(QRegularExpression(QStringLiteral("[\\s<>]"))))
    return false;
  // The domain goes into DNS names and web addresses: host-name letters only
  // (international names in their ASCII form), so it cannot change a path or
  // a query.
  const QByteArray ace = QUrl::toAce(trimmed.mid(at + 1).toLower());
  static const QRegularExpression label(QStringLiteral("^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$"));
  const QStringList labels = QString::fromLatin1(ace).split(u'.');
  // An empty ACE result means the conversion failed; 253 is the longest name DNS carries; a lone
  // label such as "localhost" is refused, and a trailing dot leaves an empty last label that fails
  // the pattern.
  if (ace.isEmpty() || ace.size() > 253 || labels.size() < 2)
    return false;
  for (const QString &part : labels)
    if (!label.match(part).hasMatch())
      return false;
  localPart = local;
  domain = QString::fromLatin1(ace);
  return true;
}
