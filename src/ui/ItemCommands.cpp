/*
 * Opens the account and notification dialogs modally on a record and passes the record to the
 * storage functions only when the dialog returns Accepted. The Add commands first build a new
 * record with a fresh GUID and return it, or nullptr after Cancel. The Edit commands change the
 * caller's record in place and return whether it was stored.
 */
#include "ui/ItemCommands.h"

#include "storage/Guid.h"
#include "ui/EmailAccountSettings.h"
#include "ui/NotificationSettings.h"
#include "ui/Prompts.h"

#include <QCoreApplication>

namespace {

// The dialog gets a pointer to account and writes into it, so account must outlive exec.
// findSettings is true only for a new account, and signIn is true only when EditAccountCommand
// asks for a fresh sign-in.
bool EditInAccountDialog(QWidget *owner, TAccountItemData &account, bool findSettings = false,
                         bool signIn = false) {
  TFormEditAccount dialog(owner, findSettings);
  dialog.AccountItemData = &account;
  dialog.SignInOnShow = signIn;
  return dialog.exec() == QDialog::Accepted;
}

bool EditInNotificationDialog(QWidget *owner, TNotifyItemData &item) {
  TFormNotificationSettings dialog(owner);
  dialog.NotifyItemData = &item;
  return dialog.exec() == QDialog::Accepted;
}

} // namespace

std::unique_ptr<TAccountItemData> AddAccountCommand(QWidget *owner) {
  auto account = std::make_unique<TAccountItemData>();
  // The GUID is set before the dialog opens, so the record has its identity while it is being
  // edited.
  account->GUID = CreateGUID();
  // A user who fills in only host, login and password gets a connection that
  // works: implicit TLS on the default port, any TLS version from 1.2 up.
  account->Security = asSSLTLS;
  account->SSLMethod = sslvSSLv23;
  if (!EditInAccountDialog(owner, *account, true))
    return nullptr;
  // Saved before the window lists it: a refused write leaves no row without a file.
  AddAccountItem(*account);
  return account;
}

bool EditAccountCommand(QWidget *owner, TAccountItemData &account, bool signInAgain) {
  if (!EditInAccountDialog(owner, account, false, signInAgain))
    return false;
  EditAccountItem(account);
  return true;
}

std::unique_ptr<TNotifyItemData> AddNotificationCommand(QWidget *owner, const QUuid &accountGuid) {
  // Create supplies the defaults of a new item. GUID and AccountGUID are set after it so that they
  // override them.
  auto item = TNotifyItemData::Create();
  item->GUID = CreateGUID();
  item->AccountGUID = accountGuid;
  if (!EditInNotificationDialog(owner, *item))
    return nullptr;
  AddNotificationItem(*item);
  return item;
}

std::unique_ptr<TNotifyItemData> AddAccountNotificationCommand(QWidget *owner,
                                                               const TAccountItemData *selected) {
  // Without a selected account no dialog opens, and the caller gets nullptr just as after Cancel.
  if (!selected) {
    Prompts().MessageDlg(
        QCoreApplication::translate("TItemCommands", "Please select an e-mail account first!"),
        mtInformation, mbCancel);
    return nullptr;
  }
  return AddNotificationCommand(owner, selected->GUID);
}

bool EditNotificationCommand(QWidget *owner, TNotifyItemData &item) {
  if (!EditInNotificationDialog(owner, item))
    return false;
  EditNotificationItem(item);
  return true;
}
