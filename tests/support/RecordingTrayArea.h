/*
 * A fake tray area. Each NotifyIcon call becomes a text in Calls, with icons shown by the names
 * the test put in IconNames; the menu, callback, cursor and availability are stored in or read
 * from public fields.
 */
#pragma once

#include "alerts/TrayIcon.h"

#include <QStringList>

// A tray area that records every call as text, icons by the names given to them.
class TRecordingTrayArea : public TTrayArea {
public:
  QStringList Calls;
  // Searched in order; the first pair whose key equals QIcon::cacheKey wins.
  QList<QPair<qint64, QString>> IconNames; // cacheKey -> name
  QPoint Cursor{40, 50};
  TCallback Callback;
  QMenu *Menu = nullptr;

  QString IconName(const QIcon &icon) const {
    if (icon.isNull())
      return QStringLiteral("none");
    for (const auto &[key, name] : IconNames)
      if (key == icon.cacheKey())
        return name;
    // "?" marks an icon the test did not name, and "none" a null icon.
    return QStringLiteral("?");
  }

  void NotifyIcon(TTrayAction action, const TTrayInfo &info) override {
    // The action is used directly as an index into this array.
    static const char *names[] = {"add", "modify", "delete"};
    // Only flags exactly equal to NIF_INFO count as a balloon, e.g. "balloon|New mail|3
    // messages|5000"; any other flags give "add|<icon>|<tip>" and the like.
    if (info.uFlags == NIF_INFO) {
      Calls << QStringLiteral("balloon|%1|%2|%3")
                   .arg(info.szInfoTitle, info.szInfo)
                   .arg(info.uTimeout);
      return;
    }
    Calls << QStringLiteral("%1|%2|%3")
                 .arg(QLatin1String(names[action]), IconName(info.hIcon), info.szTip);
  }
  QPoint CursorPos() const override { return Cursor; }
  void SetPopupMenu(QMenu *menu) override { Menu = menu; }
  void PopupMenuAt(const QPoint &point) override {
    Calls << QStringLiteral("popup@%1,%2").arg(point.x()).arg(point.y());
  }
  void SetCallback(TCallback callback) override { Callback = std::move(callback); }
  bool Available() const override { return TrayAvailable; }
  bool TrayAvailable = true;
};
