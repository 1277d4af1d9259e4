#pragma once

#include "mail/imap/ImapIdleWatcher.h"
#include "mail/monitor/CheckCycle.h"

#include <QObject>
#include <QUuid>
#include <map>
#include <memory>

// One push connection per IMAP account that asks for it, kept in step
// with the account list. The watchers run on their own threads; what they
// report reaches this object's thread as signals. Statuses go into the
// context's account states, beside the last check's outcome.
class TPushManager : public QObject {
  Q_OBJECT
public:
  explicit TPushManager(TCheckContext &context, QObject *parent = nullptr);
  ~TPushManager() override; // Stop()

  // Starts, restarts (changed settings) and ends watchers to match accounts.
  void Update(const TAccountSnapshot &accounts);
  // Reconnects every watcher at once (after a resume, when the network is back).
  void ReconnectAll();
  // Ends every connection at once and joins the threads.
  void Stop();
  size_t Count() const { return FWatchers.size(); }
  // Where a check of the account can be handed to its push connection;
  // nullptr when it has none.
  std::shared_ptr<TPushCheckChannel> ChannelOf(const QUuid &guid) const;

  // True when the account gets a push connection.
  static bool Wants(const TAccountItemData &account);

signals:
  // The server of account announced new mail.
  void NewMail(const TAccountItemData &account);
  // The push state of account changed (see TCheckContext::StatusOf).
  void StatusChanged(const TAccountItemData &account);

private:
  void Add(const TAccountItemData &account);

  TCheckContext &FContext;
  std::map<QUuid, std::unique_ptr<TImapIdleWatcher>> FWatchers;
};
