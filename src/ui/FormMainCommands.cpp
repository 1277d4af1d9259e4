// The tool bars' commands: each named slot forwards to the panel that owns
// the list.

#include "ui/AccountListPanel.h"
#include "ui/FormMain.h"
#include "ui/NotifyListPanel.h"

// Forwards the window's list commands to three panels: the accounts panel, which also owns the
// account list, and the global and per-account notification panels. Selecting an account makes the
// per-account panel show that account's record.
const TAccountList &TFormMain::AccountList() const {
  return AccountsPanel->Accounts();
}

// With no row selected the panel is shown null. Any files it skipped while showing are passed on
// to be reported.
void TFormMain::ListViewAccountsSelectItem() {
  const TAccountRow *row = AccountsPanel->Selected();
  ReportSkippedFiles(AccountItemsPanel->Show(row ? &row->Record() : nullptr));
}

void TFormMain::ToolButtonAddNewSearchItemClick() {
  AccountsPanel->Add();
}
void TFormMain::ToolButtonEditAccountItemClick() {
  AccountsPanel->EditSelected();
}
void TFormMain::ToolButtonDeleteSearchItemsClick() {
  AccountsPanel->DeleteSelected();
}
void TFormMain::ToolButtonClearListClick() {
  AccountsPanel->DeleteAll();
}

// The global notification list's commands.
void TFormMain::ToolButton2Click() {
  GlobalItemsPanel->Add();
}
void TFormMain::ToolButton3Click() {
  GlobalItemsPanel->DeleteSelected();
}
void TFormMain::ToolButton4Click() {
  GlobalItemsPanel->DeleteAll();
}
void TFormMain::ToolButton6Click() {
  GlobalItemsPanel->EditSelected();
}

// The per-account notification list's commands.
void TFormMain::ToolButton7Click() {
  AccountItemsPanel->Add();
}
void TFormMain::ToolButton8Click() {
  AccountItemsPanel->DeleteSelected();
}
void TFormMain::ToolButton9Click() {
  AccountItemsPanel->DeleteAll();
}
void TFormMain::ToolButton11Click() {
  AccountItemsPanel->EditSelected();
}
