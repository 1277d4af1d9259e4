/*
 * Stores every picture in ARGB32 at the list's size and emits Changed after each change, so tool
 * bars can refresh from the list.
 */
#include "alerts/ImageList.h"

#include <QPixmap>

TImageList::TImageList(int width, int height, QObject *parent)
    : QObject(parent), FWidth(width), FHeight(height) {}

void TImageList::SetSize(int width, int height) {
  FWidth = width;
  FHeight = height;
  FImages.clear();
  emit Changed();
}

int TImageList::Add(const QImage &image) {
  QImage stored = image.convertToFormat(QImage::Format_ARGB32);
  // A null or unconvertible picture becomes a transparent one at the list's size, so it still
  // takes a position. Other sizes are smooth-scaled without keeping the aspect ratio.
  if (stored.isNull()) {
    stored = QImage(Size(), QImage::Format_ARGB32);
    stored.fill(Qt::transparent);
  } else if (stored.size() != Size())
    stored = stored.scaled(Size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  FImages.append(stored);
  emit Changed();
  return Count() - 1;
}

void TImageList::Clear() {
  FImages.clear();
  emit Changed();
}

QImage TImageList::Image(int index) const {
  return index >= 0 && index < Count() ? FImages.at(index) : QImage();
}

QIcon TImageList::Icon(int index) const {
  const QImage image = Image(index);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
