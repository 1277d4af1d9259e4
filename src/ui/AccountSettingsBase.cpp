/*
 * Builds the shared account dialog by hand at fixed 96-DPI coordinates, then scales it and widens
 * it for its texts; FormShow copies the record into the controls on the first showing and
 * FillDataFromForm copies them back on Save. The sign-in section shows either the password field
 * or, for OAuth2, a provider row in the same place, and ShowSignInState decides what of it is
 * visible and enabled after each change of method, provider, client id or sign-in state. At most
 * one sign-in, in the browser or with a device code, runs at a time, held in FSignIn or
 * FDeviceSignIn until SignInEnded. The connection test runs through FTester on a worker with a
 * temporary record, and done and the destructor end a test and any sign-in under way.
 */
#include "ui/AccountSettingsBase.h"

#include "core/Error.h"
#include "core/ShellServices.h"
#include "mail/auth/OAuthProfile.h"
#include "mail/monitor/QueryEmails.h"
#include "mail/signin/BrowserSignIn.h"
#include "mail/signin/DeviceSignIn.h"
#include "ui/AccountFinderPanel.h"
#include "ui/DPIFunctions.h"
#include "ui/DeviceCodeBox.h"
#include "ui/DialogFonts.h"
#include "ui/Prompts.h"
#include "ui/ScaleFunctions.h"
#include "ui/TextRoom.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>
#include <climits>
#include <exception>
#include <thread>

namespace {

// Design geometry at 96 DPI.
constexpr int RowPitch = 27;
// Captions start at LabelX and fields at FieldX within a group; each field sits 3 pixels above its
// caption's y so that their texts line up.
constexpr int LabelX = 16;
constexpr int FieldX = 168;
constexpr int FieldWidth = 240;
constexpr int FieldHeight = 21;
constexpr int ClientWidth = 440;

QComboBox *MakeList(QWidget *parent, const QStringList &items, int x, int y, int width) {
  auto *combo = new QComboBox(parent);
  UseDesignFont(combo, false);
  combo->addItems(items);
  combo->setGeometry(x, y, width, FieldHeight);
  return combo;
}

QPushButton *MakeButton(QWidget *parent, const QString &text, int x, int y, int width) {
  auto *button = new QPushButton(text, parent);
  button->setGeometry(x, y, width, 25);
  // Only the dialog's default button (Save) takes Enter, whichever has the focus.
  button->setAutoDefault(false);
  return button;
}

// Web addresses to the desktop's browser, where no opener was given.
class TDesktopUrlOpener : public TShellOpener {
public:
  // Returns whether Qt could hand the address to the desktop.
  bool Open(const QString &target) override { return QDesktopServices::openUrl(QUrl(target)); }
};

// Restores the normal cursor when a connection test ends, also by an error.
class TBusyCursor {
public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor &) = delete;
  TBusyCursor &operator=(const TBusyCursor &) = delete;
};

} // namespace

