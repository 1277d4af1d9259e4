#pragma once

#include "platform/linux/DBusTrayTypes.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QAction;
class QMenu;

// A QMenu on the session bus in the menu protocol that status-notifier hosts
// read (com.canonical.dbusmenu): one level, entry n+1 is the menu's n-th
// action, 0 the root. Hosts draw the menu themselves and send the clicks
// back; a change of the menu's entries is announced as a new layout.
// Everything runs on the user-interface thread.
class TDBusMenuExporter : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ Version)
  Q_PROPERTY(QString TextDirection READ TextDirection)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(QStringList IconThemePath READ IconThemePath)
public:
  TDBusMenuExporter(QDBusConnection bus, const QString &path, QObject *parent = nullptr);
  ~TDBusMenuExporter() override;

  void SetMenu(QMenu *menu);
  QString Path() const { return FPath; }

  uint Version() const { return 3; }
  QString TextDirection() const { return QStringLiteral("ltr"); }
  QString Status() const { return QStringLiteral("normal"); }
  QStringList IconThemePath() const { return {}; }

  // The properties of one entry (0 = the root).
  QVariantMap Properties(int id) const;

public slots:
  uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                 TDBusMenuLayout &layout);
  TDBusMenuItemList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames);
  QDBusVariant GetProperty(int id, const QString &name);
  void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
  QList<int> EventGroup(const TDBusMenuEventList &events);
  bool AboutToShow(int id);
  QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

signals:
  void ItemsPropertiesUpdated(const TDBusMenuItemList &updatedProps,
                              const TDBusMenuItemKeysList &removedProps);
  void LayoutUpdated(uint revision, int parent);
  void ItemActivationRequested(int id, uint timestamp);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QAction *ActionOf(int id) const;
  static QVariantMap Filtered(const QVariantMap &properties, const QStringList &names);
  void Changed();
  void PublishLayout();

  QDBusConnection FBus;
  QString FPath;
  QPointer<QMenu> FMenu;
  // The same object for comparisons: while the menu is destroyed it is no
  // QMenu any more, and reading FMenu then would be a wrong downcast.
  const QObject *FWatched = nullptr;
  uint FRevision = 1;
  QTimer FChangeTimer;
};
