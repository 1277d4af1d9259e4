#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>

// A list of equally sized 32-bit pictures shared by tool bars, addressed by
// position. Resizing empties it. Tag is the scaled mark (0 at design time).
class TImageList : public QObject {
  Q_OBJECT
public:
  explicit TImageList(int width, int height, QObject *parent = nullptr);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  QSize Size() const { return {FWidth, FHeight}; }
  // Sets the picture size and empties the list.
  void SetSize(int width, int height);

  int Count() const { return static_cast<int>(FImages.size()); }
  // Appends a picture (brought to the list's size if it is not) and returns
  // its position.
  int Add(const QImage &image);
  void Clear();
  // The picture at a position; a null image past the end.
  QImage Image(int index) const;
  // The picture as an icon for a button; an empty icon past the end.
  QIcon Icon(int index) const;

  int Tag = 0;

signals:
  // The size or the pictures changed.
  void Changed();

private:
  int FWidth;
  int FHeight;
  QList<QImage> FImages;
};