// withProtocol adds the protocol list and the IDLE box; withFinder puts the finder panel on top
// and moves everything else down by its height plus 6.
TFormAccountSettingsBase::TFormAccountSettingsBase(QWidget *owner, bool withProtocol,
                                                   int initialPort, const QString &portDefault,
                                                   bool withFinder)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  UseDesignFont(this, true);

  // top is where GroupBox1 starts: 4 without the finder, 4 + 112 + 6 = 122 with it.
  int top = 4;
  if (withFinder) {
    FinderPanel = new TAccountFinderPanel(this);
    FinderPanel->setGeometry(8, top, ClientWidth - 16, TAccountFinderPanel::DesignHeight);
    top += TAccountFinderPanel::DesignHeight + 6;
  }
  GroupBox1 = new QGroupBox(tr(" Options: "), this);
  // y counts within GroupBox1; each row adds RowPitch.
  int y = 24;
  Label1 = MakeLabel(GroupBox1, tr("Account display &name:"), LabelX, y);
  EditName = MakeEdit(GroupBox1, tr("E-mail account name"), FieldX, y - 3, FieldWidth);
  y += RowPitch;
  Label2 = MakeLabel(GroupBox1, tr("Mail server &host name:"), LabelX, y);
  EditHost = MakeEdit(GroupBox1, QStringLiteral("mail.example.com"), FieldX, y - 3, FieldWidth);
  if (withProtocol) {
    y += RowPitch;
    LabelProtocol = MakeLabel(GroupBox1, tr("&Protocol type:"), LabelX, y);
    ComboBoxProtocol =
        MakeList(GroupBox1, {QStringLiteral("POP3"), QStringLiteral("IMAP")}, FieldX, y - 3, 100);
  }
  y += RowPitch;
  Label4 = MakeLabel(GroupBox1, tr("Server host p&ort:"), LabelX, y);
  SpinEditPort = new QSpinBox(GroupBox1);
  UseDesignFont(SpinEditPort, false);
  SpinEditPort->setRange(INT_MIN, INT_MAX); // the field has no limits of its own
  SpinEditPort->setValue(initialPort);
  SpinEditPort->setGeometry(FieldX, y - 3, 100, FieldHeight + 1);
  // 108 is the spin box's width of 100 plus an 8-pixel gap.
  LabelPortDefault = MakeLabel(GroupBox1, portDefault, FieldX + 108, y);
  y += RowPitch;
  Label5 = MakeLabel(GroupBox1, tr("&Login name:"), LabelX, y);
  EditLoginName = MakeEdit(GroupBox1, tr("My account login name"), FieldX, y - 3, FieldWidth);
  y += RowPitch;
  LabelSignIn = MakeLabel(GroupBox1, tr("Si&gn-in method:"), LabelX, y);
  ComboBoxSignIn =
      MakeList(GroupBox1, {tr("Password"), tr("OAuth2 (browser sign-in)")}, FieldX, y - 3, 180);
  y += RowPitch;
  Label6 = MakeLabel(GroupBox1, tr("Login pass&word:"), LabelX, y);
  EditPassword = MakeEdit(GroupBox1, QString(), FieldX, y - 3, FieldWidth);
  EditPassword->setEchoMode(QLineEdit::Password);
  EditPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 9679")); // "●"
  // A token account signs in instead: the provider row takes the password's place.
  LabelProvider = MakeLabel(GroupBox1, tr("Pro&vider:"), LabelX, y);
  // One box in the password field's place, so that the two never push
  // each other aside when texts are made room for.
  ProviderRow = new QWidget(GroupBox1);
  // Five pixels up and 25 high so the 25-high buttons fit the row; the list sits 2 pixels down to
  // line up with them.
  ProviderRow->setGeometry(FieldX, y - 5, FieldWidth, 25);
  ComboBoxProvider = MakeList(ProviderRow, {}, 0, 2, 92);
  const QStringList providerLabels{QStringLiteral("Google"), QStringLiteral("Microsoft"),
                                   tr("Custom")};
  // Captions pair with provider names by position; a provider beyond the three captions gets an
  // empty one, since QStringList::value returns an empty string out of range. The name goes into
  // the item data, which SignInProvider and findData read.
  const QStringList providers = OAuthProviderNames();
  for (int i = 0; i < providers.size(); ++i)
    ComboBoxProvider->addItem(providerLabels.value(i), providers[i]);
  ButtonSignIn = MakeButton(ProviderRow, tr("Sign &in"), 96, 0, 70);
  ButtonCustomProvider = MakeButton(ProviderRow, tr("Custom..."), 170, 0, 70);
  // Only RowPitch - 4 down: the state sits close under the provider row.
  y += RowPitch - 4;
  // Two lines: the state can be a sentence (an error, no client id).
  LabelSignedIn = MakeLabel(GroupBox1, QString(), FieldX, y);
  LabelSignedIn->setWordWrap(true);
  LabelSignedIn->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Width 440 - 32 - 168 = 240, the same as a field; ShowSignInState moves its left edge later.
  LabelSignedIn->setGeometry(FieldX, y, ClientWidth - 32 - FieldX, 28);
  // Under the provider's caption, beside the state it changes.
  ButtonDeviceSignIn = MakeButton(GroupBox1, tr("Sign in on anothe&r device..."), LabelX, y - 3,
                                  FieldX - LabelX - 6);
  ButtonDeviceSignIn->setFixedHeight(22);
  ButtonDeviceSignIn->setAccessibleName(tr("Sign in with a code on another device"));
  DeviceCodeBox = new TDeviceCodeBox(this);

  // The custom profile's endpoints, in a small box of their own.
  // Not a child: the form's own layout rules must not take it for a control.
  FCustomProviderDialog = std::make_unique<QDialog>();
  // A plain pointer next to the owning one, for the members and connections that use it.
  CustomProviderDialog = FCustomProviderDialog.get();
  CustomProviderDialog->setWindowModality(Qt::ApplicationModal);
  CustomProviderDialog->setWindowTitle(tr("Custom provider"));
  UseDesignFont(CustomProviderDialog, false);
  auto *form = new QFormLayout(CustomProviderDialog);
  // Each call makes one caption and one edit and stores them in the members passed by reference.
  const auto customRow = [&](QLabel *&label, QLineEdit *&edit, const QString &text) {
    label = new QLabel(text, CustomProviderDialog);
    edit = new QLineEdit(CustomProviderDialog);
    UseDesignFont(label, false);
    UseDesignFont(edit, false);
    edit->setMinimumWidth(320);
    form->addRow(label, edit);
  };
  customRow(LabelAuthEndpoint, EditAuthEndpoint, tr("&Authorization endpoint:"));
  customRow(LabelTokenEndpoint, EditTokenEndpoint, tr("To&ken endpoint:"));
  customRow(LabelDeviceEndpoint, EditDeviceEndpoint, tr("Device endpoint (optional):"));
  customRow(LabelClientId, EditClientId, tr("&Client id:"));
  customRow(LabelScope, EditScope, tr("Scope:"));
  auto *close = new QDialogButtonBox(QDialogButtonBox::Close, CustomProviderDialog);
  form->addRow(close);
  connect(close, &QDialogButtonBox::rejected, CustomProviderDialog, &QDialog::reject);
  // Closing the box re-checks the sign-in state, as the client id or device endpoint may have
  // changed in it.
  connect(CustomProviderDialog, &QDialog::finished, this, [this] { ShowSignInState(); });
  // open returns at once; the finished connection above catches the box's close.
  connect(ButtonCustomProvider, &QPushButton::clicked, CustomProviderDialog, &QDialog::open);

  // Below the two-line state label (28 high) plus a gap.
  y += 29;
  GroupBox2 = new QGroupBox(tr(" Security settings: "), GroupBox1);
  GroupBox2->setGeometry(LabelX, y, ClientWidth - 48, 80);
  Label8 = MakeLabel(GroupBox2, tr("Connection s&ecurity:"), 12, 24);
  ComboBoxSecurity =
      MakeList(GroupBox2, {tr("None"), QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS")},
               FieldX - LabelX, 21, 120);
  Label9 = MakeLabel(GroupBox2, tr("&Method:"), 12, 51);
  ComboBoxSSLMethod = MakeList(GroupBox2,
                               {QStringLiteral("SSLv2"), QStringLiteral("SSLv23"),
                                QStringLiteral("SSLv3 (default)"), QStringLiteral("TLSv1"),
                                QStringLiteral("TLSv1_1"), QStringLiteral("TLSv1_2")},
                               FieldX - LabelX, 48, 120);
  // Starts on the SSLv3 entry; FormShow replaces it from the record.
  ComboBoxSSLMethod->setCurrentIndex(sslvSSLv3);

  // GroupBox2's height of 80 plus a 10-pixel gap.
  y += 90;
  Button3 = MakeButton(GroupBox1, tr("&Test connection"), LabelX, y, 112);
  Label10 =
      MakeLabel(GroupBox1, tr("Test the specified connection settings."), LabelX + 120, y + 5);
  if (withProtocol) {
    y += 31;
    CheckBoxImapIdle = new QCheckBox(tr("Get new mail at once (IMAP I&DLE)"), GroupBox1);
    UseDesignFont(CheckBoxImapIdle, false);
    CheckBoxImapIdle->setGeometry(LabelX, y, FieldX + FieldWidth - LabelX, 17);
    y -= 8; // the box is lower than a button
  }

  // The group ends a button height and 12 pixels below the last row's y. Example without the
  // protocol row: Button3's y is 301, so groupHeight is 338, and with top = 4 the Save and Cancel
  // buttons stand at 350 and the window is 383 high.
  const int groupHeight = y + 25 + 12;
  GroupBox1->setGeometry(8, top, ClientWidth - 16, groupHeight);
  const int buttonsY = top + groupHeight + 8;
  // Right-aligned: Cancel at 440 - 83 = 357 and Save 6 pixels to its left at 276.
  Button1 = MakeButton(this, tr("&Save"), ClientWidth - 8 - 75 - 6 - 75, buttonsY, 75);
  Button2 = MakeButton(this, tr("Cancel"), ClientWidth - 8 - 75, buttonsY, 75);
  setFixedSize(ClientWidth, buttonsY + 25 + 8);
  // Enter saves, Escape cancels; the captions lead to their fields.
  Button1->setDefault(true);
  SetBuddy(Label1, EditName);
  SetBuddy(Label2, EditHost);
  if (LabelProtocol)
    SetBuddy(LabelProtocol, ComboBoxProtocol);
  SetBuddy(Label4, SpinEditPort);
  SetBuddy(Label5, EditLoginName);
  SetBuddy(Label6, EditPassword);
  SetBuddy(Label8, ComboBoxSecurity);
  SetBuddy(Label9, ComboBoxSSLMethod);
  SetBuddy(LabelSignIn, ComboBoxSignIn);
  SetBuddy(LabelProvider, ComboBoxProvider);
  SetBuddy(LabelAuthEndpoint, EditAuthEndpoint);
  SetBuddy(LabelTokenEndpoint, EditTokenEndpoint);
  SetBuddy(LabelDeviceEndpoint, EditDeviceEndpoint);
  SetBuddy(LabelClientId, EditClientId);
  SetBuddy(LabelScope, EditScope);
  // Screen readers hear the default port that the label beside the field shows.
  SpinEditPort->setAccessibleDescription(LabelPortDefault->text());

  connect(Button1, &QPushButton::clicked, this, &TFormAccountSettingsBase::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button3, &QPushButton::clicked, this, &TFormAccountSettingsBase::Button3Click);
  connect(&FTester, &TConnectionTestRunner::Ended, this, &TFormAccountSettingsBase::TestEnded);
  // activated: only the user's choice, never a position set by the program.
  connect(ComboBoxSecurity, &QComboBox::activated, this,
          &TFormAccountSettingsBase::ComboBoxSecurityChange);
  connect(ComboBoxSignIn, &QComboBox::activated, this,
          &TFormAccountSettingsBase::ComboBoxSignInChange);
  connect(ComboBoxProvider, &QComboBox::activated, this,
          &TFormAccountSettingsBase::ComboBoxProviderChange);
  connect(ButtonSignIn, &QPushButton::clicked, this, &TFormAccountSettingsBase::ButtonSignInClick);
  connect(ButtonDeviceSignIn, &QPushButton::clicked, this,
          &TFormAccountSettingsBase::ButtonDeviceSignInClick);
  // Closing the box in any way ends the sign-in it shows.
  connect(DeviceCodeBox, &QDialog::rejected, this, [this] {
    if (FDeviceSignIn)
      FDeviceSignIn->Cancel();
  });
  connect(EditClientId, &QLineEdit::textEdited, this, [this] { ShowSignInState(); });
  // Fills the endpoint fields from the first profile. The index equals the current one and no
  // token is held yet, so nothing is cleared.
  ComboBoxProviderChange(0);

  // The creation handler: scaling to the run's display scale, nothing else.
  try {
    ScaleForm(this, DisplayScale);
    ScaleForm(CustomProviderDialog, DisplayScale); // a window of its own: not reached by the first
    MakeRoomForTexts(this);
    // The token rows stand where the password row is: room for theirs too.
    ComboBoxSignIn->setCurrentIndex(smOAuth2);
    ShowSignInState();
    MakeRoomForTexts(this);
    // Back to the password method; FormShow later sets the record's own method.
    ComboBoxSignIn->setCurrentIndex(smPassword);
    ShowSignInState();
  } catch (const TError &error) {
    // A scaling failure is reported, and the dialog stays usable at design size.
    ShowErrorReport(error.Message());
  }
}

