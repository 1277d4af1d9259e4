/*
 * Turns compiled-in icon resources into pictures. The FreeImage library decodes resource bytes
 * into a top-down ARGB32 QImage, and a two-pass fixed-point Lanczos-3 filter resamples it to the
 * image list's size before it is appended. Decoding works only while the library is bound
 * (FreeImageAvailable). When it is not, the picture stays empty and ResampleBitmap turns it into a
 * transparent one, so list positions stay fixed. Tray icons skip the resampler and read every size
 * of a group icon through QImageReader. Failures are swallowed throughout and leave missing
 * pictures rather than errors.
 */
#include "alerts/IconLoaderGR32FIHQ.h"

#include "alerts/FreeImageLoader.h"
#include "alerts/ImageList.h"
#include "core/Error.h"

#include <FreeImage.h>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Deleters so that the memory stream and the decoded bitmaps are released on every return path,
// including the early returns and exceptions.
struct TMemoryCloser {
  void operator()(FIMEMORY *memory) const { FreeImage_CloseMemory(memory); }
};
struct TBitmapUnloader {
  void operator()(FIBITMAP *bitmap) const { FreeImage_Unload(bitmap); }
};
using TMemoryHandle = std::unique_ptr<FIMEMORY, TMemoryCloser>;
using TBitmapHandle = std::unique_ptr<FIBITMAP, TBitmapUnloader>;

// Copies a 32-bit decoded picture; the decoder keeps rows bottom-up.
QImage CopyBottomUp(FIBITMAP *bitmap) {
  const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
  const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
  // The pitch is the row stride in bytes and can exceed width × 4 through padding, so only width ×
  // 4 bytes of each row are copied.
  const unsigned pitch = FreeImage_GetPitch(bitmap);
  const BYTE *bits = FreeImage_GetBits(bitmap);
  if (width < 1 || height < 1 || !bits)
    return {};
  QImage image(width, height, QImage::Format_ARGB32);
  if (image.isNull())
    return {};
  // Decoder row y lands in image row height − 1 − y; for a 3-row picture, rows 0, 1, 2 go to 2, 1,
  // 0.
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(height - 1 - y), bits + static_cast<size_t>(y) * pitch,
                static_cast<size_t>(width) * 4);
  return image;
}

// One source pixel's share of a destination pixel, in 1/256.
struct TTap {
  // Source position along the axis, already clamped into 0 to sourceSize − 1, so pixels past an
  // edge repeat the edge pixel.
  int Index;
  // Rounded kernel value times 256; it can be negative where the kernel's side lobes dip below
  // zero.
  int Weight;
};
using TTaps = std::vector<TTap>;

