#pragma once

#include "core/ThreadAffinity.h"
#include "mail/discover/DiscoveredSettings.h"

#include <QHostAddress>
#include <QObject>
#include <memory>

class QNetworkAccessManager;

struct TFinderOptions {
  // The whole search ends after this, with what was found by then.
  int TimeLimitMs = 20000;
  // The DNS server asked for the SRV, MX and guessed records; null: the
  // system's. Qt asks it on port 53.
  QHostAddress Nameserver;
  // Trusted for the HTTPS documents besides the system's roots (empty: none).
  QString ExtraCaFile;

  // The defaults, with the name server from VANDREL_NAMESERVER when it holds
  // an address.
  static TFinderOptions FromEnvironment();
};

// Finds an account's servers from its address: the built-in provider table,
// the domain's autoconfig document over HTTPS (plain HTTP only when HTTPS
// gives nothing, with a warning), its SRV records, the provider table by MX
// host, and names guessed from the MX host, in that order of trust. Every
// network source runs at once; the search ends as soon as no better source
// can still answer, at the time limit, or at Cancel. Secured servers only.
//
// Lives on one thread with an event loop and never blocks it; Finished is
// emitted once per search, always after Start returned.
class TSettingsFinder : public QObject {
  Q_OBJECT

public:
  explicit TSettingsFinder(TFinderOptions options = TFinderOptions::FromEnvironment(),
                           QObject *parent = nullptr);
  ~TSettingsFinder() override;

  // Ends a search under way (without a signal) and starts one. False, and no
  // signal, when address is not a mail address. Start and Cancel are called
  // on the finder's thread.
  bool Start(const QString &address);
  // Ends the search at once; Finished comes with Cancelled set.
  void Cancel();
  bool Running() const { return FSearch != nullptr; }

signals:
  void Finished(const TDiscoveredSettings &settings);
  // One line per source as it answers, for a progress text.
  void Progress(const QString &text);

private:
  struct TSearch;
  void StartFetch(int index, const QString &url, TSettingsSource source);
  void FetchEnded(int index);
  void StartDns(int type, const QString &name, int tag);
  void SrvAnswered();
  void MxAnswered(const QStringList &hosts);
  void GuessAnswered();
  void SourceDone(TSettingsSource source); // the caller settles afterwards
  void SettleOrWait();
  void End(bool timedOut, bool cancelled);

  TThreadAffinity FThread;
  TFinderOptions FOptions;
  std::unique_ptr<QNetworkAccessManager> FNetwork;
  std::unique_ptr<TSearch> FSearch;
};
