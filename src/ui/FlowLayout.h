#pragma once

#include <QLayout>
#include <QList>

// Lays its items out left to right and starts a new row where the next one
// would pass the right edge, so that a row of buttons never cuts or hides a
// caption when its bar is narrower than the captions need.
class TFlowLayout : public QLayout {
public:
  explicit TFlowLayout(QWidget *parent = nullptr);
  ~TFlowLayout() override;

  void addItem(QLayoutItem *item) override;
  int count() const override { return static_cast<int>(FItems.size()); }
  QLayoutItem *itemAt(int index) const override { return FItems.value(index); }
  QLayoutItem *takeAt(int index) override;
  // One row of everything: what the bar needs where there is room.
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect &rect) override;

  // The rows that width takes.
  int Rows(int width) const;

private:
  // Places the items in rect (when apply) and returns the rows' height.
  int Arrange(const QRect &rect, bool apply, int *rows = nullptr) const;

  QList<QLayoutItem *> FItems;
};