// The Lanczos-3 kernel sinc(x)·sinc(x/3), written as 3·sin(πx)·sin(πx/3)/(πx)², and zero from |x|
// ≥ 3 on.
double Lanczos3(double x) {
  x = std::fabs(x);
  if (x >= 3.0)
    return 0.0;
  // At x = 0 the formula would divide 0 by 0; its limit there is 1.
  if (x < 1e-9)
    return 1.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The weights of every destination position along one axis.
std::vector<TTaps> BuildTaps(int sourceSize, int targetSize) {
  const double ratio = static_cast<double>(sourceSize) / targetSize;
  // Shrinking stretches the kernel so that every source pixel contributes.
  const double stretch = targetSize < sourceSize ? ratio : 1.0;
  const double radius = 3.0 * stretch;
  std::vector<TTaps> all(targetSize);
  for (int d = 0; d < targetSize; ++d) {
    // Centre-to-centre mapping. Shrinking 32 to 16 gives ratio 2, stretch 2 and radius 6; for d =
    // 0 the centre is 0.5 and j runs from −5 to 6, twelve taps before clamping. Enlarging 16 to 32
    // gives ratio 0.5, radius 3, centre −0.25 and j from −3 to 2.
    const double centre = (d + 0.5) * ratio - 0.5;
    TTaps &taps = all[d];
    const int first = static_cast<int>(std::ceil(centre - radius));
    const int last = static_cast<int>(std::floor(centre + radius));
    int sum = 0;
    for (int j = first; j <= last; ++j) {
      // Dividing by stretch keeps the total weight of the widened kernel near 256.
      const int weight =
          static_cast<int>(std::lround(Lanczos3((j - centre) / stretch) / stretch * 256.0));
      if (weight == 0)
        continue;
      taps.push_back({std::clamp(j, 0, sourceSize - 1), weight});
      sum += weight;
    }
    // No tap survived only when every weight rounded to 0; then the nearest source pixel takes the
    // full 256.
    if (taps.empty())
      taps.push_back(
          {std::clamp(static_cast<int>(std::floor(centre + 0.5)), 0, sourceSize - 1), 256});
    else
      taps[taps.size() / 2].Weight += 256 - sum;
  }
  return all;
}

// Byte channel of a QRgb: 0 is blue, 1 green, 2 red, 3 alpha.
int Channel(QRgb pixel, int channel) {
  return (pixel >> (channel * 8)) & 0xFF;
}

// Separable resize: the rows are first filtered to the target width at the source height, then the
// columns to the target height.
QImage Lanczos(const QImage &source, int width, int height) {
  const int sourceWidth = source.width();
  const int sourceHeight = source.height();
  const std::vector<TTaps> across = BuildTaps(sourceWidth, width);
  const std::vector<TTaps> down = BuildTaps(sourceHeight, height);

  // First pass along rows; sums stay exact (in 1/256) for the second pass.
  std::vector<int> rows(static_cast<size_t>(sourceHeight) * width * 4);
  for (int y = 0; y < sourceHeight; ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      // The vector starts zeroed, which the += accumulation relies on; each entry holds four
      // channel sums.
      int *out = &rows[(static_cast<size_t>(y) * width + x) * 4];
      for (const TTap &tap : across[x])
        for (int c = 0; c < 4; ++c)
          out[c] += tap.Weight * Channel(line[tap.Index], c);
    }
  }

  QImage dest(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(dest.scanLine(y));
    for (int x = 0; x < width; ++x) {
      QRgb pixel = 0;
      for (int c = 0; c < 4; ++c) {
        qint64 sum = 0;
        for (const TTap &tap : down[y])
          sum += static_cast<qint64>(tap.Weight) *
                 rows[(static_cast<size_t>(tap.Index) * width + x) * 4 + c];
        // Both passes scale by 256, so the sum is at 65536. Adding 32768 and shifting by 16 rounds
        // to the nearest value, and the clamp removes the over- and undershoot of the negative
        // lobes.
        const qint64 value = std::clamp<qint64>((sum + 32768) >> 16, 0, 255);
        pixel |= static_cast<QRgb>(value) << (c * 8);
      }
      line[x] = pixel;
    }
  }
  return dest;
}

} // namespace

QString ResourcePath(const QString &name, const QString &type) {
  return QStringLiteral(":/%1/%2").arg(type, name);
}

bool LoadImageFromMemory(const void *data, qsizetype size, QImage &dest) {
  if (!FreeImageAvailable())
    return false;
  try {
    // The upper bound keeps the size within the range of the 32-bit length the memory stream
    // takes.
    if (!data || size <= 0 || size > 0x7FFFFFFF)
      return false;
    // The caller's buffer must stay valid until the handle closes at the end of the try block.
    TMemoryHandle memory(FreeImage_OpenMemory(static_cast<BYTE *>(const_cast<void *>(data)),
                                              static_cast<DWORD>(size)));
    if (!memory)
      return false;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory.get(), 0);
    if (format == FIF_UNKNOWN)
      return false;
    const int flags = format == FIF_ICO ? ICO_MAKEALPHA : format == FIF_JPEG ? JPEG_ACCURATE : 0;
    TBitmapHandle bitmap(FreeImage_LoadFromMemory(format, memory.get(), flags));
    if (!bitmap)
      return false;
    QImage image;
    // Only 32-bit bitmaps have the four bytes per pixel that CopyBottomUp reads, so others are
    // converted first. A failed conversion leaves image empty.
    if (FreeImage_GetBPP(bitmap.get()) == 32) {
      image = CopyBottomUp(bitmap.get());
    } else {
      TBitmapHandle converted(FreeImage_ConvertTo32Bits(bitmap.get()));
      if (converted)
        image = CopyBottomUp(converted.get());
    }
    // dest is replaced only by a non-empty picture, and the result below is judged on dest itself.
    if (image.width() >= 1 && image.height() >= 1)
      dest = image;
  } catch (...) {
    return false;
  }
  return dest.width() >= 1 && dest.height() >= 1;
}

