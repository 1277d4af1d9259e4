#pragma once

#include "storage/AccountItems.h"
#include "storage/NotifyItems.h"

#include <QUuid>
#include <memory>

class QWidget;

// The add and edit commands of the main window's three tool bars: each opens
// its dialog modally with owner as the owner and stores the record only after
// OK. The window adds or refreshes the row; after an account command it also
// rebuilds its account list, whatever the result.

// A new account with a fresh GUID, edited in the account dialog. After OK it
// is saved under "{GUID} - <sanitised name>.vdrai" and returned; after Cancel
// nothing is written and nothing is returned.
std::unique_ptr<TAccountItemData> AddAccountCommand(QWidget *owner);

// Edits account in place. After OK it is saved under the name built from its
// GUID and its possibly new name (the new file is written before the old one
// goes) and true is returned; after Cancel the record and its file are as
// they were. signInAgain starts the account's sign-in as the dialog opens
// (its sign-in expired).
bool EditAccountCommand(QWidget *owner, TAccountItemData &account, bool signInAgain = false);

// A new notification item of accountGuid (EmptyGUID: a global item), with a
// fresh GUID and the defaults of a new item; saved and returned after OK.
std::unique_ptr<TNotifyItemData> AddNotificationCommand(QWidget *owner, const QUuid &accountGuid);

// As AddNotificationCommand for the selected account; without one (nullptr)
// it says "Please select an e-mail account first!" and creates nothing.
std::unique_ptr<TNotifyItemData> AddAccountNotificationCommand(QWidget *owner,
                                                               const TAccountItemData *selected);

// Edits item in place like EditAccountCommand.
bool EditNotificationCommand(QWidget *owner, TNotifyItemData &item);
