/*
 * Looks up one address's mail servers from several sources at once, keeping per protocol the
 * server from the best-ranked source. Start answers from the built-in table when the domain is
 * listed; otherwise it starts a time limit, the HTTPS autoconfig pair, six SRV lookups and an MX
 * lookup, and the plain-HTTP pair and A lookups of guessed hosts follow from those answers. Each
 * handler records into the TSearch in FSearch, marks its source Done and calls SettleOrWait, which
 * calls End once no open source could beat any protocol's server. Handlers drop answers whose
 * captured search is no longer FSearch.
 */
#include "mail/discover/SettingsFinder.h"

#include "mail/discover/AutoconfigDocument.h"
#include "mail/discover/EnvironmentProxy.h"
#include "mail/discover/ProviderTable.h"

#include <QCoreApplication>
#include <QDnsLookup>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace {

QString Tr(const char *text) {
  return QCoreApplication::translate("TSettingsFinder", text);
}

// A configuration document is a few kilobytes; more is not one.
constexpr qint64 MaxDocumentBytes = 256 * 1024;
// One past the last source: sizes Done and, in SettleOrWait, stands for "no server yet", which
// every source could beat.
constexpr int SourceCount = ssMxGuess + 1;
// Lookup tags: below MxTag a tag is an index into SrvNames (0 to 5); MxTag marks the MX lookup;
// any other tag, GuessTag, an A lookup of a guessed host.
constexpr int MxTag = 100;
constexpr int GuessTag = 200;

// SrvAnswered walks SrvNames two at a time, so each protocol's pair must stay adjacent in the
// array.
struct TSrvName {
  const char *Prefix;
  TServerAccountType Protocol;
  TAccountSecurity Security;
};

// Implicit TLS first for each protocol; the others are upgraded with
// STARTTLS (never used in plain text).
constexpr std::array<TSrvName, 6> SrvNames = {{
    {"_imaps._tcp.", asIMAP, asSSLTLS},
    {"_imap._tcp.", asIMAP, asSTARTTLS},
    {"_pop3s._tcp.", asPOP3, asSSLTLS},
    {"_pop3._tcp.", asPOP3, asSTARTTLS},
    {"_submissions._tcp.", asSMTP, asSSLTLS},
    {"_submission._tcp.", asSMTP, asSTARTTLS},
}};

struct TGuessName {
  const char *Prefix;
  TServerAccountType Protocol;
  quint16 Port;
};

// Within each protocol the order here is the order of preference; "mail." serves three protocols,
// and one A lookup answers for all of them. The ports are the implicit-TLS ones, as guesses are
// always offered with SSL/TLS.
constexpr std::array<TGuessName, 7> GuessNames = {{
    {"imap.", asIMAP, 993},
    {"mail.", asIMAP, 993},
    {"pop3.", asPOP3, 995},
    {"pop.", asPOP3, 995},
    {"mail.", asPOP3, 995},
    {"smtp.", asSMTP, 465},
    {"mail.", asSMTP, 465},
}};

QString Trimmed(QString host) {
  if (host.endsWith(u'.'))
    host.chop(1);
  return host.toLower();
}

} // namespace

// Text that is not an IP address yields a null QHostAddress, which StartDns ignores, keeping the
// system resolver.
TFinderOptions TFinderOptions::FromEnvironment() {
  TFinderOptions options;
  const QString server = qEnvironmentVariable("VANDREL_NAMESERVER").trimmed();
  if (!server.isEmpty())
    options.Nameserver = QHostAddress(server);
  return options;
}

// State of one search, owned by FSearch and deleted by End; handlers keep its address only to
// compare with FSearch.
struct TSettingsFinder::TSearch {
  TDiscoveredSettings Result;
  QString LocalPart;
  QString Domain;
  // Indexed by TSettingsSource; true once a source can offer nothing more, whether or not it found
  // servers.
  std::array<bool, SourceCount> Done{};
  // Protocols the domain's SRV records say it does not offer.
  std::set<TServerAccountType> Declined;
  QTimer Timer;

  // Started stays false for the plain-HTTP pair until the HTTPS pair found nothing; Ended and
  // Servers outlive the reply, so FetchEnded can weigh a pair's two answers together.
  struct TFetch {
    QPointer<QNetworkReply> Reply;
    QString Url;
    TSettingsSource Source = ssAutoconfig;
    bool Started = false;
    bool Ended = false;
    std::vector<TDiscoveredServer> Servers;
  };
  std::array<TFetch, 4> Fetches; // HTTPS two, then plain HTTP two

