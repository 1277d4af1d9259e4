#pragma once

class QAction;
class QToolBar;
class TImageList;

// Tool bars take their button pictures from image lists by position, as the
// windows are designed: a normal list and an optional hot (hover) list, each
// possibly shared by several tool bars. The bar follows its lists: when a
// list is resized or refilled the bar's icon size and button icons follow.
// The scaled mark of a bar is its "Tag" property (0 at design time).

void SetToolBarImages(QToolBar *bar, TImageList *images, TImageList *hotImages = nullptr);
TImageList *ToolBarImages(const QToolBar *bar);
TImageList *ToolBarHotImages(const QToolBar *bar);

// The image position a button shows (-1 = none).
void SetImageIndex(QAction *action, int index);
int ImageIndex(const QAction *action);

int ToolBarTag(const QToolBar *bar);
void SetToolBarTag(QToolBar *bar, int tag);

// Lets the bar recompute its own size: the height its buttons need, the
// width it has.
void AutoSizeToolBar(QToolBar *bar);
