#pragma once

#include <QDBusArgument>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVariantMap>

// The structures the status-notifier item and the menu exporter send over
// D-Bus, with their marshalling.

// One picture: width, height, ARGB32 pixels in network byte order.
struct TDBusImage {
  int Width = 0;
  int Height = 0;
  QByteArray Pixels;
};
using TDBusImageList = QList<TDBusImage>;

// (icon name, pictures, title, description)
struct TDBusToolTip {
  QString IconName;
  TDBusImageList Images;
  QString Title;
  QString Description;
};

// A menu entry with its children, as GetLayout returns it.
struct TDBusMenuLayout {
  int Id = 0;
  QVariantMap Properties;
  QList<TDBusMenuLayout> Children;
};

// (id, properties), as GetGroupProperties returns them.
struct TDBusMenuItem {
  int Id = 0;
  QVariantMap Properties;
};
using TDBusMenuItemList = QList<TDBusMenuItem>;

// (id, property names), as ItemsPropertiesUpdated lists removed properties.
struct TDBusMenuItemKeys {
  int Id = 0;
  QStringList Names;
};
using TDBusMenuItemKeysList = QList<TDBusMenuItemKeys>;

// (id, event name, data, timestamp), as EventGroup receives them.
struct TDBusMenuEvent {
  int Id = 0;
  QString Name;
  QDBusVariant Data;
  uint Timestamp = 0;
};
using TDBusMenuEventList = QList<TDBusMenuEvent>;

Q_DECLARE_METATYPE(TDBusImage)
Q_DECLARE_METATYPE(TDBusToolTip)
Q_DECLARE_METATYPE(TDBusMenuLayout)
Q_DECLARE_METATYPE(TDBusMenuItem)
Q_DECLARE_METATYPE(TDBusMenuItemKeys)
Q_DECLARE_METATYPE(TDBusMenuEvent)

QDBusArgument &operator<<(QDBusArgument &arg, const TDBusImage &image);
const QDBusArgument &operator>>(const QDBusArgument &arg, TDBusImage &image);
QDBusArgument &operator<<(QDBusArgument &arg, const TDBusToolTip &tip);
const QDBusArgument &operator>>(const QDBusArgument &arg, TDBusToolTip &tip);
QDBusArgument &operator<<(QDBusArgument &arg, const TDBusMenuLayout &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, TDBusMenuLayout &item);
QDBusArgument &operator<<(QDBusArgument &arg, const TDBusMenuItem &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, TDBusMenuItem &item);
QDBusArgument &operator<<(QDBusArgument &arg, const TDBusMenuItemKeys &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, TDBusMenuItemKeys &item);
QDBusArgument &operator<<(QDBusArgument &arg, const TDBusMenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &arg, TDBusMenuEvent &event);

// Registers the types above with Qt's D-Bus type system; idempotent.
void RegisterDBusTrayTypes();

// The sizes the tray pictures are sent at: the common panel sizes from 16 to
// 64 pixels and their doubles for scaled outputs; hosts take the closest.
const QList<int> &TrayPictureSizes();

// The icon at each of TrayPictureSizes(): the icon's own picture where it has
// one of that size, else its next larger picture brought down with our
// Lanczos resampler (never an enlargement, which blurs). Empty for a null icon.
TDBusImageList TrayPictures(const QIcon &icon);