  struct TSrvAnswer {
    bool Answered = false;
    bool NotOffered = false; // the record's target is "."
    QString Target;
    quint16 Port = 0;
  };
  std::array<TSrvAnswer, SrvNames.size()> Srv;

  struct TGuess {
    QString Host;
    TServerAccountType Protocol;
    quint16 Port;
  };
  std::vector<TGuess> Guesses;
  // nullopt while the A lookup is under way; the keys are unique, so a host shared by several
  // guesses is looked up once.
  std::map<QString, std::optional<bool>> Resolved; // host: answered, has an address

  std::vector<QPointer<QDnsLookup>> Lookups;

  void Note(const QString &text) { Result.Notes << text; }
  // Only sources ranked below SRV are vetoed: once the SRV records say a protocol is not offered,
  // the table by MX, plain-HTTP autoconfig and guesses cannot add it, while the built-in table and
  // HTTPS autoconfig still can.
  void Offer(const TDiscoveredServer &server) {
    if (server.Source > ssSrvRecord && Declined.count(server.Protocol))
      return;
    Result.Offer(server);
  }
};

TSettingsFinder::TSettingsFinder(TFinderOptions options, QObject *parent)
    : QObject(parent), FOptions(std::move(options)),
      FNetwork(std::make_unique<QNetworkAccessManager>()) {
  FNetwork->setProxyFactory(new TEnvironmentProxyFactory); // the manager owns it
}

TSettingsFinder::~TSettingsFinder() {
  if (FSearch)
    End(false, true);
}

// An address SplitAddress refuses returns false and leaves a running search alone; otherwise a
// running search is ended with signals blocked, so it emits no Finished.
bool TSettingsFinder::Start(const QString &address) {
  ASSERT_ON_THREAD(FThread);
  QString localPart, domain;
  if (!SplitAddress(address, localPart, domain))
    return false;
  if (FSearch) {
    const QSignalBlocker quiet(this);
    End(false, true);
  }
  FSearch = std::make_unique<TSearch>();
  TSearch &search = *FSearch;
  search.Result.Address = address.trimmed();
  search.LocalPart = localPart;
  search.Domain = domain;
  search.Done[ssProviderTable] = true;

  const auto table = ProviderServersForDomain(domain, search.Result.Address);
  if (!table.empty()) {
    // The table names the provider's own servers: nothing to ask anyone.
    for (const auto &server : table)
      search.Offer(server);
    search.Note(Tr("Found %1 in the built-in list of mail providers").arg(table[0].SourceDetail));
    search.Done.fill(true);
  } else {
    search.Timer.setSingleShot(true);
    search.Timer.setTimerType(Qt::PreciseTimer); // a coarse one may end early
    connect(&search.Timer, &QTimer::timeout, this, [this] { End(true, false); });
    search.Timer.start(FOptions.TimeLimitMs);
    StartFetch(0, QStringLiteral("https://autoconfig.%1/mail/config-v1.1.xml").arg(domain),
               ssAutoconfig);
    StartFetch(1,
               QStringLiteral("https://%1/.well-known/autoconfig/mail/config-v1.1.xml").arg(domain),
               ssAutoconfig);
    search.Fetches[2].Url = QStringLiteral("http://autoconfig.%1/mail/config-v1.1.xml").arg(domain);
    search.Fetches[3].Url =
        QStringLiteral("http://%1/.well-known/autoconfig/mail/config-v1.1.xml").arg(domain);
    for (size_t i = 0; i < SrvNames.size(); ++i)
      StartDns(QDnsLookup::SRV, QLatin1String(SrvNames[i].Prefix) + domain, int(i));
    StartDns(QDnsLookup::MX, domain, MxTag);
  }
  // Never from inside Start, even when the table answered.
  QMetaObject::invokeMethod(
      this,
      [this, started = FSearch.get()] {
        // If the search was cancelled or replaced before this queued call runs, it does nothing.
        if (FSearch.get() == started)
          SettleOrWait();
      },
      Qt::QueuedConnection);
  return true;
}

void TSettingsFinder::Cancel() {
  ASSERT_ON_THREAD(FThread);
  if (FSearch)
    End(false, true);
}

