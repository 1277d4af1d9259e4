/*
 * These tests check the image side of the alerts code. A resample is compared pixel by pixel with
 * a reference Lanczos-3 resize written here in plain doubles. Icon files are built byte by byte,
 * and images saved by Qt are decoded, with junk input rejected. The button image list is checked
 * at four DPI sizes, tray icons at every panel size, the list without the decoder library, and
 * missing resources. The decoder library is loaded in initTestCase and unloaded in
 * cleanupTestCase; withoutDecoder unloads it and loads it again, so tests that run later still
 * find it.
 */
#include "alerts/FreeImageLoader.h"
#include "alerts/IconLoaderGR32FIHQ.h"
#include "alerts/ImageList.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>
#include <cmath>

namespace {

// Reference resize, written independently of the program's: plain double
// arithmetic over the two-dimensional kernel, no separable passes. Weights are
// quantised by the rule the resize must follow (1/256 units, remainder on the
// middle weight, nearest pixel when none is left).
struct TRefWeight {
  // Source column or row index, already clamped to the image, so edge pixels are repeated past the
  // border.
  int Source;
  // Quantised weights are whole 1/256 units. Exact weights are scaled so that each list sums to
  // 256.
  double Weight;
};

// Normalised sinc; x == 0 returns 1 to avoid 0/0.
double RefSinc(double x) {
  return x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
}

// Each destination pixel d samples around source position at = (d + 0.5) / scale - 0.5. When
// shrinking, the kernel is widened by 1/scale and its values scaled down by scale. For 48 to 24, d
// = 0 gives at = 0.5 and a reach of ±6 source pixels. For 32 to 36, d = 0 gives at ≈ -0.056. The
// loop runs one index wider on each side, but those indices fall outside |x| < 3 and are skipped
// as zero.
QList<QList<TRefWeight>> RefWeights(int from, int to) {
  QList<QList<TRefWeight>> result;
  const double scale = double(to) / from;
  const double widen = scale < 1.0 ? 1.0 / scale : 1.0;
  for (int d = 0; d < to; ++d) {
    const double at = (d + 0.5) / scale - 0.5;
    QList<TRefWeight> list;
    double total = 0;
    for (int j = int(std::floor(at - 3 * widen)) - 1; j <= int(std::ceil(at + 3 * widen)) + 1;
         ++j) {
      const double x = (j - at) / widen;
      const double k = std::fabs(x) < 3.0 ? RefSinc(x) * RefSinc(x / 3.0) : 0.0;
      // Rounding to 1/256 units can leave the list summing to other than 256. The remainder added
      // to the middle entry below makes it exact, so a flat image stays flat.
      const double q = std::round(k * (scale < 1.0 ? scale : 1.0) * 256.0);
      if (q == 0.0)
        continue;
      list.append({std::min(std::max(j, 0), from - 1), q});
      total += q;
    }
    // If every weight rounds to zero, the nearest source pixel takes all 256 units.
    if (list.isEmpty())
      list.append({std::min(std::max(int(std::floor(at + 0.5)), 0), from - 1), 256.0});
    else
      list[list.size() / 2].Weight += 256.0 - total;
    result.append(list);
  }
  return result;
}

// quantised: integer weights as above; otherwise the exact kernel values.
QImage RefResize(const QImage &src, int w, int h, bool quantised) {
  // Unquantised weights keep the raw kernel values normalised to 256. There is no extra index on
  // each side and no skipping of zeros, so this is the ideal filter the quantised one is measured
  // against.
  QList<QList<TRefWeight>> wx, wy;
  if (quantised) {
    wx = RefWeights(src.width(), w);
    wy = RefWeights(src.height(), h);
  } else {
    auto exact = [](int from, int to) {
      QList<QList<TRefWeight>> r;
      const double scale = double(to) / from, widen = scale < 1 ? 1 / scale : 1;
      for (int d = 0; d < to; ++d) {
        const double at = (d + 0.5) / scale - 0.5;
        QList<TRefWeight> l;
        double total = 0;
        for (int j = int(std::floor(at - 3 * widen)); j <= int(std::ceil(at + 3 * widen)); ++j) {
          const double x = (j - at) / widen;
          const double k = std::fabs(x) < 3.0 ? RefSinc(x) * RefSinc(x / 3.0) : 0.0;
          l.append({std::min(std::max(j, 0), from - 1), k});
          total += k;
        }
        for (auto &e : l)
          e.Weight = e.Weight / total * 256.0;
        r.append(l);
      }
      return r;
    };
    wx = exact(src.width(), w);
    wy = exact(src.height(), h);
  }
  // The filter is applied in two dimensions directly: each row weight is multiplied by each column
  // weight, giving a total in 1/65536 units. Each channel, alpha included, is filtered on its own,
  // with no premultiplication.
  QImage out(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (const TRefWeight &a : wy[y])
        for (const TRefWeight &b : wx[x]) {
          const QRgb p = src.pixel(b.Source, a.Source);
          const int channels[4] = {qAlpha(p), qRed(p), qGreen(p), qBlue(p)};
          for (int c = 0; c < 4; ++c)
            acc[c] += a.Weight * b.Weight * channels[c];
        }
      int v[4];
      for (int c = 0; c < 4; ++c)
        v[c] = std::min(255, std::max(0, int(std::floor(acc[c] / 65536.0 + 0.5))));
      // acc holds A, R, G, B, but qRgba takes red, green, blue, alpha, hence the reordering.
      out.setPixel(x, y, qRgba(v[1], v[2], v[3], v[0]));
    }
  return out;
}

// The same seed always gives the same image. Each random 32-bit value is used as a whole ARGB
// pixel, so alpha is random too.
QImage Noise(int w, int h, quint32 seed) {
  QRandomGenerator random(seed);
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, random.generate());
  return image;
}