// cleanText drops any prefix or suffix; empty or non-numeric text fails toInt and gives 0.
int TFormAccountSettingsBase::PortValue() const {
  bool ok = false;
  const int port = SpinEditPort->cleanText().toInt(&ok);
  return ok ? port : 0;
}

void TFormAccountSettingsBase::FillDataFromForm(TAccountItemData &record) const {
  record.ItemName = EditName->text();
  record.HostName = EditHost->text();
  record.Port = PortValue();
  record.LoginName = EditLoginName->text();
  record.Password = EditPassword->text();
  // A list showing no entry (a stored value it does not offer) leaves the field as it is.
  if (ComboBoxSecurity->currentIndex() >= 0)
    record.Security = static_cast<TAccountSecurity>(ComboBoxSecurity->currentIndex());
  if (ComboBoxSSLMethod->currentIndex() >= 0)
    record.SSLMethod = static_cast<TIdSSLVersion>(ComboBoxSSLMethod->currentIndex());
  FillServerType(record);
  record.SignInMethod = SignInMethod();
  // A password account that never had a provider keeps an empty one; one that had a provider takes
  // the one shown now.
  if (record.SignInMethod == smOAuth2 || !record.OAuth.Provider.isEmpty())
    record.OAuth.Provider = SignInProvider();
  // A built-in profile keeps what the file held for it; the custom profile
  // is what the fields say.
  if (record.OAuth.Provider == QLatin1String("custom")) {
    record.OAuth.AuthorizationEndpoint = EditAuthEndpoint->text().trimmed();
    record.OAuth.TokenEndpoint = EditTokenEndpoint->text().trimmed();
    record.OAuth.DeviceEndpoint = EditDeviceEndpoint->text().trimmed();
    record.OAuth.ClientId = EditClientId->text().trimmed();
    record.OAuth.Scope = EditScope->text().simplified();
  }
  // Written for every method; it is empty once a provider change cleared the sign-in.
  record.OAuth.RefreshToken = FRefreshToken;
}

