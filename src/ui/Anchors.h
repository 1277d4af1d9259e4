#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <functional>
#include <vector>

class QWidget;

enum TAnchor : int { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// Absolute layout at design values with edge anchors: a control anchored to
// opposite edges stretches with its parent, one anchored to the right or the
// bottom only moves with it.
class TAnchors : public QObject {
public:
  // designSize: the parent's size the rectangles were designed for.
  TAnchors(QWidget *parent, QSize designSize);

  // Places widget at rect now and keeps it anchored on every resize.
  void Place(QWidget *widget, const QRect &rect, int anchors = akLeft | akTop);
  // Re-bases a widget on a new design rectangle (after scaling).
  void SetDesignRect(QWidget *widget, const QRect &rect);
  void SetDesignSize(QSize designSize);
  // Takes the parent's present size and every widget's present geometry as
  // the new design (after the window was scaled).
  void Rebase();
  QRect DesignRect(const QWidget *widget) const;
  // Runs after every resize has put the widgets in place, for what the
  // anchors cannot say (a bar whose buttons wrap).
  void SetAfterResize(std::function<void()> fit) { FAfterResize = std::move(fit); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  struct TEntry {
    QWidget *Widget;
    QRect Rect;
    int Anchors;
  };
  void Apply(const TEntry &entry, QSize size) const;

  QWidget *FParent;
  QSize FDesignSize;
  std::vector<TEntry> FEntries;
  std::function<void()> FAfterResize;
};
