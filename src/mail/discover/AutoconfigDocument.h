#pragma once

#include "mail/discover/DiscoveredSettings.h"

#include <QByteArray>
#include <vector>

// The servers an autoconfig document (clientConfig 1.1) names, with the
// address's placeholders filled in: one per protocol, the best secured in
// the document's order of preference. Servers offered only without
// encryption, with a sign-in we cannot do, or with a broken host or port are
// left out and said in Notes.
struct TAutoconfigServers {
  std::vector<TDiscoveredServer> Servers;
  QStringList Notes;
  QString Error; // not a document of that kind; Servers is empty then
};

TAutoconfigServers ParseAutoconfig(const QByteArray &document, const QString &address,
                                   TSettingsSource source, const QString &url);

// A name fit for a DNS query or a connection (letters, digits, hyphens,
// dots); the trailing dot of a DNS answer is allowed.
bool IsHostName(const QString &name);
