/*
 * Reads a mail autoconfig XML document into usable servers for one address. ParseAutoconfig walks
 * clientConfig and its emailProvider elements and collects the raw IMAP, POP3 and SMTP offers. It
 * then fills the address placeholders, checks host, port, encryption and sign-in method, and
 * keeps, per protocol, the first offer of the best encryption. Each rejected offer leaves a
 * translated note; a document that is not clientConfig, or is not well-formed, gives only an
 * error.
 */
#include "mail/discover/AutoconfigDocument.h"

#include "mail/discover/ProviderTable.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <map>

namespace {

QString Tr(const char *text) {
  return QCoreApplication::translate("TAutoconfigDocument", text);
}

struct TOffer {
  TServerAccountType Protocol = asIMAP;
  QString Host;
  QString Port;
  QString SocketType;
  QStringList Authentication;
  QString UserName;
};

// The local part and domain split at the last "@", so a local part containing "@" stays whole; the
// result is trimmed.
QString Filled(QString text, const QString &address) {
  const qsizetype at = address.lastIndexOf(u'@');
  text.replace(QStringLiteral("%EMAILADDRESS%"), address);
  text.replace(QStringLiteral("%EMAILLOCALPART%"), address.left(at));
  text.replace(QStringLiteral("%EMAILDOMAIN%"), address.mid(at + 1));
  return text.trimmed();
}

// Reads the children of one server element; repeated authentication elements are all collected,
// and unknown children are skipped.
void ReadServer(QXmlStreamReader &xml, TOffer &offer) {
  while (xml.readNextStartElement()) {
    const auto name = xml.name();
    if (name == QLatin1String("hostname"))
      offer.Host = xml.readElementText();
    else if (name == QLatin1String("port"))
      offer.Port = xml.readElementText().trimmed();
    else if (name == QLatin1String("socketType"))
      offer.SocketType = xml.readElementText().trimmed();
    else if (name == QLatin1String("authentication"))
      offer.Authentication << xml.readElementText().trimmed();
    else if (name == QLatin1String("username"))
      offer.UserName = xml.readElementText();
    else
      xml.skipCurrentElement();
  }
}

// Incoming imap and pop3 and outgoing smtp are the only offers taken.
std::optional<TServerAccountType> ProtocolOf(QStringView element, QStringView type) {
  if (element == QLatin1String("incomingServer")) {
    if (type == QLatin1String("imap"))
      return asIMAP;
    if (type == QLatin1String("pop3"))
      return asPOP3;
  } else if (element == QLatin1String("outgoingServer") && type == QLatin1String("smtp")) {
    return asSMTP;
  }
  return std::nullopt; // exchange, jmap and the like
}

} // namespace

bool IsHostName(const QString &name) {
  static const QRegularExpression host(QStringLiteral(
      "^(?=.{1,254}$)([A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9](?:[A-Za-z0-9-]"
      "{0,61}[A-Za-z0-9])?)*\\.?$"));
  return host.match(name).hasMatch();
}

TAutoconfigServers ParseAutoconfig(const QByteArray &document, const QString &address,
                                   TSettingsSource source, const QString &url) {
  TAutoconfigServers result;
  QXmlStreamReader xml(document);
  std::vector<TOffer> offers;
  // The root element must be clientConfig; otherwise nothing else is read.
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("clientConfig")) {
    result.Error = Tr("not a mail configuration document");
    return result;
  }
  while (xml.readNextStartElement()) {
    if (xml.name() != QLatin1String("emailProvider")) {
      xml.skipCurrentElement();
      continue;
    }
    while (xml.readNextStartElement()) {
      // Any child of emailProvider that is not a known server offer is skipped whole; the type
      // attribute is matched with case.
      const auto protocol = ProtocolOf(xml.name(), xml.attributes().value(QLatin1String("type")));
      if (!protocol) {
        xml.skipCurrentElement();
        continue;
      }
      TOffer offer;
      offer.Protocol = *protocol;
      ReadServer(xml, offer);
      offers.push_back(offer);
    }
  }
  // A parse error anywhere discards every offer read so far.
  if (xml.hasError()) {
    result.Error = Tr("the document is not well-formed XML: %1").arg(xml.errorString());
    return result;
  }

  // Per protocol the first offer of the best security: implicit TLS before
  // STARTTLS; a plain one never.
  std::map<TServerAccountType, TDiscoveredServer> chosen;
  for (const TOffer &offer : offers) {
    const QString protocolName = ProtocolText(offer.Protocol);
    const QString host = Filled(offer.Host, address);
    bool portOk = false;
    const int port = offer.Port.toInt(&portOk);
    // The host is checked after the placeholders are filled, so "%EMAILDOMAIN%" is judged by the
    // address's domain.
    if (!IsHostName(host) || !portOk || port < 1 || port > 65535) {
      result.Notes
          << Tr("%1 server \"%2\" port \"%3\" is not usable").arg(protocolName, host, offer.Port);
      continue;
    }
    TDiscoveredServer server;
    server.Protocol = offer.Protocol;
    server.Host = host;
    server.Port = static_cast<quint16>(port);
    // SocketType SSL or STARTTLS is taken in any case; plain or anything else is skipped.
    if (offer.SocketType.compare(QLatin1String("SSL"), Qt::CaseInsensitive) == 0)
      server.Security = asSSLTLS;
    else if (offer.SocketType.compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0)
      server.Security = asSTARTTLS;
    else {
      result.Notes << Tr("%1 server %2:%3 is offered without encryption: not used")
                          .arg(protocolName, host)
                          .arg(port);
      continue;
    }
    const QStringList &methods = offer.Authentication;
    const auto offered = [&methods](const char *method) {
      return methods.contains(QLatin1String(method), Qt::CaseInsensitive);
    };
    // OAuth2 wins when it is listed beside password methods; a host the provider table does not
    // know gets the custom profile.
    if (offered("OAuth2")) {
      server.SignIn = smOAuth2;
      server.OAuth2Provider = OAuth2ProviderForHost(host);
      if (server.OAuth2Provider.isEmpty())
        server.OAuth2Provider = QStringLiteral("custom");
    } else if (methods.isEmpty() || offered("password-cleartext") || offered("plain") ||
               offered("password-encrypted")) {
      // Also reached when no authentication element was given at all.
      server.SignIn = smPassword;
    } else {
      result.Notes << Tr("%1 server %2:%3 asks for a sign-in this program does not offer (%4)")
                          .arg(protocolName, host)
                          .arg(port)
                          .arg(methods.join(QStringLiteral(", ")));
      continue;
    }
    // An empty username falls back to the trimmed address.
    server.LoginName =
        offer.UserName.isEmpty() ? address.trimmed() : Filled(offer.UserName, address);
    server.Source = source;
    server.SourceDetail = url;
    const auto it = chosen.find(server.Protocol);
    // asSSLTLS (1) before asSTARTTLS (2); the document's order otherwise.
    if (it == chosen.end() || server.Security < it->second.Security)
      chosen[server.Protocol] = server;
  }
  // Servers come out in the map's key order of protocol, at most one per protocol.
  for (const auto &[protocol, server] : chosen)
    result.Servers.push_back(server);
  return result;
}
