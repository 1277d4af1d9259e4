/*
 * Recognizes the domains of a fixed list of large mail providers, directly or through the domain's
 * mail exchanger host, and turns the matching row into servers. Each lookup normalizes the name
 * (trimmed, lower case, no trailing dot), walks Providers in order and builds servers from the
 * first matching row only. OAuth2ProviderForHost reads the same rows to tell which sign-in profile
 * a server host belongs to.
 */
#include "mail/discover/ProviderTable.h"

#include <QStringList>
#include <array>

namespace {

struct TServerRow {
  TServerAccountType Protocol;
  const char *Host;
  quint16 Port;
  TAccountSecurity Security;
};

// Slots left out of an initializer are zero-filled, so unused Domains and MxSuffixes entries are
// nullptr and the lookups skip them.
struct TProviderRow {
  const char *Name;
  const char *OAuth2Provider; // "" when the provider signs in with passwords
  // Twelve is the longest list, the Microsoft row's; a row with more domains needs a larger array
  // or it will not compile.
  std::array<const char *, 12> Domains;
  std::array<const char *, 4> MxSuffixes; // a host equal to or ending in ".suffix"
  // Rows need not list protocols in one order (the iCloud row has SMTP second); each server is
  // filed later by its Protocol.
  std::array<TServerRow, 3> Servers;      // Host nullptr: not offered
};

// Implicit TLS where the provider offers it.
constexpr TProviderRow Providers[] = {
    {"Google",
     "google",
     {"gmail.com", "googlemail.com"},
     {"google.com", "googlemail.com"},
     {{{asIMAP, "imap.gmail.com", 993, asSSLTLS},
       {asPOP3, "pop.gmail.com", 995, asSSLTLS},
       {asSMTP, "smtp.gmail.com", 465, asSSLTLS}}}},
    {"Microsoft",
     "microsoft",
     {"outlook.com", "hotmail.com", "live.com", "msn.com", "hotmail.co.uk", "hotmail.de",
      "hotmail.fr", "hotmail.it", "outlook.de", "outlook.fr", "live.co.uk", "live.de"},
     {"mail.protection.outlook.com"},
     {{{asIMAP, "outlook.office365.com", 993, asSSLTLS},
       {asPOP3, "outlook.office365.com", 995, asSSLTLS},
       {asSMTP, "smtp.office365.com", 587, asSTARTTLS}}}},
    {"Yahoo",
     "",
     {"yahoo.com", "ymail.com", "rocketmail.com", "yahoo.co.uk", "yahoo.de", "yahoo.fr"},
     {},
     {{{asIMAP, "imap.mail.yahoo.com", 993, asSSLTLS},
       {asPOP3, "pop.mail.yahoo.com", 995, asSSLTLS},
       {asSMTP, "smtp.mail.yahoo.com", 465, asSSLTLS}}}},
    {"iCloud",
     "",
     {"icloud.com", "me.com", "mac.com"},
     {"mail.icloud.com"},
     {{{asIMAP, "imap.mail.me.com", 993, asSSLTLS},
       {asSMTP, "smtp.mail.me.com", 587, asSTARTTLS},
       {asPOP3, nullptr, 0, asNone}}}},
    {"AOL",
     "",
     {"aol.com", "aim.com"},
     {},
     {{{asIMAP, "imap.aol.com", 993, asSSLTLS},
       {asPOP3, "pop.aol.com", 995, asSSLTLS},
       {asSMTP, "smtp.aol.com", 465, asSSLTLS}}}},
    {"GMX",
     "",
     {"gmx.net", "gmx.de", "gmx.at", "gmx.ch"},
     {},
     {{{asIMAP, "imap.gmx.net", 993, asSSLTLS},
       {asPOP3, "pop.gmx.net", 995, asSSLTLS},
       {asSMTP, "mail.gmx.net", 465, asSSLTLS}}}},
    {"GMX",
     "",
     {"gmx.com", "gmx.us", "gmx.co.uk"},
     {},
     {{{asIMAP, "imap.gmx.com", 993, asSSLTLS},
       {asPOP3, "pop.gmx.com", 995, asSSLTLS},
       {asSMTP, "mail.gmx.com", 465, asSSLTLS}}}},
    {"WEB.DE",
     "",
     {"web.de"},
     {},
     {{{asIMAP, "imap.web.de", 993, asSSLTLS},
       {asPOP3, "pop3.web.de", 995, asSSLTLS},
       {asSMTP, "smtp.web.de", 587, asSTARTTLS}}}},
    {"Yandex",
     "",
     {"yandex.ru", "yandex.com", "ya.ru"},
     {"mx.yandex.net"},
     {{{asIMAP, "imap.yandex.com", 993, asSSLTLS},
       {asPOP3, "pop.yandex.com", 995, asSSLTLS},
       {asSMTP, "smtp.yandex.com", 465, asSSLTLS}}}},
    {"Mail.Ru",
     "",
     {"mail.ru", "inbox.ru", "list.ru", "bk.ru"},
     {},
     {{{asIMAP, "imap.mail.ru", 993, asSSLTLS},
       {asPOP3, "pop.mail.ru", 995, asSSLTLS},
       {asSMTP, "smtp.mail.ru", 465, asSSLTLS}}}},
    {"Zoho",
     "",
     {"zoho.com", "zohomail.com"},
     {"zoho.com"},
     {{{asIMAP, "imap.zoho.com", 993, asSSLTLS},
       {asPOP3, "pop.zoho.com", 995, asSSLTLS},
       {asSMTP, "smtp.zoho.com", 465, asSSLTLS}}}},
    {"Fastmail",
     "",
     {"fastmail.com", "fastmail.fm"},
     {"messagingengine.com"},
     {{{asIMAP, "imap.fastmail.com", 993, asSSLTLS},
       {asPOP3, "pop.fastmail.com", 995, asSSLTLS},
       {asSMTP, "smtp.fastmail.com", 465, asSSLTLS}}}},
};

// The dot keeps the match on a label boundary: "alt1.aspmx.l.google.com" matches "google.com",
// "notgoogle.com" does not.
bool EndsWithDomain(const QString &host, const char *suffix) {
  const QString name = QString::fromLatin1(suffix);
  return host == name || host.endsWith(u'.' + name);
}

// Entries whose Host is nullptr are skipped, so the iCloud row yields two servers; SourceDetail is
// the row's name, which the finder shows in notes and extends with the MX host.
std::vector<TDiscoveredServer> Servers(const TProviderRow &row, const QString &address,
                                       TSettingsSource source) {
  std::vector<TDiscoveredServer> servers;
  for (const TServerRow &server : row.Servers) {
    if (!server.Host)
      continue;
    TDiscoveredServer found;
    found.Protocol = server.Protocol;
    found.Host = QString::fromLatin1(server.Host);
    found.Port = server.Port;
    found.Security = server.Security;
    found.OAuth2Provider = QString::fromLatin1(row.OAuth2Provider);
    // Those providers refuse passwords or want app passwords: the browser
    // sign-in is what works for most of their users.
    found.SignIn = found.OAuth2Provider.isEmpty() ? smPassword : smOAuth2;
    found.LoginName = address.trimmed();
    found.Source = source;
    found.SourceDetail = QString::fromLatin1(row.Name);
    servers.push_back(found);
  }
  return servers;
}

// Makes "Gmail.COM." and "gmail.com" compare equal.
QString Normalized(const QString &name) {
  QString host = name.trimmed().toLower();
  if (host.endsWith(u'.'))
    host.chop(1);
  return host;
}

} // namespace

