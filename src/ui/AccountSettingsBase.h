#pragma once

#include "mail/auth/OAuthProfile.h"
#include "mail/monitor/CheckContext.h"
#include "storage/AccountItems.h"
#include "ui/ConnectionTestRunner.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TAccountFinderPanel;
class TBrowserSignIn;
class TDeviceCodeBox;
class TDeviceSignIn;
class TShellOpener;
struct TSignInResult;

// What the incoming-account and the outgoing-account dialogs share: the
// controls, copying a record in and out, and the connection test around the
// engine's test routine. The dialog never writes files; its opener stores the
// record after OK.
class TFormAccountSettingsBase : public QDialog {
  Q_OBJECT

public:
  // Not owned; set by the opener before the dialog is shown.
  TAccountItemData *AccountItemData = nullptr;
  // Set on the first showing, so the record is copied in only once.
  bool AlreadyFilled = false;
  // How the connection test talks to the server (time limits, trust).
  TMailSettings MailSettings;
  // Opens the provider's sign-in page; not owned. Unset: the desktop's
  // opener through Qt.
  TShellOpener *SignInOpener = nullptr;
  // Starts the sign-in once the dialog shows (an OAuth2 account whose
  // sign-in expired).
  bool SignInOnShow = false;

  QGroupBox *GroupBox1;
  QLabel *Label1;
  QLineEdit *EditName;
  QLabel *Label2;
  QLineEdit *EditHost;
  QLabel *LabelProtocol = nullptr;
  QComboBox *ComboBoxProtocol = nullptr; // incoming accounts only
  QLabel *Label4;
  QSpinBox *SpinEditPort;
  QLabel *LabelPortDefault;
  QLabel *Label5;
  QLineEdit *EditLoginName;
  QLabel *Label6;
  QLineEdit *EditPassword;
  QGroupBox *GroupBox2;
  QLabel *Label8;
  QComboBox *ComboBoxSecurity;
  QLabel *Label9;
  QComboBox *ComboBoxSSLMethod;
  // Sign-in: the method, the provider profile with its sign-in (in the
  // password's place), and the custom profile's endpoints in a box of
  // their own.
  QLabel *LabelSignIn;
  QComboBox *ComboBoxSignIn;
  QLabel *LabelProvider;
  QWidget *ProviderRow; // the provider, Sign in and Custom..., in the password's place
  QComboBox *ComboBoxProvider;
  QPushButton *ButtonSignIn;
  QPushButton *ButtonCustomProvider;
  QLabel *LabelSignedIn;
  // The sign-in with a code on another device, where the profile offers
  // one; the box shows the code while it waits.
  QPushButton *ButtonDeviceSignIn;
  TDeviceCodeBox *DeviceCodeBox;
  QDialog *CustomProviderDialog;
  QLabel *LabelAuthEndpoint;
  QLineEdit *EditAuthEndpoint;
  QLabel *LabelTokenEndpoint;
  QLineEdit *EditTokenEndpoint;
  QLabel *LabelDeviceEndpoint;
  QLineEdit *EditDeviceEndpoint;
  QLabel *LabelClientId;
  QLineEdit *EditClientId;
  QLabel *LabelScope;
  QLineEdit *EditScope;
  QPushButton *Button3;
  QCheckBox *CheckBoxImapIdle = nullptr; // incoming accounts only; IMAP only
  QLabel *Label10;
  QPushButton *Button1;
  QPushButton *Button2;
  // "Find settings" above the options; only when adding an incoming account.
  TAccountFinderPanel *FinderPanel = nullptr;

  // Copies the controls into record; touches no other field and checks nothing.
  void FillDataFromForm(TAccountItemData &record) const;

  // The port field's text as a number; anything that is not a whole number is 0.
  int PortValue() const;

  // Chooses the sign-in method and, for smOAuth2, the provider profile
  // ("google", "microsoft" or "custom"), as if the user had: for settings
  // found elsewhere. A provider other than the one shown forgets the
  // sign-in made for it.
  void SetSignIn(TSignInMethod method, const QString &provider = QString());
  TSignInMethod SignInMethod() const;
  QString SignInProvider() const;

public slots:
  void Button1Click();
  void Button3Click();
  void ComboBoxSecurityChange(int index);
  void ComboBoxSignInChange(int index);
  void ComboBoxProviderChange(int index);
  void ButtonSignInClick();
  void ButtonDeviceSignInClick();

protected:
  TFormAccountSettingsBase(QWidget *owner, bool withProtocol, int initialPort,
                           const QString &portDefault, bool withFinder = false);

  void showEvent(QShowEvent *event) override;
  virtual void FormShow();
  // Sets the record's server type from the form.
  virtual void FillServerType(TAccountItemData &record) const = 0;
  // The engine's connection test for the form's protocol, made on this
  // thread and run on a worker: it must not touch the form. A test that
  // answers false may say why in failure.
  using TConnectionTest = TConnectionTestRunner::TTest;
  virtual TConnectionTest ConnectionTest() const = 0;

  void done(int result) override; // abandons a test and a search under way

public:
  ~TFormAccountSettingsBase() override;
  // True while a connection test runs.
  bool Testing() const { return FTester.Running(); }
  // True while a sign-in (in the browser or with a code) waits.
  bool SigningIn() const { return FSignIn != nullptr || FDeviceSignIn != nullptr; }

private:
  // Enables what the method and the profile allow and says where the
  // sign-in stands.
  void ShowSignInState();
  // The refresh token of the sign-in shown (from the record or a new
  // sign-in), the address it was made for, and the mechanism kept as stored.
  QString FRefreshToken;
  QString FSignedInAs;
  QString FSignInError; // why the last sign-in failed, until the next
  void SignInEnded(const TSignInResult &result);
  std::unique_ptr<TBrowserSignIn> FSignIn;
  std::unique_ptr<TDeviceSignIn> FDeviceSignIn;
  // The profile the controls describe now (the custom one as typed).
  TOAuthProfile ShownProfile() const;
  std::unique_ptr<TShellOpener> FDesktopOpener;
  std::unique_ptr<QDialog> FCustomProviderDialog;
  void TestEnded(bool connected, const QString &failure, std::exception_ptr error);
  void AbandonTest();
  TConnectionTestRunner FTester;
};