TSignInMethod TFormAccountSettingsBase::SignInMethod() const {
  // Any other index, also -1 when nothing is chosen, counts as password.
  return ComboBoxSignIn->currentIndex() == smOAuth2 ? smOAuth2 : smPassword;
}

QString TFormAccountSettingsBase::SignInProvider() const {
  return ComboBoxProvider->currentData().toString();
}

void TFormAccountSettingsBase::SetSignIn(TSignInMethod method, const QString &provider) {
  ComboBoxSignIn->setCurrentIndex(method);
  const int index = ComboBoxProvider->findData(provider);
  // The provider handler runs only on a real change, so choosing the shown provider keeps its
  // sign-in; an unknown provider leaves the list as it is.
  if (index >= 0 && index != ComboBoxProvider->currentIndex())
    ComboBoxProviderChange(index);
  ShowSignInState();
}

void TFormAccountSettingsBase::ComboBoxSignInChange(int) {
  ShowSignInState();
}

void TFormAccountSettingsBase::ComboBoxProviderChange(int index) {
  // A sign-in belongs to the provider it was made with.
  if (index != ComboBoxProvider->currentIndex() || !FRefreshToken.isEmpty()) {
    FRefreshToken.clear();
    FSignedInAs.clear();
  }
  ComboBoxProvider->setCurrentIndex(index);
  const TOAuthProfile profile = BuiltInOAuthProfile(SignInProvider());
  // A built-in profile overwrites the endpoint fields; for the custom profile the fields keep what
  // was typed.
  if (profile.Provider != QLatin1String("custom")) {
    EditAuthEndpoint->setText(profile.AuthorizationEndpoint);
    EditTokenEndpoint->setText(profile.TokenEndpoint);
    EditDeviceEndpoint->setText(profile.DeviceEndpoint);
    EditClientId->setText(profile.ClientId);
    EditScope->setText(profile.Scope);
  }
  ShowSignInState();
}

