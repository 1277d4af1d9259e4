#pragma once

class QScreen;
class QString;

// The one pixels-per-inch value of the run: 96 = unscaled, 120 = 125 %,
// 144 = 150 %, 192 = 200 %. Set once before any window exists, read after.
extern int DisplayScale;

// number * numerator / denominator with a 64-bit intermediate, rounded to
// the nearest integer with halves away from zero; -1 when denominator is 0.
int MulDiv(int number, int numerator, int denominator);

// A design value (96-DPI pixels) at dpi.
inline int Scaled(int value, int dpi) {
  return MulDiv(value, dpi, 96);
}
inline int Scaled(int value) {
  return Scaled(value, DisplayScale);
}

struct TMonitorDpi {
  int X = 0;
  int Y = 0;
};

// The monitor's effective horizontal and vertical DPI; both 0 when it cannot
// tell. On Linux this is the screen's logical DPI (Xft.dpi on X11).
TMonitorDpi GetMonitorDpi(const QScreen *monitor);

// Lowest and highest "Scaling" values taken as given; anything else non-zero
// counts as no setting, so a typo cannot make the windows unusable.
constexpr int MinimumScalingSetting = 24;
constexpr int MaximumScalingSetting = 960;

// The display scale for a "Scaling" setting: a sensible non-zero value as
// given; else the first monitor's DPI (the smaller of x and y), or the
// primary screen's logical DPI when the monitor cannot tell. Needs the
// application object.
int ChooseDisplayScale(int scalingSetting);
// Reads "Display"/"Scaling" from the program settings file and sets
// DisplayScale. Call after the application object exists, before any window.
int InitDisplayScale(const QString &settingsFileName);

// Turns off the toolkit's own high-DPI scaling; the program scales its
// windows itself (except on Wayland, where the toolkit follows each
// output's scale). Must run before the application object is created.
void DeclareDpiAware();
// Gives the environment back as the program found it, once the application
// object has read it: the mail program, commands and opened files start with
// the user's environment, not with the program's own switches.
void RestoreStartEnvironment();
