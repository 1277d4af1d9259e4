#include "mail/monitor/PushManager.h"

#include <QMetaObject>

namespace {

// Everything a connection depends on: a change in any of them reconnects.
bool SameConnection(const TAccountItemData &a, const TAccountItemData &b) {
  return a.HostName == b.HostName && a.Port == b.Port && a.LoginName == b.LoginName &&
         a.Password == b.Password && a.Security == b.Security && a.SSLMethod == b.SSLMethod &&
         a.ItemName == b.ItemName;
}

} // namespace

TPushManager::TPushManager(TCheckContext &context, QObject *parent)
    : QObject(parent), FContext(context) {}

TPushManager::~TPushManager() {
  Stop();
}

// Every listed account is checked (the record's Active flag plays no part
// in checks), so every listed IMAP account with the box ticked is watched.
bool TPushManager::Wants(const TAccountItemData &account) {
  return account.ServerType == asIMAP && account.ImapIdle;
}

void TPushManager::Update(const TAccountSnapshot &accounts) {
  std::map<QUuid, const TAccountItemData *> wanted;
  for (const TAccountItemData &account : accounts)
    if (Wants(account))
      wanted[account.GUID] = &account;
  for (auto it = FWatchers.begin(); it != FWatchers.end();) {
    const auto found = wanted.find(it->first);
    if (found != wanted.end() && SameConnection(it->second->Account(), *found->second)) {
      ++it;
      continue;
    }
    const TAccountItemData gone = it->second->Account();
    it = FWatchers.erase(it); // stops it
    FContext.SetPushStatus(gone.GUID, QString());
    emit StatusChanged(gone);
  }
  for (const auto &[guid, account] : wanted)
    if (!FWatchers.contains(guid))
      Add(*account);
}

void TPushManager::Add(const TAccountItemData &account) {
  // The callbacks come from the watcher's thread; they reach this thread
  // queued, and not at all once this object is gone.
  TImapIdleWatcher::TCallbacks callbacks;
  callbacks.NewMail = [this, account] {
    QMetaObject::invokeMethod(
        this, [this, account] { emit NewMail(account); }, Qt::QueuedConnection);
  };
  callbacks.Status = [this, account](const QString &text) {
    FContext.SetPushStatus(account.GUID, text);
    QMetaObject::invokeMethod(
        this, [this, account] { emit StatusChanged(account); }, Qt::QueuedConnection);
  };
  auto watcher = std::make_unique<TImapIdleWatcher>(FContext.Settings, account,
                                                    std::move(callbacks), &FContext.AccessTokens);
  watcher->Start();
  FWatchers.emplace(account.GUID, std::move(watcher));
}

void TPushManager::ReconnectAll() {
  for (auto &[guid, watcher] : FWatchers)
    watcher->Reconnect();
}

void TPushManager::Stop() {
  // Every wait ends first, then the threads are joined: the whole stop
  // costs one connection's close, not one per account.
  for (auto &[guid, watcher] : FWatchers)
    watcher->RequestStop();
  FWatchers.clear();
}