void TFormAccountSettingsBase::ButtonSignInClick() {
  // While it waits, the button ends the sign-in.
  if (FSignIn) {
    FSignIn->Cancel();
    return;
  }
  if (FDeviceSignIn)
    return; // one sign-in at a time
  // Made once, only when no opener was given, and kept for later sign-ins.
  if (!SignInOpener && !FDesktopOpener)
    FDesktopOpener = std::make_unique<TDesktopUrlOpener>();
  const QString login = EditLoginName->text().trimmed();
  // The login is passed on only when it contains an '@'; otherwise an empty string is passed.
  FSignIn = std::make_unique<TBrowserSignIn>(ShownProfile(),
                                             login.contains(QLatin1Char('@')) ? login : QString(),
                                             SignInOpener ? *SignInOpener : *FDesktopOpener);
  connect(FSignIn.get(), &TBrowserSignIn::Finished, this, &TFormAccountSettingsBase::SignInEnded);
  FSignInError.clear();
  ButtonSignIn->setText(tr("Cancel"));
  LabelSignedIn->setText(tr("Waiting for the sign-in in the browser..."));
  // FSignIn is already set, so ShowSignInState sees a sign-in waiting and leaves the waiting text
  // in place.
  ShowSignInState();
  FSignIn->Start();
}

