/*
 * Lets tool bars take their button icons from shared image lists. The lists and each action's
 * image position are stored as dynamic Qt properties on the bar and the action. Refresh rebuilds
 * the icon size and every indexed action's icon from these properties. It runs when the lists are
 * set, when an index changes, and whenever a followed list emits Changed.
 */
#include "ui/ToolBarImages.h"

#include "alerts/ImageList.h"

#include <QAction>
#include <QIcon>
#include <QLayout>
#include <QPointer>
#include <QToolBar>

namespace {

const char *const PImages = "VandrelImages";
const char *const PHotImages = "VandrelHotImages";
const char *const PImageIndex = "VandrelImageIndex";
const char *const PTag = "Tag";

TImageList *ListProperty(const QToolBar *bar, const char *name) {
  // Gives nullptr when the property is unset or does not hold a TImageList.
  return qobject_cast<TImageList *>(bar->property(name).value<QObject *>());
}

void Refresh(QToolBar *bar) {
  TImageList *images = ToolBarImages(bar);
  TImageList *hot = ToolBarHotImages(bar);
  if (images)
    bar->setIconSize(images->Size());
  for (QAction *action : bar->actions()) {
    const int index = ImageIndex(action);
    // Actions without an index, and every action when no normal list is set, keep their current
    // icons.
    if (index < 0 || !images)
      continue;
    QIcon icon = images->Icon(index);
    if (hot && !hot->Image(index).isNull())
      icon.addPixmap(QPixmap::fromImage(hot->Image(index)), QIcon::Active);
    action->setIcon(icon);
  }
}

void Follow(QToolBar *bar, TImageList *list) {
  if (!list)
    return;
  // The guard skips Refresh once the bar is gone, while the connection stays on the list.
  QPointer<QToolBar> guard(bar);
  QObject::connect(list, &TImageList::Changed, bar, [guard] {
    if (guard)
      Refresh(guard);
  });
}

} // namespace

void SetToolBarImages(QToolBar *bar, TImageList *images, TImageList *hotImages) {
  // Every connection from the previous lists to this bar is cut, so a replaced list no longer
  // refreshes it.
  for (TImageList *old : {ToolBarImages(bar), ToolBarHotImages(bar)})
    if (old)
      QObject::disconnect(old, nullptr, bar, nullptr);
  bar->setProperty(PImages, QVariant::fromValue<QObject *>(images));
  bar->setProperty(PHotImages, QVariant::fromValue<QObject *>(hotImages));
  Follow(bar, images);
  // The same list given for both roles is followed once, so one Changed signal triggers one
  // Refresh.
  if (hotImages != images)
    Follow(bar, hotImages);
  Refresh(bar);
}

TImageList *ToolBarImages(const QToolBar *bar) {
  return ListProperty(bar, PImages);
}
TImageList *ToolBarHotImages(const QToolBar *bar) {
  return ListProperty(bar, PHotImages);
}

void SetImageIndex(QAction *action, int index) {
  action->setProperty(PImageIndex, index);
  // The action is refreshed on every tool bar that shows it.
  for (QObject *owner : action->associatedObjects())
    if (auto *bar = qobject_cast<QToolBar *>(owner))
      Refresh(bar);
}

int ImageIndex(const QAction *action) {
  const QVariant value = action->property(PImageIndex);
  return value.isValid() ? value.toInt() : -1;
}

int ToolBarTag(const QToolBar *bar) {
  return bar->property(PTag).toInt();
}
void SetToolBarTag(QToolBar *bar, int tag) {
  bar->setProperty(PTag, tag);
}

void AutoSizeToolBar(QToolBar *bar) {
  if (QLayout *layout = bar->layout())
    layout->activate();
  bar->resize(bar->width(), bar->sizeHint().height());
}
