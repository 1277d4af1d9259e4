/*
 * Publishes a QMenu's top-level actions on D-Bus, with id n+1 mapping to the n-th action through
 * ActionOf and 0 to the root. Properties builds each entry's map from the action's current state.
 * Filtered trims that map for the GetLayout, GetGroupProperties and GetProperty replies. Menu
 * changes seen by the event filter restart a zero-interval single-shot timer, so a burst of
 * changes gives one revision and one LayoutUpdated. Clicks and "opened" events come back through
 * Event and EventGroup, and AboutToShow lets the menu's owner refresh entries and reports whether
 * any changed.
 */
#include "platform/linux/DBusMenuExporter.h"

#include <QAction>
#include <QActionEvent>
#include <QDBusMetaType>
#include <QMenu>
#include <QTimer>

namespace {

// "&Quit" -> "_Quit", "&&" -> "&": the protocol marks mnemonics with "_".
QString MenuLabel(const QString &text) {
  // A literal underscore is doubled so the host does not read it as a mnemonic; "A_&&B&x" becomes
  // "A__&B_x", and a lone trailing "&" becomes "_".
  QString label;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('&')) {
      // Skipping i past the second ampersand keeps it from starting a mnemonic of its own.
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
        label += QLatin1Char('&');
        ++i;
      } else {
        label += QLatin1Char('_');
      }
    } else if (c == QLatin1Char('_')) {
      label += QStringLiteral("__");
    } else {
      label += c;
    }
  }
  return label;
}

} // namespace

TDBusMenuExporter::TDBusMenuExporter(QDBusConnection bus, const QString &path, QObject *parent)
    : QObject(parent), FBus(std::move(bus)), FPath(path) {
  FChangeTimer.setSingleShot(true);
  // With interval 0 the timeout fires once control is back in the event loop, after every change
  // made in the current pass.
  FChangeTimer.setInterval(0);
  connect(&FChangeTimer, &QTimer::timeout, this, &TDBusMenuExporter::PublishLayout);
  // The tray types and QList<int> must be known to Qt's D-Bus system before registerObject exports
  // slots that use them.
  RegisterDBusTrayTypes();
  qDBusRegisterMetaType<QList<int>>();
  FBus.registerObject(FPath, this,
                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                          QDBusConnection::ExportAllProperties);
}

TDBusMenuExporter::~TDBusMenuExporter() {
  FBus.unregisterObject(FPath);
}

void TDBusMenuExporter::SetMenu(QMenu *menu) {
  // The filter moves from the old menu to the new one, so only the current menu's action events
  // reach eventFilter.
  if (FMenu)
    FMenu->removeEventFilter(this);
  FMenu = menu;
  FWatched = menu;
  if (FMenu)
    FMenu->installEventFilter(this);
  // Called for a null menu as well, so hosts re-read and find no entries.
  Changed();
}

bool TDBusMenuExporter::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FWatched &&
      (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved ||
       event->type() == QEvent::ActionChanged))
    Changed();
  return QObject::eventFilter(watched, event);
}

void TDBusMenuExporter::Changed() {
  // Several changes at once (a menu being filled) make one new layout.
  FChangeTimer.start();
}

void TDBusMenuExporter::PublishLayout() {
  FChangeTimer.stop();
  // GetLayout returns this revision, so a host can match its copy against the latest
  // LayoutUpdated.
  ++FRevision;
  emit LayoutUpdated(FRevision, 0);
}

QAction *TDBusMenuExporter::ActionOf(int id) const {
  // Also null once the menu is destroyed. With three actions, id 3 is actions[2] and id 4 gives
  // nullptr.
  if (!FMenu || id < 1)
    return nullptr;
  const QList<QAction *> actions = FMenu->actions();
  return id <= actions.size() ? actions.at(id - 1) : nullptr;
}

QVariantMap TDBusMenuExporter::Properties(int id) const {
  QVariantMap properties;
  if (id == 0) {
    properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    return properties;
  }
  const QAction *action = ActionOf(id);
  // An unknown id yields an empty map, not an error.
  if (!action)
    return properties;
  if (action->isSeparator()) {
    properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
  } else {
    properties.insert(QStringLiteral("label"), MenuLabel(action->text()));
    if (action->isCheckable()) {
      properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
      properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
    }
  }
  // Only values other than the protocol's defaults (enabled, visible) are sent.
  if (!action->isEnabled())
    properties.insert(QStringLiteral("enabled"), false);
  if (!action->isVisible())
    properties.insert(QStringLiteral("visible"), false);
  return properties;
}

