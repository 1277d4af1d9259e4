#pragma once

#include "mail/discover/DiscoveredSettings.h"

#include <vector>

// A small built-in table of the largest mailbox providers, so their users
// need no lookup at all: by the address's domain, and by the MX host for
// domains a provider hosts. The login name is the whole address everywhere.

// The provider's servers for a domain (ssProviderTable), or nothing.
std::vector<TDiscoveredServer> ProviderServersForDomain(const QString &domain,
                                                        const QString &address);
// The provider's servers for a domain whose mail exchanger is mxHost
// (ssProviderTableMx), or nothing.
std::vector<TDiscoveredServer> ProviderServersForMx(const QString &mxHost, const QString &address);
// The sign-in profile ("google", "microsoft") of a provider's server host
// name, empty when the host belongs to no provider with one.
QString OAuth2ProviderForHost(const QString &host);
