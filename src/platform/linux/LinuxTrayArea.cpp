#include "platform/linux/LinuxTrayArea.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMenu>
#include <QPointer>

namespace {

// How long a balloon of the tray's own stays. Never "until clicked": a
// status-notifier tray keeps the icon in its attention state that long.
constexpr int OwnBalloonMs = 10000;

} // namespace

TLinuxTrayArea::TLinuxTrayArea(QDBusConnection bus)
    : FItem(bus), FToolkitUsesDBus(StatusNotifierHost(bus)),
      FServiceWatcher(QStringLiteral("org.freedesktop.Notifications"), bus,
                      QDBusServiceWatcher::WatchForRegistration) {
  FItem.setParent(this);
  FIcon.setParent(this); // found by tests; a member, it leaves its parent first
  FItem.SetTitle(tr("Vandrel"));
  connect(&FIcon, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            FBalloonClickPending = false;
            const int code = EventCode(reason);
            if (code >= 0)
              Report(code);
          });
  connect(&FIcon, &QSystemTrayIcon::messageClicked, this, &TLinuxTrayArea::BalloonClicked);
  connect(&FItem, &TStatusNotifierItem::Activated, this, &TLinuxTrayArea::Report);
  connect(&FServiceWatcher, &QDBusServiceWatcher::serviceRegistered, this,
          &TLinuxTrayArea::SendWaitingBalloon);
  connect(&FItem, &TStatusNotifierItem::VisibleChanged, this, [this] {
    ChoosePath();
    emit AvailabilityChanged();
  });
}

void TLinuxTrayArea::BalloonClicked() {
  // The X11 tray reports any press on the icon while a balloon shows as a
  // click on the balloon, followed at once by the press itself; a click on
  // the balloon has no such follower.
  FBalloonClickPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (FBalloonClickPending) {
          FBalloonClickPending = false;
          Report(teBalloonUserClick);
        }
      },
      Qt::QueuedConnection);
}

bool TLinuxTrayArea::Available() const {
  if (FItem.Visible())
    return true;
  return !FToolkitUsesDBus && QSystemTrayIcon::isSystemTrayAvailable();
}

bool TLinuxTrayArea::StatusNotifierHost(QDBusConnection bus) {
  // The same question the toolkit asks before it chooses its D-Bus tray.
  if (!bus.isConnected() || !bus.interface())
    return false;
  const QString watcher = TStatusNotifierItem::WatcherService;
  if (!bus.interface()->isServiceRegistered(watcher))
    return false;
  // A plain property read: no introspection round trip, and no dynamic
  // interface object for the connection to keep.
  QDBusMessage get = QDBusMessage::createMethodCall(
      watcher, QStringLiteral("/StatusNotifierWatcher"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 3000);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

int TLinuxTrayArea::EventCode(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
  case QSystemTrayIcon::Trigger:
    return teLeftButtonDown;
  case QSystemTrayIcon::DoubleClick:
    return teLeftDoubleClick;
  case QSystemTrayIcon::MiddleClick:
    return teLeftDoubleClick;
  case QSystemTrayIcon::Context:
    return teRightButtonDown;
  default:
    return -1;
  }
}

void TLinuxTrayArea::Report(int code) {
  if (FCallback)
    FCallback(TrayCallbackMessage, code);
}

void TLinuxTrayArea::ChoosePath() {
  // The item stays on the bus while shown, ready for a watcher that comes;
  // the xembed icon fills in while none shows it. An xembed icon without a
  // tray docks by itself when one appears.
  FItem.SetShown(FShown);
  const bool xembed = FShown && !FItem.Visible() && !FToolkitUsesDBus;
  if (xembed != FIcon.isVisible())
    FIcon.setVisible(xembed);
}

void TLinuxTrayArea::NotifyIcon(TTrayAction action, const TTrayInfo &info) {
  switch (action) {
  case taAdd:
  case taModify:
    if (info.uFlags == NIF_INFO) {
      // Reached only where no notification service took the balloon. The
      // X11 tray draws the text as plain text, line breaks included.
      if (XembedShown()) {
        FIcon.showMessage(info.szInfoTitle, info.szInfo, QSystemTrayIcon::Information,
                          OwnBalloonMs);
        return;
      }
      // A status-notifier host has no balloons: a notification service
      // that starts later (at log-in they race the program as the panel
      // does) gets it. A newer balloon replaces a waiting one.
      if (FNotifier)
        FWaiting = TBalloon{info.szInfoTitle, info.szInfo};
      return;
    }
    FIcon.setIcon(info.hIcon);
    FIcon.setToolTip(info.szTip);
    FItem.SetIcon(info.hIcon);
    FItem.SetToolTipText(info.szTip);
    if (action == taAdd) {
      FShown = true;
      ChoosePath();
    }
    break;
  case taDelete:
    FWaiting.reset();
    FShown = false;
    ChoosePath();
    break;
  }
}

bool TLinuxTrayArea::XembedShown() const {
  return FIcon.isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TLinuxTrayArea::SendWaitingBalloon() {
  if (!FWaiting || !FNotifier)
    return;
  const TBalloon balloon = *FWaiting;
  FWaiting.reset();
  // Through the program's notifier, so that its click and its actions mean
  // what they mean on any notification of a check. A service that took the
  // name but refuses it leaves the balloon waiting for the next one, unless
  // a newer balloon came meanwhile.
  QPointer<TLinuxTrayArea> self(this);
  FNotifier->Notify(balloon.Title, balloon.Text, [self, balloon] {
    if (self && !self->FWaiting)
      self->FWaiting = balloon;
  });
}

void TLinuxTrayArea::SetAttention(bool on, const QIcon &attentionIcon) {
  // The mail a waiting balloon tells of has been seen to, or a new check
  // began that brings its own.
  if (!on)
    FWaiting.reset();
  if (on)
    FItem.SetAttentionIcon(attentionIcon);
  FItem.SetNeedsAttention(on);
}

QPoint TLinuxTrayArea::CursorPos() const {
  return QCursor::pos();
}

void TLinuxTrayArea::SetPopupMenu(QMenu *menu) {
  // Status-notifier hosts draw the menu themselves from the exported one;
  // an xembed tray leaves the right click to the program, which opens the
  // menu at the pointer.
  FMenu = menu;
  FItem.SetMenu(menu);
}

void TLinuxTrayArea::PopupMenuAt(const QPoint &point) {
  if (FMenu)
    FMenu->popup(point);
}
