#pragma once

#include "storage/AccountItems.h"
#include "storage/Guid.h"
#include "support/DovecotServer.h"

#include <QList>
#include <QtGlobal>

// A fresh user of the test Dovecot with the given messages (unseen) in its
// INBOX, and an account that reaches it over implicit TLS.
inline TAccountItemData DovecotAccount(TDovecotServer &dovecot, const QString &user,
                                       const QString &password, TServerAccountType type,
                                       const QList<QByteArray> &messages = {}) {
  if (!dovecot.AddUser(user, password))
    qFatal("cannot add a Dovecot user");
  for (const QByteArray &raw : messages)
    if (dovecot.DeliverNew(user, raw).isEmpty())
      qFatal("cannot deliver a message");
  TAccountItemData account;
  account.GUID = CreateGUID();
  account.ItemName = user;
  account.HostName = QStringLiteral("localhost");
  account.ServerType = type;
  account.Port = type == asPOP3 ? dovecot.Pop3TlsPort() : dovecot.ImapTlsPort();
  account.Security = asSSLTLS;
  account.SSLMethod = sslvSSLv23;
  account.LoginName = user;
  account.Password = password;
  return account;
}
