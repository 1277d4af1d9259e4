/*
 * A group box where the user types an e-mail address and starts a TSettingsFinder search; while
 * Searching() holds, the same button cancels instead. The finder's Finished signal reaches Ended,
 * which resets the button, shows FoundSettingsText and emits Found only when an incoming server
 * was found. Stop and the destructor disconnect the finder from the panel first, so a Finished
 * arriving later no longer reaches it.
 */
#include "ui/AccountFinderPanel.h"

#include "ui/DialogFonts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString ServerText(const TDiscoveredServer &server) {
  // The port is a number and takes its own arg() between the string groups; the six placeholders
  // fill in order.
  return TAccountFinderPanel::tr("%1: %2 port %3, %4 (from %5: %6)")
      .arg(ProtocolText(server.Protocol), server.Host)
      .arg(server.Port)
      .arg(SecurityText(server.Security), SourceText(server.Source), server.SourceDetail);
}

} // namespace

QString FoundSettingsText(const TDiscoveredSettings &settings) {
  // A stopped search shows only this line, without any warnings.
  if (settings.Cancelled)
    return TAccountFinderPanel::tr("The search was stopped.");
  QStringList lines;
  for (const QString &warning : settings.Warnings)
    lines << TAccountFinderPanel::tr("Warning: %1").arg(warning);
  const auto &incoming = settings.Incoming();
  // With no incoming server the warnings still come first, followed by one line whose wording
  // depends on TimedOut.
  if (!incoming) {
    lines << (settings.TimedOut
                  ? TAccountFinderPanel::tr("No settings were found in time for %1. Type the "
                                            "server's settings below.")
                  : TAccountFinderPanel::tr("No settings were found for %1. Type the server's "
                                            "settings below."))
                 .arg(settings.Address);
    return lines.join(u'\n');
  }
  lines << ServerText(*incoming);
  if (settings.Smtp)
    lines << ServerText(*settings.Smtp);
  lines << (incoming->SignIn == smOAuth2
                ? TAccountFinderPanel::tr("This provider wants the browser sign-in (OAuth2). "
                                          "Check the settings, then save.")
                : TAccountFinderPanel::tr("Check the settings, type the password and save."));
  return lines.join(u'\n');
}

TAccountFinderPanel::TAccountFinderPanel(QWidget *parent)
    : QGroupBox(tr(" Find settings from the address: "), parent) {
  setObjectName(QStringLiteral("GroupBoxFindSettings"));
  LabelAddress = MakeLabel(this, tr("E-mail address:"), 16, 24);
  EditAddress = MakeEdit(this, QString(), 168, 21, 152);
  EditAddress->setObjectName(QStringLiteral("EditAddress"));
  EditAddress->setPlaceholderText(tr("name@example.com"));
  ButtonFindSettings = new QPushButton(tr("Find settings"), this);
  ButtonFindSettings->setObjectName(QStringLiteral("ButtonFindSettings"));
  ButtonFindSettings->setGeometry(326, 19, 82, 25);
  // Enter in the address field is handled by the returnPressed handler below, which only starts a
  // search and never cancels one.
  ButtonFindSettings->setAutoDefault(false);
  LabelFound = MakeLabel(this, tr("Finds the servers of most mail providers."), 16, 52);
  LabelFound->setObjectName(QStringLiteral("LabelFound"));
  LabelFound->setWordWrap(true);
  LabelFound->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The label fills the designed height below the address row.
  LabelFound->setGeometry(16, 52, 392, DesignHeight - 58);
  connect(ButtonFindSettings, &QPushButton::clicked, this,
          &TAccountFinderPanel::ButtonFindSettingsClick);
  connect(EditAddress, &QLineEdit::returnPressed, this, [this] {
    if (!Searching())
      ButtonFindSettingsClick();
  });
}

TAccountFinderPanel::~TAccountFinderPanel() {
  if (FFinder)
    FFinder->disconnect(this);
}

void TAccountFinderPanel::ButtonFindSettingsClick() {
  if (Searching()) {
    FFinder->Cancel(); // Ended tells the user
    return;
  }
  // Each new search replaces the previous finder, which unique_ptr destroys; the connection to
  // Ended is made before Start.
  FFinder = std::make_unique<TSettingsFinder>(Options);
  connect(FFinder.get(), &TSettingsFinder::Finished, this, &TAccountFinderPanel::Ended);
  // When Start refuses the address, only this message is shown, and the button keeps its "Find
  // settings" text.
  if (!FFinder->Start(EditAddress->text())) {
    LabelFound->setText(tr("\"%1\" is not an e-mail address.").arg(EditAddress->text().trimmed()));
    return;
  }
  ButtonFindSettings->setText(tr("Stop"));
  LabelFound->setText(tr("Looking for the settings of %1...").arg(EditAddress->text().trimmed()));
}

void TAccountFinderPanel::Stop() {
  if (!Searching())
    return;
  // Disconnecting first keeps Ended from running for the cancelled search, so the button is reset
  // here instead and the label keeps its text.
  FFinder->disconnect(this);
  FFinder->Cancel();
  ButtonFindSettings->setText(tr("Find settings"));
}

void TAccountFinderPanel::Ended(const TDiscoveredSettings &settings) {
  ButtonFindSettings->setText(tr("Find settings"));
  LabelFound->setText(FoundSettingsText(settings));
  // Found is emitted only with an incoming server; a stopped or empty result only updates the
  // label.
  if (settings.Incoming())
    emit Found(settings);
}
