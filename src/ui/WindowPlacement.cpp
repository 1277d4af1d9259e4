/*
 * Fits a saved window rectangle onto the present screens. It picks the screen that shows the
 * caption strip and covers the largest part of the window, shrinks the window to that screen and
 * clamps it inside. If no screen shows the caption strip, the window is centred on the first
 * screen.
 */
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

// The part of the caption that must be on a screen for the user to grab it.
constexpr int CaptionHeight = 20;
constexpr int CaptionGrip = 100;

bool CaptionReachable(const QRect &frame, const QRect &screen) {
  const QRect caption(frame.left(), frame.top(), frame.width(),
                      std::min(CaptionHeight, frame.height()));
  const QRect shown = caption & screen;
  // The caption strip must be on the screen for its whole height and for at least 100 px of its
  // width, or its whole width if narrower.
  return shown.height() == caption.height() &&
         shown.width() >= std::min(CaptionGrip, frame.width());
}

} // namespace

TWindowPlace FitWindowRect(const QRect &frame, const QList<QRect> &screens) {
  if (screens.isEmpty())
    return {frame, frame};
  const QRect *target = nullptr;
  qint64 bestArea = -1;
  for (const QRect &screen : screens) {
    if (!CaptionReachable(frame, screen))
      continue;
    const QRect common = frame & screen;
    const qint64 area = qint64(common.width()) * common.height();
    if (area > bestArea) {
      bestArea = area;
      target = &screen;
    }
  }
  const bool restore = target != nullptr;
  if (!restore)
    target = &screens.first();
  // Bounding the size keeps each clamp's upper limit at or above its lower one. Example: a
  // 1920×1080 frame at (100,50) on a 1280×1024 screen at (0,0) is reachable, since 1180 px of
  // caption show. It shrinks to 1280×1024, and x clamps to (0, 1279 − 1280 + 1 = 0), giving 0; y
  // likewise gives 0.
  const QSize size = frame.size().boundedTo(target->size());
  QPoint topLeft;
  if (restore) {
    topLeft.setX(std::clamp(frame.left(), target->left(), target->right() - size.width() + 1));
    topLeft.setY(std::clamp(frame.top(), target->top(), target->bottom() - size.height() + 1));
  } else {
    topLeft = target->topLeft() +
              QPoint((target->width() - size.width()) / 2, (target->height() - size.height()) / 2);
  }
  return {QRect(topLeft, size), *target};
}

QList<QRect> AvailableScreenAreas() {
  QList<QRect> areas;
  if (const QScreen *primary = QGuiApplication::primaryScreen())
    areas << primary->availableGeometry();
  for (const QScreen *screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen())
      areas << screen->availableGeometry();
  return areas;
}
