#pragma once

#include "storage/AccountItems.h"

#include <QString>
#include <QStringList>

// A provider's sign-in as one account uses it: where to send the browser,
// where to trade codes and refresh tokens, which client we are, what to ask
// for and which SASL mechanism the mail servers take.
struct TOAuthProfile {
  QString Provider; // "google", "microsoft" or "custom"
  QString AuthorizationEndpoint;
  QString TokenEndpoint;
  QString DeviceEndpoint; // empty: the provider offers no device sign-in
  QString ClientId;
  QString ClientSecret; // only where the provider issues one to desktop clients
  QString Scope;
  QString Mechanism; // "XOAUTH2" or "OAUTHBEARER"

  bool HasClientId() const { return !ClientId.isEmpty(); }
  bool UsesOAuthBearer() const { return Mechanism == QLatin1String("OAUTHBEARER"); }
};

// The profile names, built-in ones first.
QStringList OAuthProviderNames();

// The built-in profile of provider (empty fields for "custom" or an unknown
// name), with the client of this build: the build setting, overridden by the
// program settings file's section "OAuth2", keys "<provider> client id" and
// "<provider> client secret".
TOAuthProfile BuiltInOAuthProfile(const QString &provider);

// The account's profile: the built-in one with the account's own values on
// top where they are set; the custom profile is the account's values alone.
// The mechanism is the account's, else the profile's, else XOAUTH2.
TOAuthProfile OAuthProfileFor(const TOAuthSettings &settings);