// A default record filled from the form, so the custom profile comes from the typed fields.
TOAuthProfile TFormAccountSettingsBase::ShownProfile() const {
  TAccountItemData temporary;
  FillDataFromForm(temporary);
  return OAuthProfileFor(temporary.OAuth);
}

// Unlike the browser button, this one does not cancel; closing the code box ends the sign-in.
void TFormAccountSettingsBase::ButtonDeviceSignInClick() {
  if (FSignIn || FDeviceSignIn)
    return; // one sign-in at a time
  FDeviceSignIn = std::make_unique<TDeviceSignIn>(ShownProfile());
  connect(FDeviceSignIn.get(), &TDeviceSignIn::CodeReady, this,
          [this](const QString &code, const QString &address, const QString &complete) {
            DeviceCodeBox->ShowCode(code, address, complete);
          });
  connect(FDeviceSignIn.get(), &TDeviceSignIn::Finished, this,
          &TFormAccountSettingsBase::SignInEnded);
  FSignInError.clear();
  LabelSignedIn->setText(tr("Waiting for the sign-in on the other device..."));
  ShowSignInState();
  // The box shows a waiting state until CodeReady brings the code.
  DeviceCodeBox->ShowWaiting();
  FDeviceSignIn->Start();
}

void TFormAccountSettingsBase::SignInEnded(const TSignInResult &result) {
  // Called from the sign-in's own signal: it goes once that returns.
  if (FSignIn)
    FSignIn.release()->deleteLater();
  if (FDeviceSignIn)
    FDeviceSignIn.release()->deleteLater();
  DeviceCodeBox->hide();
  ButtonSignIn->setText(tr("Sign &in"));
  if (result.Ok) {
    FRefreshToken = result.RefreshToken;
    FSignedInAs = result.Address;
    // The login name is the account's; an untouched field takes the address.
    if (!result.Address.isEmpty() && (EditLoginName->text().trimmed().isEmpty() ||
                                      EditLoginName->text() == tr("My account login name")))
      EditLoginName->setText(result.Address);
  } else {
    // Kept and shown until the next sign-in starts, which clears it.
    FSignInError = result.Error;
  }
  ShowSignInState();
}

