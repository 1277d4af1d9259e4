#pragma once

#include "storage/AccountItems.h"

#include <QString>
#include <QStringList>
#include <optional>

// Where a server's settings came from, best first: a lower value wins when
// two sources name a server for the same protocol.
enum TSettingsSource : quint8 {
  ssProviderTable = 0,   // the built-in table, by the address's domain
  ssAutoconfig = 1,      // the domain's autoconfig document over HTTPS
  ssSrvRecord = 2,       // the domain's SRV records
  ssProviderTableMx = 3, // the built-in table, by the domain's MX host
  ssAutoconfigPlain = 4, // an autoconfig document over plain HTTP (spoofable)
  ssMxGuess = 5,         // host names guessed from the MX host's domain
};

// One server for one protocol. Security is never asNone: a server offered only
// without encryption is reported in the notes, not chosen.
struct TDiscoveredServer {
  TServerAccountType Protocol = asIMAP;
  QString Host;
  quint16 Port = 0;
  TAccountSecurity Security = asSSLTLS;
  TSignInMethod SignIn = smPassword;
  QString OAuth2Provider; // "google", "microsoft" or "custom"; empty for passwords
  QString LoginName;
  TSettingsSource Source = ssProviderTable;
  QString SourceDetail; // the document's address, the record's name, the table entry
};

// What a search found for one address.
struct TDiscoveredSettings {
  QString Address;
  std::optional<TDiscoveredServer> Imap;
  std::optional<TDiscoveredServer> Pop3;
  std::optional<TDiscoveredServer> Smtp;
  // For the user: a spoofable source was used, a server only without
  // encryption was left out.
  QStringList Warnings;
  // What each source said, in the order they answered.
  QStringList Notes;
  bool TimedOut = false;  // the time limit ended lookups still under way
  bool Cancelled = false; // the caller ended the search

  bool FoundAny() const { return Imap || Pop3 || Smtp; }
  // The incoming server a new account should use: IMAP where offered.
  const std::optional<TDiscoveredServer> &Incoming() const { return Imap ? Imap : Pop3; }
  std::optional<TDiscoveredServer> &Slot(TServerAccountType protocol);
  // Keeps candidate when its protocol has no server yet or a worse source.
  void Offer(const TDiscoveredServer &candidate);
};

// The words the user sees for each value.
QString SourceText(TSettingsSource source);
QString SecurityText(TAccountSecurity security);
QString ProtocolText(TServerAccountType protocol);
QString SignInText(TSignInMethod signIn, const QString &provider);
// A stable name of a source for scripts (the JSON output).
QString SourceKey(TSettingsSource source);

// The local part and the domain of an address (domain in lower case); false
// for text that is not a single address.
bool SplitAddress(const QString &address, QString &localPart, QString &domain);