// An opaque disc on transparent pixels that still carry a colour.
QImage Disc(int size) {
  // The background is red at alpha 0. If a resize used that hidden colour wrongly, it would show
  // at the disc's edge. The radius is 0.35 of the size, centred on (size - 1) / 2.
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(qRgba(255, 0, 0, 0));
  const double r = size * 0.35, c = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if ((x - c) * (x - c) + (y - c) * (y - c) <= r * r)
        image.setPixel(x, y, qRgba(0, 90, 255, 255));
  return image;
}

// Returns the largest absolute difference in any channel of any pixel. b is read at a's
// coordinates, so both images must be the same size.
int MaxDifference(const QImage &a, const QImage &b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                        std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

// A one-image icon file: 32-bit BGRA rows bottom-up, or 24-bit with the
// transparency only in the AND mask.
QByteArray IconFile(const QImage &image, bool withAlpha) {
  // Row strides are rounded up to 4 bytes. For w = 4 at 24 bits, the colour stride is ((96 + 31) /
  // 32) * 4 = 12 and the mask stride is ((4 + 31) / 32) * 4 = 4.
  const int w = image.width(), h = image.height(), bpp = withAlpha ? 32 : 24;
  const int xorStride = ((w * bpp + 31) / 32) * 4, maskStride = ((w + 31) / 32) * 4;
  QByteArray dib(40, '\0');
  qToLittleEndian<quint32>(40, dib.data());
  qToLittleEndian<qint32>(w, dib.data() + 4);
  // The DIB height is twice the image height because the header covers the colour rows and the AND
  // mask that follows them.
  qToLittleEndian<qint32>(h * 2, dib.data() + 8);
  qToLittleEndian<quint16>(1, dib.data() + 12);
  qToLittleEndian<quint16>(bpp, dib.data() + 14);
  QByteArray pixels, mask;
  // Rows are stored bottom-up, so the last image row is written first. In the mask, bit 7 of the
  // first byte is pixel 0, and a set bit marks a transparent pixel.
  for (int y = h - 1; y >= 0; --y) {
    QByteArray row(xorStride, '\0'), bits(maskStride, '\0');
    for (int x = 0; x < w; ++x) {
      const QRgb p = image.pixel(x, y);
      char *at = row.data() + x * (bpp / 8);
      at[0] = char(qBlue(p));
      at[1] = char(qGreen(p));
      at[2] = char(qRed(p));
      if (withAlpha)
        at[3] = char(qAlpha(p));
      if (qAlpha(p) == 0)
        bits[x / 8] = char(bits[x / 8] | (0x80 >> (x % 8)));
    }
    pixels += row;
    mask += bits;
  }
  const QByteArray body = dib + pixels + mask;
  // 22 bytes are the 6-byte directory header and one 16-byte entry. Type 1 marks an icon and the
  // count is 1; then come the entry's width and height bytes, one plane, the bit depth, the data
  // size, and offset 22 where the data begins.
  QByteArray file(22, '\0');
  qToLittleEndian<quint16>(1, file.data() + 2);
  qToLittleEndian<quint16>(1, file.data() + 4);
  file[6] = char(w);
  file[7] = char(h);
  qToLittleEndian<quint16>(1, file.data() + 10);
  qToLittleEndian<quint16>(bpp, file.data() + 12);
  qToLittleEndian<quint32>(body.size(), file.data() + 14);
  qToLittleEndian<quint32>(22, file.data() + 18);
  return file + body;
}

// A resource that cannot be opened gives a null image. The decoder's result is ignored, so a
// failed decode also leaves the image null.
QImage DecodeResource(const QString &name) {
  QFile file(ResourcePath(name, QStringLiteral("ICO")));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  const QByteArray bytes = file.readAll();
  QImage image;
  LoadImageFromMemory(bytes.constData(), bytes.size(), image);
  return image;
}

// An empty image counts as fully transparent because no pixel is visited.
bool FullyTransparent(const QImage &image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0)
        return false;
  return true;
}

