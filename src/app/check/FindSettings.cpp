/*
 * Runs the server-settings search for one address from the command line and prints what it found,
 * saving nothing. FindSettings builds the finder's options from the environment plus the CA file,
 * starts a TSettingsFinder and waits in a local event loop until Finished delivers the settings.
 * It then prints either one compact JSON object, using ServerJson for each protocol, or indented
 * text, using ServerLine.
 */
#include "FindSettings.h"

#include "mail/discover/SettingsFinder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

// A missing server becomes JSON null. Only two values are told apart for each field: any security
// other than asSSLTLS prints as STARTTLS, and any sign-in other than smOAuth2 prints as password.
QJsonValue ServerJson(const std::optional<TDiscoveredServer> &server) {
  if (!server)
    return QJsonValue::Null;
  return QJsonObject{
      {QStringLiteral("host"), server->Host},
      {QStringLiteral("port"), server->Port},
      {QStringLiteral("security"),
       server->Security == asSSLTLS ? QStringLiteral("SSL/TLS") : QStringLiteral("STARTTLS")},
      {QStringLiteral("signIn"),
       server->SignIn == smOAuth2 ? QStringLiteral("oauth2") : QStringLiteral("password")},
      {QStringLiteral("oauth2Provider"), server->OAuth2Provider},
      {QStringLiteral("login"), server->LoginName},
      {QStringLiteral("source"), SourceKey(server->Source)},
      {QStringLiteral("from"), server->SourceDetail},
  };
}

// Gives a two-line entry. The second line is indented six spaces so it sits under the first after
// the caller's two-space indent. The port gets its own arg call, so it is inserted as a number.
QString ServerLine(const std::optional<TDiscoveredServer> &server, TServerAccountType protocol) {
  const QString name = ProtocolText(protocol);
  if (!server)
    return QCoreApplication::translate("FindSettings", "%1: not found").arg(name);
  return QCoreApplication::translate("FindSettings", "%1: %2 port %3, %4, sign-in: %5, login: %6\n"
                                                     "      from %7 (%8)")
      .arg(name, server->Host)
      .arg(server->Port)
      .arg(SecurityText(server->Security), SignInText(server->SignIn, server->OAuth2Provider),
           server->LoginName, SourceText(server->Source), server->SourceDetail);
}

} // namespace

int FindSettings(const QString &address, bool json, const QString &caFile) {
  QTextStream out(stdout);
  QTextStream err(stderr);
  TFinderOptions options = TFinderOptions::FromEnvironment();
  options.ExtraCaFile = caFile;
  // Warns when the variable is set but the options hold no nameserver, meaning its value was not
  // accepted as an address. The search still runs, asking the system's DNS servers.
  if (!qEnvironmentVariableIsEmpty("VANDREL_NAMESERVER") && options.Nameserver.isNull())
    err << "vandrel-check: "
        << QCoreApplication::translate("FindSettings",
                                       "VANDREL_NAMESERVER is not an IP address; asking the "
                                       "system's DNS servers")
        << '\n';
  TSettingsFinder finder(options);
  QEventLoop loop;
  TDiscoveredSettings found;
  // Copies the result and quits the local loop, so loop.exec() below returns only after the finder
  // has reported.
  QObject::connect(&finder, &TSettingsFinder::Finished, &loop,
                   [&](const TDiscoveredSettings &settings) {
                     found = settings;
                     loop.quit();
                   });
  // An address that is refused returns 2 without entering the loop.
  if (!finder.Start(address)) {
    err << "vandrel-check: "
        << QCoreApplication::translate("FindSettings", "'%1' is not a mail address").arg(address)
        << '\n';
    return 2;
  }
  loop.exec();

  if (json) {
    const QJsonObject object{
        {QStringLiteral("event"), QStringLiteral("settings")},
        {QStringLiteral("address"), found.Address},
        {QStringLiteral("imap"), ServerJson(found.Imap)},
        {QStringLiteral("pop3"), ServerJson(found.Pop3)},
        {QStringLiteral("smtp"), ServerJson(found.Smtp)},
        {QStringLiteral("warnings"), QJsonArray::fromStringList(found.Warnings)},
        {QStringLiteral("notes"), QJsonArray::fromStringList(found.Notes)},
        {QStringLiteral("timedOut"), found.TimedOut},
    };
    // Compact form, so the whole result is one line, like the check events.
    out << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
  } else {
    out << QCoreApplication::translate("FindSettings", "Settings for %1:").arg(found.Address)
        << '\n';
    for (const auto protocol : {asIMAP, asPOP3, asSMTP})
      out << "  " << ServerLine(found.Slot(protocol), protocol) << '\n';
    for (const QString &warning : found.Warnings)
      out << QCoreApplication::translate("FindSettings", "Warning: %1").arg(warning) << '\n';
    for (const QString &note : found.Notes)
      out << "  - " << note << '\n';
  }
  // Exit code: 0 when FoundAny reports a server, otherwise 1.
  return found.FoundAny() ? 0 : 1;
}
