#pragma once

#include "mail/message/MessageIdentity.h"

#include <QHash>
#include <QString>
#include <vector>

// The identities of one account's messages on which something was decided
// (the once-only actions, or an alert), ordered by when a check last listed
// them. Bounded: beyond Bound entries the ones listed longest ago go, never
// one the latest check listed. With a file (see storage/MessageRecords.h) it
// lives across runs: Load() reads it, Add() appends to it at once, Save()
// replaces it when the set changed.
class TKnownMessageList {
public:
  static constexpr qsizetype Bound = 10000;

  bool IsKnown(TMessageIdentity id) const { return id != 0 && FOrder.contains(id); }
  // Known now, and listed by the current check; appended to the file at once.
  void Add(TMessageIdentity id);
  // Marks an identity as listed by the current check (adding it when new).
  void Touch(TMessageIdentity id);
  // The end of a check's listing: trims to the bound and saves when the set
  // changed. Raises TWriteError when the file cannot be written.
  void EndListing();

  void SetFile(const QString &fileName);
  void Load();
  void Save();

  qsizetype Count() const { return FOrder.size(); }
  // Oldest listing first.
  std::vector<TMessageIdentity> Items() const;
  void Clear();

private:
  QString FFile;
  // Identity -> when a listing last saw it (a step of FSeq).
  QHash<TMessageIdentity, quint64> FOrder;
  quint64 FSeq = 0;
  quint64 FListingStart = 0; // FSeq when the current listing began
  qsizetype FListed = 0;     // identities touched in the current listing
  bool FChanged = false;
};

// One account's handled and alerted messages, read from their files once.
struct TMessageRecords {
  TKnownMessageList Handled;
  TKnownMessageList Alerted;
  bool Loaded = false;
};
