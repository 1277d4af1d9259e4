/*
 * Publishes the tray icon as a status-notifier item on D-Bus. The object is exported at
 * /StatusNotifierItem, a per-process bus name is held while shown, and the watcher is asked to
 * register that name. Visibility follows two flags: FRegistered from the watcher's answer, and
 * FHostRegistered from its host property and signals. SetRegistered alone changes them and emits
 * VisibleChanged when Visible() flips. Setters store a value and signal only on a real change, and
 * host clicks come back as Activated with the tray's event codes.
 */
#include "platform/linux/StatusNotifierItem.h"

#include "alerts/TrayIcon.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

const QString TStatusNotifierItem::WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

namespace {

const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString ItemPath = QStringLiteral("/StatusNotifierItem");
const QString MenuPath = QStringLiteral("/MenuBar");
constexpr int CallTimeoutMs = 5000;

} // namespace

TStatusNotifierItem::TStatusNotifierItem(QDBusConnection bus, QObject *parent)
    : QObject(parent), FBus(std::move(bus)),
      FServiceName(QStringLiteral("org.kde.StatusNotifierItem-%1-1")
                       .arg(QCoreApplication::applicationPid())),
      FMenuExporter(FBus, MenuPath, this) {
  // Runs before the early return, so the types exist even when the bus is down.
  RegisterDBusTrayTypes();
  if (!FBus.isConnected())
    return;
  FBus.registerObject(ItemPath, this,
                      QDBusConnection::ExportScriptableContents |
                          QDBusConnection::ExportAllProperties);
  // From here on a watcher that starts or restarts triggers Register again.
  FWatcherWatch.setConnection(FBus);
  FWatcherWatch.addWatchedService(WatcherService);
  FWatcherWatch.setWatchMode(QDBusServiceWatcher::WatchForRegistration |
                             QDBusServiceWatcher::WatchForUnregistration);
  connect(&FWatcherWatch, &QDBusServiceWatcher::serviceRegistered, this, [this] { Register(); });
  connect(&FWatcherWatch, &QDBusServiceWatcher::serviceUnregistered, this,
          &TStatusNotifierItem::WatcherGone);
  // A watcher that stays while its panel restarts reports the host coming
  // and going.
  FBus.connect(WatcherService, WatcherPath, WatcherService,
               QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(HostRegistered()));
  FBus.connect(WatcherService, WatcherPath, WatcherService,
               QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(HostUnregistered()));
}

// Dropping the name makes the watcher forget the item; the object is unexported before it is
// destroyed.
TStatusNotifierItem::~TStatusNotifierItem() {
  if (FBus.isConnected()) {
    FBus.unregisterService(FServiceName);
    FBus.unregisterObject(ItemPath);
  }
}

bool TStatusNotifierItem::WatcherPresent() const {
  return FBus.isConnected() && FBus.interface() &&
         FBus.interface()->isServiceRegistered(WatcherService).value();
}

void TStatusNotifierItem::SetShown(bool shown) {
  // Repeating the same value does nothing, and without a bus FShown stays false.
  if (shown == FShown || !FBus.isConnected())
    return;
  FShown = shown;
  if (shown) {
    FBus.registerService(FServiceName);
    if (WatcherPresent())
      Register();
  } else {
    // The watcher drops an item whose name is gone.
    FBus.unregisterService(FServiceName);
    // Only the registration falls; the host flag is kept for a later registration.
    SetRegistered(false, FHostRegistered);
  }
}

void TStatusNotifierItem::Register() {
  // Runs on every watcher appearance, so a hidden item stays off the watcher.
  if (!FShown)
    return;
  QDBusMessage call = QDBusMessage::createMethodCall(WatcherService, WatcherPath, WatcherService,
                                                     QStringLiteral("RegisterStatusNotifierItem"));
  call << FServiceName;
  auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, CallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
    w->deleteLater();
    // deleteLater only queues the deletion, so the reply can still be read from w.
    const QDBusPendingReply<> reply = *w;
    if (reply.isError()) {
      // A watcher that refuses us: the next one that appears is asked again.
      qWarning("vandrel: the tray's watcher refused the icon: %s",
               qPrintable(reply.error().message()));
      SetRegistered(false, FHostRegistered);
      return;
    }
    // SetShown(false) may have run while the call was pending; then the host is not asked.
    if (FShown)
      ReadHostRegistered();
  });
}