void TSettingsFinder::StartFetch(int index, const QString &url, TSettingsSource source) {
  TSearch::TFetch &fetch = FSearch->Fetches[index];
  fetch.Url = url;
  fetch.Source = source;
  fetch.Started = true;
  QNetworkRequest request{QUrl(url)};
  // A safeguard only: the search's own limit comes first and says so.
  request.setTransferTimeout(FOptions.TimeLimitMs + 1000);
  // An HTTPS document may move to another HTTPS address, never to plain HTTP.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(3);
  // The extra file's certificates are added to the system roots, not put in their place.
  if (!FOptions.ExtraCaFile.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> roots = QSslConfiguration::systemCaCertificates();
    roots += QSslCertificate::fromPath(FOptions.ExtraCaFile);
    tls.setCaCertificates(roots);
    request.setSslConfiguration(tls);
  }
  QNetworkReply *reply = FNetwork->get(request);
  fetch.Reply = reply;
  connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
    if (received > MaxDocumentBytes)
      reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, index, search = FSearch.get()] {
    if (FSearch.get() != search)
      return;
    FetchEnded(index);
    // FSearch is compared again after FetchEnded, as aborting the partner reply there can run
    // other handlers first.
    if (FSearch.get() == search)
      SettleOrWait();
  });
}

void TSettingsFinder::FetchEnded(int index) {
  TSearch &search = *FSearch;
  TSearch::TFetch &fetch = search.Fetches[index];
  fetch.Ended = true;
  QNetworkReply *reply = fetch.Reply;
  // With Reply cleared first, End and a repeated call find nothing to abort; a reply already
  // deleted only marks the fetch ended.
  fetch.Reply = nullptr;
  if (!reply)
    return;
  reply->deleteLater();
  if (search.Done[fetch.Source])
    return; // the other address of the pair answered first
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError) {
    search.Note(Tr("%1: %2").arg(fetch.Url, reply->errorString()));
  } else if (status != 200) {
    search.Note(Tr("%1: the server answered %2").arg(fetch.Url).arg(status));
  } else {
    // At most MaxDocumentBytes is read; the parser gets the reply's final address after any
    // redirects, while notes use the address asked for.
    const auto parsed = ParseAutoconfig(reply->read(MaxDocumentBytes), search.Result.Address,
                                        fetch.Source, reply->url().toString());
    for (const QString &note : parsed.Notes)
      search.Note(fetch.Url + QStringLiteral(": ") + note);
    if (!parsed.Error.isEmpty())
      search.Note(Tr("%1: %2").arg(fetch.Url, parsed.Error));
    fetch.Servers = parsed.Servers;
  }

  // The first address of a pair wins when it answers; the second counts
  // only once the first has nothing.
  for (int first : {0, 2}) {
    // Example: fetch 0 answers with servers and is used at once; fetch 1 answers first with
    // servers and waits for fetch 0; fetch 0 ends empty while fetch 1 runs and nothing is decided
    // until fetch 1 ends.
    auto &a = search.Fetches[first];
    auto &b = search.Fetches[first + 1];
    const TSettingsSource source = first == 0 ? ssAutoconfig : ssAutoconfigPlain;
    // A pair is weighed only after its first fetch ended; Started keeps the plain pair out until
    // it has been launched.
    if (!a.Started || search.Done[source] || !a.Ended)
      continue;
    const TSearch::TFetch *used = !a.Servers.empty() ? &a : (b.Ended ? &b : nullptr);
    if (!used)
      continue;
    if (!used->Servers.empty()) {
      for (const auto &server : used->Servers)
        search.Offer(server);
      search.Note(Tr("Found the servers in %1").arg(used->Url));
      if (source == ssAutoconfigPlain)
        search.Result.Warnings
            << Tr("The settings came from %1, fetched without encryption: anyone on the way "
                  "could have changed them. Check the server names before you save.")
                   .arg(used->Url);
    }
    // Done even when neither address had servers, so SettleOrWait stops waiting on this source.
    search.Done[source] = true;
    if (source == ssAutoconfig) {
      if (used->Servers.empty()) {
        // Reached only when both HTTPS fetches came back without servers.
        StartFetch(2, search.Fetches[2].Url, ssAutoconfigPlain);
        StartFetch(3, search.Fetches[3].Url, ssAutoconfigPlain);
      } else {
        search.Done[ssAutoconfigPlain] = true; // a spoofable copy is not asked for
      }
    }
    if (b.Reply)
      b.Reply->abort(); // ends it through FetchEnded, which sees the pair done
    return;
  }
}