// The order here is the order of positions in the button image list.
const char *const ButtonNames[] = {"EDIT_ADD", "EDIT_REMOVE", "X", "EDIT_SETTINGS"};

} // namespace

class TTestIcons : public QObject {
  Q_OBJECT

private slots:
  // Every test below except withoutDecoder's blank case depends on the decoder being loaded.
  void initTestCase() { QVERIFY(LoadFreeImageLibrary()); }
  void cleanupTestCase() { UnloadFreeImageLibrary(); }

  void resampleMatchesReference_data() {
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QSize>("target");
    // Rows cover halving, a non-integer shrink, enlarging, equal size, different factors on each
    // axis, hard alpha edges up and down, a single pixel enlarged, and a shrink to one pixel.
    QTest::newRow("noise 48 to 24") << Noise(48, 48, 1) << QSize(24, 24);
    QTest::newRow("noise 48 to 30") << Noise(48, 48, 2) << QSize(30, 30);
    QTest::newRow("noise 32 to 36") << Noise(32, 32, 3) << QSize(36, 36);
    QTest::newRow("noise 48 equal size") << Noise(48, 48, 4) << QSize(48, 48);
    QTest::newRow("noise wide to tall") << Noise(40, 9, 5) << QSize(13, 27);
    QTest::newRow("disc 48 to 24") << Disc(48) << QSize(24, 24);
    QTest::newRow("disc 16 to 36") << Disc(16) << QSize(36, 36);
    QTest::newRow("one pixel to 5") << Noise(1, 1, 6) << QSize(5, 5);
    QTest::newRow("7 to 1") << Noise(7, 7, 7) << QSize(1, 1);
  }
  void resampleMatchesReference() {
    QFETCH(QImage, source);
    QFETCH(QSize, target);
    QImage result;
    QVERIFY(ResampleBitmap(source, target.width(), target.height(), result));
    QCOMPARE(result.size(), target);
    QCOMPARE(result.format(), QImage::Format_ARGB32);
    // At equal size the result must be the source itself, with no filtering at all.
    const QImage expected =
        source.size() == target ? source : RefResize(source, target.width(), target.height(), true);
    // A zero difference means the program's resize must follow the quantising rule exactly, not
    // merely approximate the filter.
    QCOMPARE(MaxDifference(result, expected), 0);
    // The 1/256 weights stay close to the exact filter.
    if (source.size() != target)
      QVERIFY2(MaxDifference(result, RefResize(source, target.width(), target.height(), false)) <=
                   4,
               "too far from the exact kernel");
  }