void TFormAccountSettingsBase::ShowSignInState() {
  const bool oauth = SignInMethod() == smOAuth2;
  const bool custom = SignInProvider() == QLatin1String("custom");
  Label6->setVisible(!oauth);
  EditPassword->setVisible(!oauth);
  LabelProvider->setVisible(oauth);
  ProviderRow->setVisible(oauth);
  LabelSignedIn->setVisible(oauth);
  ButtonCustomProvider->setEnabled(custom);
  // The custom profile needs a typed client id; a built-in profile needs its own.
  const bool hasClient = !(custom ? EditClientId->text().trimmed().isEmpty()
                                  : !BuiltInOAuthProfile(SignInProvider()).HasClientId());
  // During a browser sign-in the button stays enabled as Cancel; during a device sign-in it is
  // disabled.
  ButtonSignIn->setEnabled(oauth && hasClient && !FDeviceSignIn);
  const bool device = !(custom ? EditDeviceEndpoint->text().trimmed().isEmpty()
                               : BuiltInOAuthProfile(SignInProvider()).DeviceEndpoint.isEmpty());
  // Without a client id neither sign-in can run.
  ButtonDeviceSignIn->setVisible(oauth && device && hasClient);
  ButtonDeviceSignIn->setEnabled(!FSignIn && !FDeviceSignIn);
  // The state takes the device button's room where the button is not shown.
  const int right = LabelSignedIn->geometry().right();
  // The label's right edge stays fixed at 407; with the device button hidden the label starts at
  // its x, 16, and is 392 wide, otherwise at the provider row's x, 168.
  const int left = ButtonDeviceSignIn->isHidden() ? ButtonDeviceSignIn->x() : ProviderRow->x();
  LabelSignedIn->setGeometry(left, LabelSignedIn->y(), right - left + 1, LabelSignedIn->height());
  if (!oauth)
    LabelSignedIn->clear();
  else if (!hasClient)
    LabelSignedIn->setText(tr("This program has no client id for this provider: "
                              "set one in the settings file."));
  else if (SigningIn())
    return; // the waiting text stays
  else if (FRefreshToken.isEmpty())
    LabelSignedIn->setText(FSignInError.isEmpty() ? tr("Not signed in.") : FSignInError);
  else if (FSignedInAs.isEmpty())
    LabelSignedIn->setText(tr("Signed in."));
  else
    LabelSignedIn->setText(tr("Signed in as %1.").arg(FSignedInAs));
}

void TFormAccountSettingsBase::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Only the first showing fills the controls, so showing again keeps the user's edits.
  if (AlreadyFilled)
    return;
  AlreadyFilled = true;
  FormShow();
  if (SignInOnShow && SignInMethod() == smOAuth2)
    QTimer::singleShot(0, this, [this] {
      if (!SigningIn())
        ButtonSignInClick();
    });
}