std::vector<TDiscoveredServer> ProviderServersForDomain(const QString &domain,
                                                        const QString &address) {
  const QString name = Normalized(domain);
  // No domain appears in two rows, so the two GMX rows, with their different hosts, cannot both
  // match.
  for (const TProviderRow &row : Providers)
    for (const char *entry : row.Domains)
      if (entry && name == QLatin1String(entry))
        return Servers(row, address, ssProviderTable);
  return {};
}

// Example: an MX host "example-org.mail.protection.outlook.com" ends in
// ".mail.protection.outlook.com" and gives the Microsoft servers, marked ssProviderTableMx.
std::vector<TDiscoveredServer> ProviderServersForMx(const QString &mxHost, const QString &address) {
  const QString host = Normalized(mxHost);
  for (const TProviderRow &row : Providers)
    for (const char *suffix : row.MxSuffixes)
      if (suffix && EndsWithDomain(host, suffix))
        return Servers(row, address, ssProviderTableMx);
  return {};
}

// Only rows with a non-empty OAuth2Provider count, and the host must equal one of their server
// names or end in one: "imap.gmail.com" gives "google", "smtp.office365.com" gives "microsoft";
// "imap.googlemail.com" misses every row and is caught by the suffix checks below.
QString OAuth2ProviderForHost(const QString &host) {
  const QString name = Normalized(host);
  for (const TProviderRow &row : Providers) {
    // An empty string's first character is its terminator, so this skips the rows that sign in
    // with passwords.
    if (!*row.OAuth2Provider)
      continue;
    for (const TServerRow &server : row.Servers)
      if (server.Host && EndsWithDomain(name, server.Host))
        return QString::fromLatin1(row.OAuth2Provider);
  }
  // Hosted mailboxes of the two have their own server names.
  if (EndsWithDomain(name, "gmail.com") || EndsWithDomain(name, "googlemail.com"))
    return QStringLiteral("google");
  if (EndsWithDomain(name, "office365.com") || EndsWithDomain(name, "outlook.com"))
    return QStringLiteral("microsoft");
  return QString();
}