QVariantMap TDBusMenuExporter::Filtered(const QVariantMap &properties, const QStringList &names) {
  // An empty name list means every property, so the whole map is returned.
  if (names.isEmpty())
    return properties;
  QVariantMap filtered;
  for (auto it = properties.cbegin(); it != properties.cend(); ++it)
    if (names.contains(it.key()))
      filtered.insert(it.key(), it.value());
  return filtered;
}

uint TDBusMenuExporter::GetLayout(int parentId, int recursionDepth,
                                  const QStringList &propertyNames, TDBusMenuLayout &layout) {
  // Reset first so a reused out-argument keeps no earlier children.
  layout = TDBusMenuLayout();
  layout.Id = parentId;
  layout.Properties = Filtered(Properties(parentId), propertyNames);
  // Only the root has children. Depth 0 asks for the node alone, while any other depth, -1
  // included, lists each action one level down with no children of its own.
  if (parentId == 0 && recursionDepth != 0 && FMenu) {
    const qsizetype count = FMenu->actions().size();
    for (int id = 1; id <= count; ++id) {
      TDBusMenuLayout child;
      child.Id = id;
      child.Properties = Filtered(Properties(id), propertyNames);
      layout.Children << child;
    }
  }
  return FRevision;
}

TDBusMenuItemList TDBusMenuExporter::GetGroupProperties(const QList<int> &ids,
                                                        const QStringList &propertyNames) {
  TDBusMenuItemList items;
  for (const int id : ids)
    if (id == 0 || ActionOf(id))
      items << TDBusMenuItem{id, Filtered(Properties(id), propertyNames)};
  return items;
}

QDBusVariant TDBusMenuExporter::GetProperty(int id, const QString &name) {
  // An unknown id or name gives an invalid QVariant wrapped in the reply.
  return QDBusVariant(Properties(id).value(name));
}

void TDBusMenuExporter::Event(int id, const QString &eventId, const QDBusVariant &, uint) {
  // The trigger is queued with the action as context, so it is dropped if the action is deleted
  // before the event loop reaches it.
  if (eventId == QLatin1String("clicked")) {
    // After the reply: "Quit" ends the program.
    if (QAction *action = ActionOf(id); action && action->isEnabled() && !action->isSeparator())
      QTimer::singleShot(0, action, &QAction::trigger);
  } else if (eventId == QLatin1String("opened") && id == 0) {
    // The bool result is discarded, since Event has no reply.
    AboutToShow(0);
  }
}

QList<int> TDBusMenuExporter::EventGroup(const TDBusMenuEventList &events) {
  QList<int> errors;
  for (const TDBusMenuEvent &event : events) {
    // Unknown ids are returned as errors and not delivered; the rest go through Event in order.
    if (event.Id != 0 && !ActionOf(event.Id))
      errors << event.Id;
    else
      Event(event.Id, event.Name, event.Data, event.Timestamp);
  }
  return errors;
}

bool TDBusMenuExporter::AboutToShow(int id) {
  if (id != 0 || !FMenu)
    return false;
  // The menu's owner updates its entries here ("Stop sound" while a sound
  // plays), as before a menu of its own opens; the answer tells the host
  // whether to read them again.
  const auto snapshot = [this] {
    // Covers the root plus every action, so a changed label, check state, flag or entry count
    // makes the snapshots differ.
    QList<QVariantMap> all;
    for (int i = 0; i <= FMenu->actions().size(); ++i)
      all << Properties(i);
    return all;
  };
  const QList<QVariantMap> before = snapshot();
  // Slots connected on this thread run before the second snapshot, so their updates are compared.
  emit FMenu->aboutToShow();
  if (snapshot() == before)
    return false;
  // Changes made in aboutToShow restarted the change timer through the event filter; stopping it
  // leaves this revision as the only announcement.
  FChangeTimer.stop();
  ++FRevision;
  // Deferred, so the signal goes out after this slot has returned true. The captured revision
  // stays the one made here even if later changes raise FRevision.
  QTimer::singleShot(0, this, [this, revision = FRevision] { emit LayoutUpdated(revision, 0); });
  return true;
}

QList<int> TDBusMenuExporter::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors) {
  QList<int> updates;
  // Cleared so idErrors lists only this call's unknown ids; updates holds the ids whose entries
  // changed.
  idErrors.clear();
  for (const int id : ids) {
    if (id != 0 && !ActionOf(id))
      idErrors << id;
    else if (AboutToShow(id))
      updates << id;
  }
  return updates;
}
