#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

class TImageList;

// Pictures of the program: icon files compiled in as resources, decoded by
// the picture decoder and resized with our Lanczos resampler.
//
// "32-bit bitmap" here is a QImage in Format_ARGB32: blue, green, red, alpha
// bytes in memory order, alpha not premultiplied.

// The resource path of a resource name and type: ":/<type>/<name>".
QString ResourcePath(const QString &name, const QString &type);

// Decodes any format the decoder recognises into dest (rows top-down). True
// when dest then holds a picture of at least 1 x 1. False at once when the
// decoder is unavailable; dest is left alone then.
bool LoadImageFromMemory(const void *data, qsizetype size, QImage &dest);

// Fills dest with source at exactly width x height: an unchanged copy at
// equal size, else a separable Lanczos-3 resize (centre-to-centre mapping,
// kernel widened when shrinking, 1/256 integer weights, edge pixels repeated,
// channels filtered without premultiplied alpha, results clamped). An empty
// source gives a fully transparent picture. False on failure.
bool ResampleBitmap(const QImage &source, int width, int height, QImage &dest);

// Decodes the resource, resizes it to the list's picture size and appends it.
// A missing resource or any failure appends nothing; a picture the decoder
// cannot read appends a transparent one, so later positions stay put.
void LoadIconToImageList(const QString &resName, const QString &resType, TImageList &imageList);

// All pictures of a group icon resource as one multi-size icon; an empty
// icon when the resource is missing or unreadable.
QIcon LoadGroupIcon(const QString &resName);

// The four tool bar pictures into buttons (positions 0 to 3: add, delete
// selected, delete all, edit settings), then the idle and the new-mail tray
// pictures, replacing whatever the two icons held.
void LoadIcons(TImageList &buttons, QIcon &trayIconDefault, QIcon &trayIconNotification1);
