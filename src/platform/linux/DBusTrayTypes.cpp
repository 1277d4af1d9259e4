/*
 * Marshals the tray and menu structures to and from QDBusArgument and turns a QIcon into the raw
 * pictures sent for the tray. Each operator pair writes and reads the same fields in the same
 * order inside one structure, and that order fixes the D-Bus signature. The layout type nests its
 * children as variants. RegisterDBusTrayTypes must run before these types cross the bus.
 * TrayPictures walks TrayPictureSizes, picks a source picture for each size, resamples it when the
 * size differs and packs the pixels as big-endian ARGB32.
 */
#include "platform/linux/DBusTrayTypes.h"

#include "alerts/IconLoaderGR32FIHQ.h"

#include <QDBusMetaType>
#include <QtEndian>

// Signature (iiay): width, height, then the pixel bytes.
QDBusArgument &operator<<(QDBusArgument &arg, const TDBusImage &image) {
  arg.beginStructure();
  arg << image.Width << image.Height << image.Pixels;
  arg.endStructure();
  return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, TDBusImage &image) {
  arg.beginStructure();
  arg >> image.Width >> image.Height >> image.Pixels;
  arg.endStructure();
  return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const TDBusToolTip &tip) {
  arg.beginStructure();
  // Signature (sa(iiay)ss), the picture list going through the TDBusImage operator.
  arg << tip.IconName << tip.Images << tip.Title << tip.Description;
  arg.endStructure();
  return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, TDBusToolTip &tip) {
  arg.beginStructure();
  arg >> tip.IconName >> tip.Images >> tip.Title >> tip.Description;
  arg.endStructure();
  return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const TDBusMenuLayout &item) {
  arg.beginStructure();
  arg << item.Id << item.Properties;
  // The children go as variants ("av"), each holding a layout of its own.
  arg.beginArray(qMetaTypeId<QDBusVariant>());
  // Each child is marshalled by this same operator through its registered metatype, so deeper
  // children nest the same way; the full signature is (ia{sv}av).
  for (const TDBusMenuLayout &child : item.Children)
    arg << QDBusVariant(QVariant::fromValue(child));
  arg.endArray();
  arg.endStructure();
  return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, TDBusMenuLayout &item) {
  arg.beginStructure();
  arg >> item.Id >> item.Properties;
  // Cleared first so a reused item keeps no children from an earlier read.
  item.Children.clear();
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant variant;
    arg >> variant;
    // A received variant holds an undecoded QDBusArgument, so each child is read again with this
    // operator.
    const QDBusArgument inner = variant.variant().value<QDBusArgument>();
    TDBusMenuLayout child;
    inner >> child;
    item.Children << child;
  }
  arg.endArray();
  arg.endStructure();
  return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const TDBusMenuItem &item) {
  arg.beginStructure();
  arg << item.Id << item.Properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, TDBusMenuItem &item) {
  arg.beginStructure();
  arg >> item.Id >> item.Properties;
  arg.endStructure();
  return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const TDBusMenuItemKeys &item) {
  arg.beginStructure();
  arg << item.Id << item.Names;
  arg.endStructure();
  return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, TDBusMenuItemKeys &item) {
  arg.beginStructure();
  arg >> item.Id >> item.Names;
  arg.endStructure();
  return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const TDBusMenuEvent &event) {
  arg.beginStructure();
  // Signature (isvu), matching the order the fields are read back.
  arg << event.Id << event.Name << event.Data << event.Timestamp;
  arg.endStructure();
  return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, TDBusMenuEvent &event) {
  arg.beginStructure();
  arg >> event.Id >> event.Name >> event.Data >> event.Timestamp;
  arg.endStructure();
  return arg;
}

void RegisterDBusTrayTypes() {
  // A function-local static is initialized only once, even under concurrent first calls, so
  // repeated calls do no further work. Each list type is registered alongside its element.
  static const bool once = [] {
    qDBusRegisterMetaType<TDBusImage>();
    qDBusRegisterMetaType<TDBusImageList>();
    qDBusRegisterMetaType<TDBusToolTip>();
    qDBusRegisterMetaType<TDBusMenuLayout>();
    qDBusRegisterMetaType<TDBusMenuItem>();
    qDBusRegisterMetaType<TDBusMenuItemList>();
    qDBusRegisterMetaType<TDBusMenuItemKeys>();
    qDBusRegisterMetaType<TDBusMenuItemKeysList>();
    qDBusRegisterMetaType<TDBusMenuEvent>();
    qDBusRegisterMetaType<TDBusMenuEventList>();
    return true;
  }();
  (void)once;
}

const QList<int> &TrayPictureSizes() {
  // Ascending; each size yields at most one picture.
  static const QList<int> sizes{16, 20, 22, 24, 32, 40, 44, 48, 64, 96, 128};
  return sizes;
}

TDBusImageList TrayPictures(const QIcon &icon) {
  TDBusImageList images;
  if (icon.isNull())
    return images;
  // When the icon lists no sizes, it is asked directly for a pixmap of the target size.
  QList<QSize> available = icon.availableSizes();
  // Sorted by width, so the first candidate large enough is the smallest such one: with 16, 32 and
  // 256 available and a target of 24, 32 is chosen.
  std::sort(available.begin(), available.end(),
            [](const QSize &a, const QSize &b) { return a.width() < b.width(); });
  for (const int size : TrayPictureSizes()) {
    QImage picture;
    QSize from;
    for (const QSize &candidate : available)
      if (candidate.width() >= size && candidate.height() >= size) {
        from = candidate;
        break;
      }
    // When no picture reaches the size, the widest one is taken and ResampleBitmap scales it.
    if (!from.isValid() && !available.isEmpty())
      from = available.last();
    // Converting to ARGB32 lets each pixel be read as one quint32 of form 0xAARRGGBB, whatever the
    // icon's own format.
    const QImage source = icon.pixmap(from.isValid() ? from : QSize(size, size))
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32);
    if (source.size() == QSize(size, size))
      picture = source;
    else if (!ResampleBitmap(source, size, size, picture))
      continue;
    TDBusImage image;
    image.Width = picture.width();
    image.Height = picture.height();
    // Four bytes per pixel: 22×22 gives 1936 bytes, exactly what the quint32 writes below fill.
    image.Pixels.resize(qsizetype(picture.width()) * picture.height() * 4);
    auto *out = reinterpret_cast<quint32 *>(image.Pixels.data());
    for (int y = 0; y < picture.height(); ++y) {
      const auto *row = reinterpret_cast<const quint32 *>(picture.constScanLine(y));
      for (int x = 0; x < picture.width(); ++x)
        *out++ = qToBigEndian(row[x]); // 0xAARRGGBB as bytes A, R, G, B
    }
    images << image;
  }
  return images;
}