void TStatusNotifierItem::ReadHostRegistered() {
  QDBusMessage get = QDBusMessage::createMethodCall(
      WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
  auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(get, CallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *w;
    // A watcher without the property is taken to have a host: the item is
    // registered, and nothing else would ever tell.
    const bool host = reply.isError() || reply.value().variant().toBool();
    // Passes FShown rather than true, so an item hidden meanwhile is not marked registered.
    SetRegistered(FShown, host);
  });
}

void TStatusNotifierItem::HostRegistered() {
  // A host's arrival makes visible only an item the watcher has accepted.
  if (FRegistered)
    SetRegistered(true, true);
}

void TStatusNotifierItem::HostUnregistered() {
  if (FRegistered)
    ReadHostRegistered(); // another host may still be there
}

void TStatusNotifierItem::WatcherGone() {
  // Both flags fall; the next watcher starts over through Register.
  SetRegistered(false, false);
}

void TStatusNotifierItem::SetRegistered(bool registered, bool hostRegistered) {
  const bool was = Visible();
  FRegistered = registered;
  FHostRegistered = hostRegistered;
  if (Visible() != was)
    emit VisibleChanged(Visible());
}

QString TStatusNotifierItem::Status() const {
  return FNeedsAttention ? QStringLiteral("NeedsAttention") : QStringLiteral("Active");
}

TDBusToolTip TStatusNotifierItem::ToolTip() const {
  TDBusToolTip tip;
  tip.Title = FTip;
  return tip;
}

// Keyed by QIcon::cacheKey and holding at most four entries: a fifth distinct icon drops the
// oldest.
TDBusImageList TStatusNotifierItem::PicturesOf(const QIcon &icon) {
  for (const auto &[key, pictures] : FPictureCache)
    if (key == icon.cacheKey())
      return pictures;
  const TDBusImageList pictures = TrayPictures(icon);
  // The blink alternates two pictures; a few more make room for a change.
  if (FPictureCache.size() >= 4)
    FPictureCache.removeFirst();
  FPictureCache.append({icon.cacheKey(), pictures});
  return pictures;
}

void TStatusNotifierItem::SetTitle(const QString &title) {
  if (title == FTitle)
    return;
  FTitle = title;
  emit NewTitle();
}

void TStatusNotifierItem::SetIcon(const QIcon &icon) {
  // An empty picture list is not trusted as cached, so the same icon is converted again until it
  // yields pictures.
  if (icon.cacheKey() == FIconKey && !FIconPixmap.isEmpty())
    return;
  FIconKey = icon.cacheKey();
  FIconPixmap = PicturesOf(icon);
  emit NewIcon();
}

void TStatusNotifierItem::SetAttentionIcon(const QIcon &icon) {
  if (icon.cacheKey() == FAttentionKey && !FAttentionPixmap.isEmpty())
    return;
  FAttentionKey = icon.cacheKey();
  FAttentionPixmap = PicturesOf(icon);
  emit NewAttentionIcon();
}

void TStatusNotifierItem::SetToolTipText(const QString &text) {
  if (text == FTip)
    return;
  FTip = text;
  emit NewToolTip();
}

void TStatusNotifierItem::SetNeedsAttention(bool on) {
  if (on == FNeedsAttention)
    return;
  FNeedsAttention = on;
  // The new status text, NeedsAttention or Active, goes out with the signal.
  emit NewStatus(Status());
}

void TStatusNotifierItem::Activate(int, int) {
  // The host's coordinates are not used; each host call maps to one tray event code.
  emit Activated(teLeftButtonDown);
}

void TStatusNotifierItem::SecondaryActivate(int, int) {
  // Hosts report no double click: the middle click stands in for it.
  emit Activated(teLeftDoubleClick);
}

void TStatusNotifierItem::ContextMenu(int, int) {
  emit Activated(teRightButtonDown);
}

void TStatusNotifierItem::Scroll(int, const QString &) {
  // Scrolling over the icon means nothing to the program.
}