bool ResampleBitmap(const QImage &source, int width, int height, QImage &dest) {
  try {
    if (width < 1 || height < 1)
      return false;
    if (source.width() < 1 || source.height() < 1) {
      dest = QImage(width, height, QImage::Format_ARGB32);
      dest.fill(Qt::transparent);
      return !dest.isNull();
    }
    // The conversion gives the four-byte layout that Lanczos reads through QRgb pointers.
    const QImage working = source.convertToFormat(QImage::Format_ARGB32);
    if (working.width() == width && working.height() == height) {
      // copy() makes a deep copy, so dest shares no pixel data with working.
      dest = working.copy();
      return true;
    }
    dest = Lanczos(working, width, height);
    return true;
  } catch (...) {
    return false;
  }
}

void LoadIconToImageList(const QString &resName, const QString &resType, TImageList &imageList) {
  try {
    // For instance, name EDIT_ADD and type ICO give the path ":/ICO/EDIT_ADD".
    QFile file(ResourcePath(resName, resType));
    if (!file.open(QIODevice::ReadOnly))
      throw TError(QCoreApplication::translate("TImageList", "No resource %1").arg(resName));
    const QByteArray bytes = file.readAll();
    // A picture the decoder cannot read still takes its position.
    QImage decoded;
    // The result is ignored: a failed decode leaves decoded null, which ResampleBitmap turns into
    // a transparent picture at the list's size.
    LoadImageFromMemory(bytes.constData(), bytes.size(), decoded);
    QImage sized;
    if (!ResampleBitmap(decoded, imageList.Width(), imageList.Height(), sized))
      throw TError(QCoreApplication::translate("TImageList", "Cannot resize %1").arg(resName));
    imageList.Add(sized);
  } catch (...) {
    // A button without its picture still shows its caption; nothing to report.
  }
}

QIcon LoadGroupIcon(const QString &resName) {
  QIcon icon;
  // The explicit "ico" format makes the reader treat the resource as an icon file with several
  // images.
  QImageReader reader(ResourcePath(resName, QStringLiteral("GROUP_ICON")), "ico");
  const int count = reader.imageCount();
  for (int i = 0; i < count; ++i) {
    // A failed jump ends the loop, and null images are skipped, so the icon holds only the sizes
    // that could be read.
    if (!reader.jumpToImage(i))
      break;
    const QImage image = reader.read();
    if (!image.isNull())
      icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

void LoadIcons(TImageList &buttons, QIcon &trayIconDefault, QIcon &trayIconNotification1) {
  // This order fixes the positions 0 to 3 that the tool bars address.
  for (const char *name : {"EDIT_ADD", "EDIT_REMOVE", "X", "EDIT_SETTINGS"})
    LoadIconToImageList(QString::fromLatin1(name), QStringLiteral("ICO"), buttons);
  // Cleared first so that a failed load leaves an empty icon rather than the previous one.
  trayIconDefault = QIcon();
  trayIconNotification1 = QIcon();
  // A missing tray picture leaves its icon empty; the tray works on regardless.
  try {
    trayIconDefault = LoadGroupIcon(QStringLiteral("01TRAY"));
  } catch (...) {
  }
  try {
    trayIconNotification1 = LoadGroupIcon(QStringLiteral("02TRAY"));
  } catch (...) {
  }
}