void TSettingsFinder::StartDns(int type, const QString &name, int tag) {
  auto *lookup = new QDnsLookup(QDnsLookup::Type(type), name, this);
  if (!FOptions.Nameserver.isNull())
    lookup->setNameserver(FOptions.Nameserver);
  FSearch->Lookups.push_back(lookup);
  connect(lookup, &QDnsLookup::finished, this, [this, lookup, tag, search = FSearch.get()] {
    lookup->deleteLater();
    if (FSearch.get() != search)
      return;
    TSearch &state = *FSearch;
    const bool failed = lookup->error() != QDnsLookup::NoError;
    if (failed && lookup->error() != QDnsLookup::NotFoundError)
      state.Note(Tr("DNS %1: %2").arg(lookup->name(), lookup->errorString()));
    if (tag < MxTag) {
      auto &answer = state.Srv[tag];
      answer.Answered = true;
      auto records = lookup->serviceRecords();
      // The lowest priority, and within it the highest weight.
      std::sort(records.begin(), records.end(), [](const auto &a, const auto &b) {
        return a.priority() != b.priority() ? a.priority() < b.priority() : a.weight() > b.weight();
      });
      if (!failed && !records.isEmpty()) {
        const QString target = Trimmed(records.first().target());
        // An empty or "." target, or port 0, means the domain says the service is not offered; a
        // target that is not a host name leaves the answer empty, as if there were no record.
        if (target.isEmpty() || target == u'.' || records.first().port() == 0) {
          answer.NotOffered = true;
        } else if (IsHostName(target)) {
          answer.Target = target;
          answer.Port = records.first().port();
        }
      }
      SrvAnswered();
    } else if (tag == MxTag) {
      auto records = lookup->mailExchangeRecords();
      std::sort(records.begin(), records.end(),
                [](const auto &a, const auto &b) { return a.preference() < b.preference(); });
      QStringList hosts;
      // Exchanges keep preference order; "." and names that are not host names are left out.
      for (const auto &record : records)
        if (IsHostName(record.exchange()) && Trimmed(record.exchange()) != u'.')
          hosts << Trimmed(record.exchange());
      MxAnswered(failed ? QStringList() : hosts);
    } else {
      state.Resolved[Trimmed(lookup->name())] = !failed && !lookup->hostAddressRecords().isEmpty();
      GuessAnswered();
    }
    if (FSearch.get() == search)
      SettleOrWait();
  });
  lookup->lookup();
}

void TSettingsFinder::SrvAnswered() {
  TSearch &search = *FSearch;
  if (!std::all_of(search.Srv.begin(), search.Srv.end(), [](const auto &a) { return a.Answered; }))
    return;
  for (size_t i = 0; i < SrvNames.size(); i += 2) {
    const TServerAccountType protocol = SrvNames[i].Protocol;
    bool notOffered = false;
    bool found = false;
    // The implicit-TLS name is read first; once it gives a target the STARTTLS name is skipped,
    // its note included.
    for (size_t j = i; j < i + 2 && !found; ++j) {
      const auto &answer = search.Srv[j];
      const QString name = QLatin1String(SrvNames[j].Prefix) + search.Domain;
      // Example: "_imaps._tcp" answers "." and "_imap._tcp" has no record, so IMAP is declined;
      // had "_imap._tcp" named a host, IMAP would be offered with STARTTLS instead.
      notOffered = notOffered || answer.NotOffered;
      if (answer.NotOffered)
        search.Note(Tr("DNS %1: not offered").arg(name));
      if (answer.Target.isEmpty())
        continue;
      TDiscoveredServer server;
      server.Protocol = protocol;
      server.Host = answer.Target;
      server.Port = answer.Port;
      server.Security = SrvNames[j].Security;
      server.LoginName = search.Result.Address;
      server.Source = ssSrvRecord;
      server.SourceDetail = name;
      search.Note(Tr("DNS %1: %2 port %3").arg(name, server.Host).arg(server.Port));
      search.Offer(server);
      found = true;
    }
    if (!found && notOffered)
      search.Declined.insert(protocol);
  }
  SourceDone(ssSrvRecord);
}