void TFormAccountSettingsBase::FormShow() {
  // Without a record the controls keep their defaults.
  if (!AccountItemData)
    return;
  const TAccountItemData &data = *AccountItemData;
  // Empty texts and a zero port keep what the control already holds, such as the hint text or the
  // initial port.
  if (!data.ItemName.isEmpty())
    EditName->setText(data.ItemName);
  if (!data.HostName.isEmpty())
    EditHost->setText(data.HostName);
  if (data.Port != 0)
    SpinEditPort->setValue(data.Port);
  if (!data.LoginName.isEmpty())
    EditLoginName->setText(data.LoginName);
  if (!data.Password.isEmpty())
    EditPassword->setText(data.Password);
  // A stored value outside the list shows no entry.
  ComboBoxSecurity->setCurrentIndex(data.Security < ComboBoxSecurity->count() ? data.Security : -1);
  ComboBoxSSLMethod->setCurrentIndex(data.SSLMethod < ComboBoxSSLMethod->count() ? data.SSLMethod
                                                                                 : -1);
  // Set without the activated signal; ShowSignInState at the end brings the sign-in rows in line.
  ComboBoxSignIn->setCurrentIndex(data.SignInMethod);
  const int provider = ComboBoxProvider->findData(data.OAuth.Provider);
  // An unknown or empty provider falls back to the first entry.
  ComboBoxProviderChange(provider >= 0 ? provider : 0);
  if (SignInProvider() == QLatin1String("custom")) {
    EditAuthEndpoint->setText(data.OAuth.AuthorizationEndpoint);
    EditTokenEndpoint->setText(data.OAuth.TokenEndpoint);
    EditDeviceEndpoint->setText(data.OAuth.DeviceEndpoint);
    EditClientId->setText(data.OAuth.ClientId);
    EditScope->setText(data.OAuth.Scope);
  }
  // Set after the provider change, which may have cleared the token. The stored login name stands
  // for the signed-in address when a token exists.
  FRefreshToken = data.OAuth.RefreshToken;
  FSignedInAs = data.OAuth.RefreshToken.isEmpty() ? QString() : data.LoginName;
  ShowSignInState();
}

void TFormAccountSettingsBase::Button1Click() {
  // Without a record Save only closes the dialog.
  if (AccountItemData)
    FillDataFromForm(*AccountItemData);
  accept();
}

void TFormAccountSettingsBase::ComboBoxSecurityChange(int index) {
  // Only the None entry disables the method list; no entry (-1) leaves it enabled.
  const bool secured = index != asNone;
  Label9->setEnabled(secured);
  ComboBoxSSLMethod->setEnabled(secured);
}

void TFormAccountSettingsBase::Button3Click() {
  if (FTester.Running())
    return; // one test at a time
  // A temporary record: a test never changes the record being edited.
  TAccountItemData temporary;
  FillDataFromForm(temporary);
  // ConnectionTest is built here on the dialog's thread; only the test it returns runs on the
  // worker.
  FTester.Start(MailSettings, temporary, ConnectionTest());
  Button3->setEnabled(false);
  Label10->setText(tr("Testing the connection..."));
}

void TFormAccountSettingsBase::TestEnded(bool connected, const QString &failure,
                                         std::exception_ptr error) {
  Button3->setEnabled(true);
  Label10->setText(tr("Test the specified connection settings."));
  // An error leaves for the general error report, as from the handler.
  if (error)
    std::rethrow_exception(error);
  if (connected)
    Prompts().MessageDlg(tr("Connection successful."), mtInformation, mbOK);
  else
    Prompts().MessageDlg(tr("Connecting to server failed.") +
                             (failure.isEmpty() ? QString() : QStringLiteral("\n\n") + failure),
                         mtWarning, mbCancel);
}

void TFormAccountSettingsBase::AbandonTest() {
  if (!FTester.Running())
    return;
  // The worker's connection closes at once and is joined; its result is dropped.
  FTester.Cancel();
  // No Ended result will come, so the controls are reset here.
  Button3->setEnabled(true);
  Label10->setText(tr("Test the specified connection settings."));
}

void TFormAccountSettingsBase::done(int result) {
  AbandonTest();
  FSignIn.reset(); // its server and request end with it
  FDeviceSignIn.reset();
  DeviceCodeBox->hide();
  // The finder exists only when adding an incoming account.
  if (FinderPanel)
    FinderPanel->Stop();
  QDialog::done(result);
}

TFormAccountSettingsBase::~TFormAccountSettingsBase() {
  // The same cleanup for a dialog destroyed without going through done.
  AbandonTest();
  FSignIn.reset();
  FDeviceSignIn.reset();
}
