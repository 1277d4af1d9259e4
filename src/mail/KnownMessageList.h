#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Identifiers (UID, else Subject) of the messages whose once-only actions have
// been decided. Append only, in memory for the whole run. Exact,
// case-sensitive; a hash index beside the ordered list keeps lookups O(1).
class TKnownMessageList {
public:
  TKnownMessageList();

  // Known when an entry equals uid or equals subject; empty texts never match.
  bool IsKnown(const QString &uid, const QString &subject) const;
  // Appends uid when not empty, else subject when not empty, unless known.
  void Remember(const QString &uid, const QString &subject);

  int Count() const { return FItems.size(); }
  const QStringList &Items() const { return FItems; }
  void Clear(); // program restart (tests)

private:
  QStringList FItems;
  QSet<QString> FIndex;
};

// The one list of the program.
TKnownMessageList &KnownMessageList();