  // Colour under transparent pixels takes part (no premultiplied alpha) and
  // the shape's edge gets intermediate alpha; far from it nothing changes.
  void resampleAlphaEdge() {
    // The left half is transparent red and the right half opaque blue. Shrinking 48 to 24 puts
    // output column 11 at source 22.5 and column 12 at 24.5, both within ±6 of the edge at 24.
    // Column 0 reaches only to about 6.5 and column 23 starts at about 40.5, so both see one
    // colour and keep it exactly.
    QImage source(48, 48, QImage::Format_ARGB32);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x)
        source.setPixel(x, y, x < 24 ? qRgba(255, 0, 0, 0) : qRgba(0, 0, 255, 255));
    QImage result;
    QVERIFY(ResampleBitmap(source, 24, 24, result));
    for (int y : {0, 11, 23}) {
      QCOMPARE(result.pixel(0, y), qRgba(255, 0, 0, 0));
      QCOMPARE(result.pixel(23, y), qRgba(0, 0, 255, 255));
      const QRgb left = result.pixel(11, y), right = result.pixel(12, y);
      QVERIFY(qAlpha(left) > 0 && qAlpha(left) < 255);
      QVERIFY(qAlpha(right) > 0 && qAlpha(right) < 255);
      QVERIFY(qAlpha(left) < qAlpha(right));
      // The red of the invisible half shows in the half-visible pixels.
      QVERIFY(qRed(right) > 0);
      // Column 11 takes more of its weight from the red side, so red outweighs blue even though
      // that red was invisible in the source.
      QVERIFY(qRed(left) > qBlue(left));
    }
  }

  void decodeIconFiles() {
    // Pixel (3,1) is green at alpha 0. It shows whether alpha is read from the 32-bit channel or,
    // in the 24-bit file, from the mask.
    QImage picture(4, 2, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 255, 255));
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
    picture.setPixel(3, 1, qRgba(0, 255, 0, 0));

    QImage decoded;
    QByteArray file = IconFile(picture, true);
    QVERIFY(LoadImageFromMemory(file.constData(), file.size(), decoded));
    QCOMPARE(decoded.size(), QSize(4, 2));
    // Top row first, pixels as stored, alpha kept.
    QCOMPARE(decoded.pixel(0, 0), qRgba(255, 0, 0, 255));
    QCOMPARE(decoded.pixel(0, 1), qRgba(0, 0, 255, 255));
    QCOMPARE(qAlpha(decoded.pixel(3, 1)), 0);

    // Without an alpha channel the transparency comes from the mask.
    QImage masked;
    file = IconFile(picture, false);
    QVERIFY(LoadImageFromMemory(file.constData(), file.size(), masked));
    QCOMPARE(masked.size(), QSize(4, 2));
    QCOMPARE(masked.pixel(0, 0), qRgba(255, 0, 0, 255));
    QCOMPARE(qAlpha(masked.pixel(3, 1)), 0);
    // Only mask bits decide alpha in the 24-bit file: the unmasked neighbour must be fully opaque.
    QCOMPARE(qAlpha(masked.pixel(2, 1)), 255);
  }

  void decodeOtherFormats_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png 24-bit") << QByteArray("PNG");
    QTest::newRow("bmp 24-bit") << QByteArray("BMP");
    QTest::newRow("jpeg") << QByteArray("JPG");
  }
  void decodeOtherFormats() {
    QFETCH(QByteArray, format);
    // A dark top row on a light picture shows whether the decoder flips the image. The loose
    // thresholds leave room for JPEG loss even at quality 100, and an RGB888 source means alpha
    // must come out as 255.
    QImage picture(6, 4, QImage::Format_RGB888);
    picture.fill(QColor(200, 200, 200));
    for (int x = 0; x < 6; ++x)
      picture.setPixelColor(x, 0, QColor(20, 20, 20));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, format.constData(), 100));
    QImage decoded;
    QVERIFY(LoadImageFromMemory(bytes.constData(), bytes.size(), decoded));
    QCOMPARE(decoded.size(), QSize(6, 4));
    QCOMPARE(qAlpha(decoded.pixel(2, 3)), 255);
    QVERIFY(qRed(decoded.pixel(2, 0)) < 60); // the dark row stays on top
    QVERIFY(qRed(decoded.pixel(2, 3)) > 160);
  }

  // The data to compare against is copied before the calls. Both junk bytes and a null pointer
  // with zero size must return false and leave dest as it was.
  void decodeRejects() {
    QImage untouched(3, 3, QImage::Format_ARGB32);
    untouched.fill(qRgba(1, 2, 3, 4));
    QImage dest = untouched;
    const QByteArray junk("definitely not a picture");
    QVERIFY(!LoadImageFromMemory(junk.constData(), junk.size(), dest));
    QVERIFY(!LoadImageFromMemory(nullptr, 0, dest));
    QCOMPARE(dest, untouched);
  }

  // The button pictures at the list sizes of 96, 120, 144 and 192 DPI: in
  // the order add, delete selected, delete all, edit settings.
  void buttonImages_data() {
    // Sizes follow 24 × dpi / 96: 24, 30, 36 and 48.
    QTest::addColumn<int>("size");
    QTest::newRow("96 dpi") << 24;
    QTest::newRow("120 dpi") << 30;
    QTest::newRow("144 dpi") << 36;
    QTest::newRow("192 dpi") << 48;
  }
  // Each list entry must equal the 48×48 resource passed through ResampleBitmap at that size. At
  // 48 that is the resource unchanged.
  void buttonImages() {
    QFETCH(int, size);
    TImageList list(size, size);
    QIcon idle, newMail;
    LoadIcons(list, idle, newMail);
    QCOMPARE(list.Count(), 4);
    for (int i = 0; i < 4; ++i) {
      const QImage first = DecodeResource(QString::fromLatin1(ButtonNames[i]));
      QCOMPARE(first.size(), QSize(48, 48));
      QImage expected;
      QVERIFY(ResampleBitmap(first, size, size, expected));
      QCOMPARE(list.Image(i).size(), QSize(size, size));
      QCOMPARE(list.Image(i), expected);
      QVERIFY(!FullyTransparent(list.Image(i)));
      if (size == 48)
        QCOMPARE(list.Image(i), first);
    }
    // The first two entries differing shows that distinct resources were loaded, not one picture
    // repeated.
    QVERIFY(list.Image(0) != list.Image(1));
  }

  // Both tray pictures are drawn at every size a panel asks for.
  void trayPictures() {
    // Both icons must offer exactly these 13 sizes, compared after sorting, and the 16-pixel form
    // must actually contain a picture.
    TImageList list(24, 24);
    QIcon idle, newMail;
    LoadIcons(list, idle, newMail);
    const auto sizes = [](const QIcon &icon) {
      QList<int> widths;
      for (const QSize &s : icon.availableSizes())
        widths.append(s.width());
      std::sort(widths.begin(), widths.end());
      return widths;
    };
    const QList<int> drawn{16, 20, 22, 24, 32, 40, 44, 48, 64, 72, 96, 128, 256};
    QCOMPARE(sizes(idle), drawn);
    QCOMPARE(sizes(newMail), drawn);
    const QImage small = newMail.pixmap(16, 16).toImage();
    QCOMPARE(small.size(), QSize(16, 16));
    QVERIFY(!FullyTransparent(small));
  }

  // Without the decoder every button still gets a (blank) picture, so the
  // positions hold; the tray pictures do not need it.
  void withoutDecoder() {
    // The library is loaded again before any comparison. A failing check returns from the slot,
    // and the later tests would otherwise run without a decoder.
    UnloadFreeImageLibrary();
    QVERIFY(!FreeImageAvailable());
    TImageList list(30, 30);
    QIcon idle, newMail;
    LoadIcons(list, idle, newMail);
    QVERIFY(LoadFreeImageLibrary());
    QCOMPARE(list.Count(), 4);
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(list.Image(i).size(), QSize(30, 30));
      QVERIFY(FullyTransparent(list.Image(i)));
    }
    // The idle tray icon is still produced while the decoder is unloaded.
    QVERIFY(!idle.isNull());
  }

  void missingResources() {
    TImageList list(24, 24);
    // A name with no resource is skipped rather than filled with a blank, so the list count is 2
    // and "X" ends up at position 1.
    LoadIconToImageList(QStringLiteral("EDIT_ADD"), QStringLiteral("ICO"), list);
    LoadIconToImageList(QStringLiteral("NO_SUCH_ICON"), QStringLiteral("ICO"), list);
    LoadIconToImageList(QStringLiteral("X"), QStringLiteral("ICO"), list);
    // The missing one takes no position: "X" moves down to 1.
    QCOMPARE(list.Count(), 2);
    QImage x;
    QVERIFY(ResampleBitmap(DecodeResource(QStringLiteral("X")), 24, 24, x));
    QCOMPARE(list.Image(1), x);
    // An unknown group icon name gives a null QIcon instead of an error.
    QVERIFY(LoadGroupIcon(QStringLiteral("NO_SUCH_TRAY")).isNull());
  }
};

// QTEST_MAIN builds a GUI application here because QIcon and QPixmap need one.
QTEST_MAIN(TTestIcons)
#include "test_icons.moc"
