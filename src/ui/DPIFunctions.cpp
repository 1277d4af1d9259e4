/*
 * Picks the run's one display scale, from the settings file or from the screens, and scales design
 * values by it with rounded integer arithmetic. It also switches off the toolkit's own high-DPI
 * scaling before startup and later puts that environment variable back as it was found.
 * DeclareDpiAware saves the earlier value once; RestoreStartEnvironment restores or unsets it and
 * clears the saved state.
 */
#include "ui/DPIFunctions.h"

#include "core/IniFile.h"
#include "core/ProgramSettings.h"
#include "ui/WindowSystem.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <optional>

int DisplayScale = 96;

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0)
    return -1;
  const qint64 product = static_cast<qint64>(number) * numerator;
  const qint64 half = std::llabs(static_cast<qint64>(denominator)) / 2;
  // Round the magnitude, then give the sign back: halves go away from zero.
  const bool negative = (product < 0) != (denominator < 0);
  // MulDiv(15, 120, 96): the product is 1800 and half is 48, so (1800 + 48) / 96 gives 19; with
  // number -15 the magnitude is the same and the result is -19.
  const qint64 magnitude =
      (std::llabs(product) + half) / std::llabs(static_cast<qint64>(denominator));
  return static_cast<int>(negative ? -magnitude : magnitude);
}

TMonitorDpi GetMonitorDpi(const QScreen *monitor) {
  TMonitorDpi dpi;
  if (!monitor)
    return dpi;
  dpi.X = static_cast<int>(std::lround(monitor->logicalDotsPerInchX()));
  dpi.Y = static_cast<int>(std::lround(monitor->logicalDotsPerInchY()));
  return dpi;
}

int ChooseDisplayScale(int scalingSetting) {
  if (scalingSetting >= MinimumScalingSetting && scalingSetting <= MaximumScalingSetting)
    return scalingSetting;
  // There the toolkit scales the windows to each output's scale.
  if (!CanPlaceWindows())
    return 96;
  const QList<QScreen *> screens = QGuiApplication::screens();
  const TMonitorDpi dpi = GetMonitorDpi(screens.isEmpty() ? nullptr : screens.first());
  // X is 0 when there is no screen; otherwise the smaller axis wins, so 120 by 144 gives 120.
  if (dpi.X != 0)
    return std::min(dpi.X, dpi.Y);
  const QScreen *primary = QGuiApplication::primaryScreen();
  const int logical = primary ? static_cast<int>(std::lround(primary->logicalDotsPerInch())) : 0;
  return logical > 0 ? logical : 96;
}

int InitDisplayScale(const QString &settingsFileName) {
  const int setting = ReadDisplayScaling(TIniFile(settingsFileName));
  DisplayScale = ChooseDisplayScale(setting);
  return DisplayScale;
}

namespace {

const char HighDpiVariable[] = "QT_ENABLE_HIGHDPI_SCALING";
// The value before DeclareDpiAware; nullopt: it was not set.
std::optional<QByteArray> g_SavedHighDpi;
bool g_HighDpiSaved = false;

} // namespace

void DeclareDpiAware() {
  // The compositor scales per output; the toolkit follows it there.
  if (WaylandExpected())
    return;
  // Only the first call saves, so a second call does not record the program's own "0" as the
  // user's value.
  if (!g_HighDpiSaved) {
    g_HighDpiSaved = true;
    if (qEnvironmentVariableIsSet(HighDpiVariable))
      g_SavedHighDpi = qgetenv(HighDpiVariable);
  }
  qputenv(HighDpiVariable, "0");
}

void RestoreStartEnvironment() {
  if (!g_HighDpiSaved)
    return;
  if (g_SavedHighDpi)
    qputenv(HighDpiVariable, *g_SavedHighDpi);
  else
    qunsetenv(HighDpiVariable);
  g_HighDpiSaved = false;
  g_SavedHighDpi.reset();
}
