#pragma once

#include "platform/linux/DBusMenuExporter.h"
#include "platform/linux/DBusTrayTypes.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QObject>

// The program's tray icon as a status-notifier item on the session bus
// (org.kde.StatusNotifierItem at /StatusNotifierItem, its menu at /MenuBar).
// While shown it holds its own bus name and registers it with the watcher
// whenever a watcher appears, so a panel that starts late, restarts or
// crashes shows the icon again. Clicks arrive as Activated with the tray
// area's event codes. Everything runs on the user-interface thread.
class TStatusNotifierItem : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ Category)
  Q_PROPERTY(QString Id READ Id)
  Q_PROPERTY(QString Title READ Title)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(int WindowId READ WindowId)
  Q_PROPERTY(QString IconThemePath READ IconThemePath)
  Q_PROPERTY(QString IconName READ IconName)
  Q_PROPERTY(TDBusImageList IconPixmap READ IconPixmap)
  Q_PROPERTY(QString OverlayIconName READ OverlayIconName)
  Q_PROPERTY(TDBusImageList OverlayIconPixmap READ OverlayIconPixmap)
  Q_PROPERTY(QString AttentionIconName READ AttentionIconName)
  Q_PROPERTY(TDBusImageList AttentionIconPixmap READ AttentionIconPixmap)
  Q_PROPERTY(QString AttentionMovieName READ AttentionMovieName)
  Q_PROPERTY(TDBusToolTip ToolTip READ ToolTip)
  Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ Menu)
public:
  static const QString WatcherService;

  explicit TStatusNotifierItem(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject *parent = nullptr);
  ~TStatusNotifierItem() override;

  // The item takes its bus name and registers; hidden, it gives the name up
  // (which removes it from the watcher).
  void SetShown(bool shown);
  void SetTitle(const QString &title);
  void SetIcon(const QIcon &icon);
  void SetAttentionIcon(const QIcon &icon);
  void SetToolTipText(const QString &text);
  void SetNeedsAttention(bool on);
  void SetMenu(QMenu *menu) { FMenuExporter.SetMenu(menu); }

  // The watcher took the item and reports a host that shows it.
  bool Visible() const { return FRegistered && FHostRegistered; }
  bool WatcherPresent() const;
  QString ServiceName() const { return FServiceName; }

  QString Category() const { return QStringLiteral("Communications"); }
  QString Id() const { return QStringLiteral("vandrel"); }
  QString Title() const { return FTitle; }
  QString Status() const;
  int WindowId() const { return 0; }
  QString IconThemePath() const { return {}; }
  QString IconName() const { return {}; }
  TDBusImageList IconPixmap() const { return FIconPixmap; }
  QString OverlayIconName() const { return {}; }
  TDBusImageList OverlayIconPixmap() const { return {}; }
  QString AttentionIconName() const { return {}; }
  TDBusImageList AttentionIconPixmap() const { return FAttentionPixmap; }
  QString AttentionMovieName() const { return {}; }
  TDBusToolTip ToolTip() const;
  bool ItemIsMenu() const { return false; }
  QDBusObjectPath Menu() const { return QDBusObjectPath(FMenuExporter.Path()); }

public slots:
  Q_SCRIPTABLE void Activate(int x, int y);
  Q_SCRIPTABLE void SecondaryActivate(int x, int y);
  Q_SCRIPTABLE void ContextMenu(int x, int y);
  Q_SCRIPTABLE void Scroll(int delta, const QString &orientation);

signals:
  Q_SCRIPTABLE void NewTitle();
  Q_SCRIPTABLE void NewIcon();
  Q_SCRIPTABLE void NewAttentionIcon();
  Q_SCRIPTABLE void NewOverlayIcon();
  Q_SCRIPTABLE void NewToolTip();
  Q_SCRIPTABLE void NewStatus(const QString &status);

  // Not on the bus: a click with its tray event code, and a change of Visible().
  void Activated(int code);
  void VisibleChanged(bool visible);

private slots:
  void HostRegistered();
  void HostUnregistered();

private:
  void Register();
  void WatcherGone();
  void ReadHostRegistered();
  void SetRegistered(bool registered, bool hostRegistered);

  QDBusConnection FBus;
  QString FServiceName;
  TDBusMenuExporter FMenuExporter;
  QDBusServiceWatcher FWatcherWatch;
  bool FShown = false;
  bool FRegistered = false;
  bool FHostRegistered = false;
  bool FNeedsAttention = false;
  QString FTitle;
  QString FTip;
  qint64 FIconKey = 0;
  qint64 FAttentionKey = 0;
  TDBusImageList FIconPixmap;
  TDBusImageList FAttentionPixmap;
  QList<QPair<qint64, TDBusImageList>> FPictureCache; // by QIcon::cacheKey
  TDBusImageList PicturesOf(const QIcon &icon);
};
