#pragma once

#include <QPoint>

// What the window system lets the program do. Wayland gives a client no
// say over, and no knowledge of, where its windows are: the compositor
// places them. It also scales them itself, output by output (fractional
// scales included), so there the toolkit's scaling is left on and the
// program's own stays at 96 DPI.

// Before the application object exists: whether it will talk Wayland
// (QT_QPA_PLATFORM naming it, or unset in a Wayland session).
bool WaylandExpected();
// After: whether windows can be moved to, and read at, absolute positions.
bool CanPlaceWindows();
// Moves a top-level window where the window system lets the program choose.
class QWidget;
void PlaceTopLevel(QWidget *window, const QPoint &topLeft);
