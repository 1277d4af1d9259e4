/*
 * Builds an account's OAuth2 profile in layers. BuiltInOAuthProfile fills the provider's
 * endpoints, scope and build-time client, and Override lets the settings file replace the client
 * id and secret. OAuthProfileFor then lays the account's own non-empty values over that. Names
 * other than google and microsoft give a custom profile with only the mechanism set.
 */
#include "mail/auth/OAuthProfile.h"

#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "core/Version.h"

namespace {

const QString SOAuth = QStringLiteral("OAuth2");

// Reads the key "<provider> <what>" from section OAuth2, for example "google client id"; with no
// settings file, or an empty value, the build value is kept.
QString Override(const QString &provider, const QString &what, const QString &built) {
  const QString fileName = GetSettingsFileName();
  if (fileName.isEmpty())
    return built;
  const QString value =
      TIniFile(fileName).ReadString(SOAuth, provider + QLatin1Char(' ') + what, QString());
  return value.isEmpty() ? built : value;
}

} // namespace

QStringList OAuthProviderNames() {
  return {QStringLiteral("google"), QStringLiteral("microsoft"), QStringLiteral("custom")};
}

TOAuthProfile BuiltInOAuthProfile(const QString &provider) {
  TOAuthProfile profile;
  profile.Provider = provider;
  // Set before the provider branch, so even the custom profile has a mechanism.
  profile.Mechanism = QStringLiteral("XOAUTH2");
  QString clientId, clientSecret;
  if (provider == QLatin1String("google")) {
    profile.AuthorizationEndpoint = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    profile.TokenEndpoint = QStringLiteral("https://oauth2.googleapis.com/token");
    // Full mail access is the one scope its IMAP, POP and SMTP servers take;
    // "email" names the signed-in address.
    profile.Scope = QStringLiteral("https://mail.google.com/ openid email");
    clientId = QStringLiteral(VANDREL_OAUTH_GOOGLE_CLIENT_ID);
    clientSecret = QStringLiteral(VANDREL_OAUTH_GOOGLE_CLIENT_SECRET);
  } else if (provider == QLatin1String("microsoft")) {
    const QString base = QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/");
    profile.AuthorizationEndpoint = base + QStringLiteral("authorize");
    profile.TokenEndpoint = base + QStringLiteral("token");
    // Only this provider gets a device endpoint.
    profile.DeviceEndpoint = base + QStringLiteral("devicecode");
    profile.Scope = QStringLiteral("https://outlook.office.com/IMAP.AccessAsUser.All "
                                   "https://outlook.office.com/POP.AccessAsUser.All "
                                   "https://outlook.office.com/SMTP.Send "
                                   "offline_access openid email");
    // No client secret is built in here; one can still come from the settings file.
    clientId = QStringLiteral(VANDREL_OAUTH_MICROSOFT_CLIENT_ID);
  } else {
    profile.Provider = QStringLiteral("custom");
    return profile;
  }
  profile.ClientId = Override(provider, QStringLiteral("client id"), clientId);
  profile.ClientSecret = Override(provider, QStringLiteral("client secret"), clientSecret);
  return profile;
}

TOAuthProfile OAuthProfileFor(const TOAuthSettings &settings) {
  TOAuthProfile profile = BuiltInOAuthProfile(settings.Provider);
  const auto take = [](QString &field, const QString &value) {
    if (!value.isEmpty())
      field = value;
  };
  take(profile.AuthorizationEndpoint, settings.AuthorizationEndpoint);
  take(profile.TokenEndpoint, settings.TokenEndpoint);
  take(profile.DeviceEndpoint, settings.DeviceEndpoint);
  // The client secret is never taken from the account, only from the built-in profile and the
  // settings file.
  take(profile.ClientId, settings.ClientId);
  take(profile.Scope, settings.Scope);
  take(profile.Mechanism, settings.Mechanism.toUpper());
  // Any other value falls back: "oauthbearer" becomes OAUTHBEARER after toUpper, while "PLAIN" or
  // an empty value ends as XOAUTH2.
  if (profile.Mechanism != QLatin1String("OAUTHBEARER"))
    profile.Mechanism = QStringLiteral("XOAUTH2");
  return profile;
}
