#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class QToolButton;
class QTreeWidget;
class QWidget;

// A tool bar of commands over a list of items: the accounts and the two
// notification lists of the main window. The panel puts both into a parent
// that lays them out by their design rectangles; when the room for the bar
// is narrower than its buttons need, the buttons wrap onto further rows and
// the list gives up their height, so that no caption is cut and nothing
// lies under a neighbour.
class TItemListPanel : public QObject {
  Q_OBJECT
public:
  struct TButton {
    QString Name;    // the control's name
    QString Caption; // with its own blanks at both ends
    bool GapBefore = false;
  };
  TItemListPanel(QWidget *parent, const QString &barName, const std::vector<TButton> &buttons,
                 const QString &listName, const QStringList &columns,
                 const std::vector<int> &columnWidths);

  QWidget *Bar() const { return FBar; }
  QTreeWidget *List() const { return FList; }
  QToolButton *Button(int index) const { return FButtons.at(static_cast<size_t>(index)); }

  // Once the parent has put the bar and the list at their places for its
  // size: gives the bar barWidth and as many rows as that takes, and moves
  // the list's top down by the rows added, keeping its bottom.
  void Fit(int barWidth);
  int BarRows() const;

signals:
  // A button was clicked (its index), or a row double-clicked.
  void Clicked(int button);
  void Activated();

private:
  QWidget *FBar = nullptr;
  QTreeWidget *FList = nullptr;
  std::vector<QToolButton *> FButtons;
};
