#pragma once

// The ground of the monitor's and the push tests: a temporary home holding
// one notification item that matches every message, and a Dovecot of the
// test's own over TLS with a trusted test CA.

#include "storage/Guid.h"
#include "storage/NotifyItems.h"
#include "support/DovecotAccount.h"
#include "support/DovecotServer.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QTemporaryDir>
#include <memory>

class TImapTestBed {
public:
  // Accounts are named prefix1, prefix2 ... and log in with password.
  TImapTestBed(QString prefix, QString password)
      : FPrefix(std::move(prefix)), FPassword(std::move(password)) {}

  TDovecotServer Dovecot;
  TTestCertificates Certs;

  // In initTestCase; false when the home, the CA or the server is missing.
  bool Start() {
    FHome = std::make_unique<TTempHome>();
    if (!FCaFolder.isValid())
      return false;
    Certs = MakeTestCa(FCaFolder.path());
    if (!Dovecot.Start(Certs.ServerCert, Certs.ServerKey))
      return false;
    auto all = TNotifyItemData::Create();
    all->ItemName = QStringLiteral("all");
    all->AccountGUID = EmptyGUID;
    all->PopUpBalloon = true;
    AddNotificationItem(*all);
    return true;
  }

  TMailSettings Settings() const {
    TMailSettings settings;
    settings.ExtraCaFile = Certs.CaFile;
    return settings;
  }

  // A new IMAP user with one new message for each subject.
  TAccountItemData Account(bool push, const QList<QByteArray> &subjects = {}, bool active = false) {
    QList<QByteArray> messages;
    for (const QByteArray &subject : subjects)
      messages << Message(subject);
    TAccountItemData account =
        DovecotAccount(Dovecot, FPrefix + QString::number(++FUsers), FPassword, asIMAP, messages);
    account.Active = active;
    account.ImapIdle = push;
    return account;
  }

  static QByteArray Message(const QByteArray &subject) {
    return "From: Sender <s@example.org>\r\nTo: me@example.org\r\nSubject: " + subject +
           "\r\n\r\nHello.\r\n";
  }

private:
  QString FPrefix;
  QString FPassword;
  int FUsers = 0;
  std::unique_ptr<TTempHome> FHome;
  QTemporaryDir FCaFolder;
};
