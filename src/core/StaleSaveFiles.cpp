/*
 * Scans one folder (not its subfolders) and removes leftover temporary save files last written
 * before the cut-off.
 */
#include "core/StaleSaveFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

int RemoveStaleSaveFiles(const QString &folder, const QDateTime &olderThan) {
  static const QRegularExpression pattern(
      QStringLiteral("^.+\\.(vdrai|vdrni|ini)\\.[A-Za-z0-9]{6}$"),
      QRegularExpression::CaseInsensitiveOption);
  int removed = 0;
  const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
  for (const QFileInfo &file : files) {
    // Case is ignored, so "X.INI.ab12Cd" matches; a file written exactly at olderThan stays.
    if (!pattern.match(file.fileName()).hasMatch() || file.lastModified() >= olderThan)
      continue;
    // A file that cannot be removed is tried again at the next start.
    if (QFile::remove(file.absoluteFilePath()))
      ++removed;
  }
  return removed;
}
