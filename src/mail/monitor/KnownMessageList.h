#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>

// Identifiers (UID, else Subject, else a digest of the header) of the
// messages whose once-only actions have been decided. Append only, in memory for the whole run.
// Exact, case-sensitive; a hash index beside the ordered list keeps lookups O(1).
// Safe from any thread: the scans of several accounts read it while a
// cycle's matching step adds to it.
class TMailMessage;

class TKnownMessageList {
public:
  TKnownMessageList();

  // Known when an entry equals uid or equals subject; empty texts never match.
  // fallback counts only when uid and subject are both empty: without it a
  // message with neither would get its once-only actions in every cycle.
  bool IsKnown(const QString &uid, const QString &subject, const QString &fallback = {}) const;
  // Appends uid when not empty, else subject, else fallback, unless known.
  void Remember(const QString &uid, const QString &subject, const QString &fallback = {});

  // The same for a retrieved message, whose fallback is a digest of its
  // header; the digest is only made when uid and subject are both empty.
  bool IsKnown(const QString &uid, const QString &subject, const TMailMessage *message) const;
  void Remember(const QString &uid, const QString &subject, const TMailMessage *message);

  // The fallback identifier of a message with neither UID nor subject: a
  // marked digest of its header; empty when uid or subject is set.
  static QString FallbackFor(const QString &uid, const QString &subject,
                             const TMailMessage *message);

  int Count() const;
  QStringList Items() const;
  void Clear();

private:
  bool IsKnownLocked(const QString &uid, const QString &subject, const QString &fallback) const;

  mutable std::mutex FMutex;
  QStringList FItems;
  QSet<QString> FIndex;
};
