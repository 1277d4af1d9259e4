#pragma once

#include "mail/discover/SettingsFinder.h"

#include <QGroupBox>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

// The top of "Add new e-mail account": an address, "Find settings", and what
// was found and where from. The search runs on this thread's event loop and
// never blocks it; the button stops it, and so does its time limit.
class TAccountFinderPanel : public QGroupBox {
  Q_OBJECT

public:
  explicit TAccountFinderPanel(QWidget *parent);
  ~TAccountFinderPanel() override;

  // Design height at 96 DPI.
  static constexpr int DesignHeight = 112;

  // For the next search; the name server comes from VANDREL_NAMESERVER.
  TFinderOptions Options = TFinderOptions::FromEnvironment();

  QLabel *LabelAddress;
  QLineEdit *EditAddress;
  QPushButton *ButtonFindSettings;
  QLabel *LabelFound;

  bool Searching() const { return FFinder && FFinder->Running(); }
  // Ends a search under way without a result.
  void Stop();

public slots:
  void ButtonFindSettingsClick();

signals:
  // A search ended with servers; the dialog fills its fields from them.
  void Found(const TDiscoveredSettings &settings);

private:
  void Ended(const TDiscoveredSettings &settings);
  std::unique_ptr<TSettingsFinder> FFinder;
};

// What the panel shows for a finished search.
QString FoundSettingsText(const TDiscoveredSettings &settings);
