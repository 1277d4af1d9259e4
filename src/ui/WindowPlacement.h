#pragma once

#include <QList>
#include <QRect>

// Where a window goes on the present screens.
struct TWindowPlace {
  QRect Frame;  // the window with its frame
  QRect Screen; // the available area it lies in
};

// frame: the window's saved rectangle, frame included; screens: the available
// areas of the present screens, the primary first. A window whose caption
// cannot be reached on any screen (a screen gone, a resolution lowered) is
// centred on the primary screen; every window is cut to the available area
// of its screen and kept inside it.
TWindowPlace FitWindowRect(const QRect &frame, const QList<QRect> &screens);

// The available areas of the present screens, the primary first.
QList<QRect> AvailableScreenAreas();