void TSettingsFinder::MxAnswered(const QStringList &hosts) {
  TSearch &search = *FSearch;
  if (hosts.isEmpty()) {
    search.Note(Tr("DNS %1: no mail exchanger").arg(search.Domain));
    SourceDone(ssProviderTableMx);
    SourceDone(ssMxGuess);
    return;
  }
  search.Note(Tr("DNS %1: mail exchanger %2").arg(search.Domain, hosts.first()));
  for (const QString &host : hosts) {
    const auto table = ProviderServersForMx(host, search.Result.Address);
    if (table.empty())
      continue;
    for (auto server : table) {
      server.SourceDetail += QStringLiteral(" (MX %1)").arg(host);
      search.Offer(server);
    }
    search.Note(Tr("The mail exchanger %1 belongs to %2").arg(host, table[0].SourceDetail));
    SourceDone(ssProviderTableMx);
    SourceDone(ssMxGuess); // the table knows better than a guess
    return;
  }
  SourceDone(ssProviderTableMx);
  // The MX host's parent domains, down to two labels: mx1.mail.example.net
  // gives mail.example.net, then example.net.
  const QStringList labels = hosts.first().split(u'.');
  for (qsizetype start = 1; start + 2 <= labels.size(); ++start) {
    const QString base = labels.mid(start).join(u'.');
    for (const TGuessName &guess : GuessNames)
      search.Guesses.push_back({QLatin1String(guess.Prefix) + base, guess.Protocol, guess.Port});
  }
  // Empty only for a two-label MX host such as "example.net" (1 + 2 > 2). Otherwise each guessed
  // host is stored as unanswered before its lookup starts, and emplace refuses a repeat, so
  // "mail.example.net", shared by three protocols, is looked up once.
  if (search.Guesses.empty()) {
    SourceDone(ssMxGuess);
    return;
  }
  for (const auto &guess : search.Guesses)
    if (search.Resolved.emplace(guess.Host, std::nullopt).second)
      StartDns(QDnsLookup::A, guess.Host, GuessTag);
}

// Nothing is chosen until every guessed host answered; then each protocol takes its first
// resolving host in Guesses order, nearer parent first: imap.mail.example.net,
// mail.mail.example.net, then imap.example.net, mail.example.net.
void TSettingsFinder::GuessAnswered() {
  TSearch &search = *FSearch;
  if (std::any_of(search.Resolved.begin(), search.Resolved.end(),
                  [](const auto &entry) { return !entry.second.has_value(); }))
    return;
  std::set<TServerAccountType> guessed;
  for (const auto &guess : search.Guesses) {
    if (!*search.Resolved[guess.Host] || guessed.count(guess.Protocol))
      continue;
    guessed.insert(guess.Protocol);
    TDiscoveredServer server;
    server.Protocol = guess.Protocol;
    server.Host = guess.Host;
    server.Port = guess.Port;
    server.Security = asSSLTLS;
    server.LoginName = search.Result.Address;
    server.Source = ssMxGuess;
    server.SourceDetail = guess.Host;
    search.Note(Tr("Guessed %1 server %2").arg(ProtocolText(guess.Protocol), guess.Host));
    search.Offer(server);
  }
  SourceDone(ssMxGuess);
}

void TSettingsFinder::SourceDone(TSettingsSource source) {
  FSearch->Done[source] = true;
}

// Example: IMAP held from SRV (2) waits only for the table and HTTPS autoconfig, while a protocol
// with nothing waits for all six sources; the first open source found means wait.
void TSettingsFinder::SettleOrWait() {
  TSearch &search = *FSearch;
  // A protocol is settled when every source that could still beat what it
  // has has answered.
  for (const auto protocol : {asIMAP, asPOP3, asSMTP}) {
    const auto &server = search.Result.Slot(protocol);
    const int better = server ? server->Source : SourceCount;
    for (int source = 0; source < better; ++source)
      if (!search.Done[source])
        return;
  }
  End(false, false);
}

void TSettingsFinder::End(bool timedOut, bool cancelled) {
  // With the search moved out, FSearch is null, so handlers that still run see it changed and
  // return.
  std::unique_ptr<TSearch> search = std::move(FSearch);
  TDiscoveredSettings result = search->Result;
  result.TimedOut = timedOut;
  result.Cancelled = cancelled;
  if (timedOut)
    result.Notes << Tr("The search took longer than %1 seconds and was ended")
                        .arg(FOptions.TimeLimitMs / 1000.0);
  for (auto &fetch : search->Fetches)
    if (fetch.Reply) {
      // Disconnecting before the abort keeps the aborted replies and lookups from reaching this
      // object's handlers.
      fetch.Reply->disconnect(this);
      fetch.Reply->abort();
      fetch.Reply->deleteLater();
    }
  for (auto &lookup : search->Lookups)
    if (lookup) {
      lookup->disconnect(this);
      lookup->abort();
      lookup->deleteLater();
    }
  // The general warning is added only while Warnings is still empty, so it never follows the
  // specific one FetchEnded adds.
  for (const auto &server : {result.Imap, result.Pop3, result.Smtp})
    if (server && server->Source == ssAutoconfigPlain && result.Warnings.isEmpty())
      result.Warnings << Tr("Some settings came from a document fetched without encryption.");
  emit Finished(result);
}
