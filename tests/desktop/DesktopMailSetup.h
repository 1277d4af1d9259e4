#pragma once

// What a desktop test's program starts with: a plain POP3 account on the
// test Dovecot, an item for every account, and a mail program that leaves a
// file for each start, registered as the desktop's mailto handler.

#include "core/SettingsFolder.h"
#include "storage/AccountItems.h"
#include "storage/Guid.h"
#include "storage/NotifyItems.h"
#include "support/DovecotServer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

// Stores the account in the settings folder; false when a file cannot be written.
inline bool StorePop3Account(const TDovecotServer &dovecot, const QString &name,
                             const QString &user, const QString &password) {
  TAccountItemData account;
  account.GUID = CreateGUID();
  account.ItemName = name;
  account.HostName = QStringLiteral("localhost");
  account.ServerType = asPOP3;
  account.Port = dovecot.Pop3Port();
  account.Security = asNone;
  account.LoginName = user;
  account.Password = password;
  if (!QDir().mkpath(GetAccountItemsFolder()) || !QDir().mkpath(GetNotificationItemsFolder()))
    return false;
  AddAccountItem(account);
  return true;
}

// An item that matches every message of every account.
inline void StoreCatchAllItem(bool balloon) {
  auto item = TNotifyItemData::Create();
  item->ItemName = QStringLiteral("All");
  item->AccountGUID = EmptyGUID;
  item->PopUpBalloon = balloon;
  AddNotificationItem(*item);
}

// Each start of the mail program writes its environment to a new file in
// the returned folder; empty when something could not be written.
inline QString InstallRecordingMailProgram(const TTempHome &home) {
  const QString runs = home.Path() + QStringLiteral("/mail-runs");
  const QString script = home.Path() + QStringLiteral("/mail-program.sh");
  QFile file(script);
  if (!QDir().mkpath(runs) || !file.open(QIODevice::WriteOnly))
    return {};
  file.write("#!/bin/sh\nenv > \"" + QFile::encodeName(runs) + "/run-$$\"\n");
  file.close();
  if (!file.setPermissions(file.permissions() | QFile::ExeOwner) ||
      !QDir().mkpath(home.DataHome() + QStringLiteral("/applications")) ||
      !QDir().mkpath(home.ConfigHome()))
    return {};
  QFile entry(home.DataHome() + QStringLiteral("/applications/test-mail.desktop"));
  QFile apps(home.ConfigHome() + QStringLiteral("/mimeapps.list"));
  if (!entry.open(QIODevice::WriteOnly) || !apps.open(QIODevice::WriteOnly))
    return {};
  entry.write("[Desktop Entry]\nType=Application\nName=Test mail\nExec=" +
              QFile::encodeName(script) + " %u\nMimeType=x-scheme-handler/mailto;\n");
  apps.write("[Default Applications]\nx-scheme-handler/mailto=test-mail.desktop\n");
  return runs;
}
