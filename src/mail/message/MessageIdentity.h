#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

class TMailMessage;

// A message's identity within its account, as 64 bits: what the once-only
// actions, "alerted before" and the kept records go by. Made from IMAP's
// UIDVALIDITY and UID, POP3's UIDL, or, where a POP3 server has no UIDL, the
// Message-ID field, else the sender, subject and date fields. The kind is
// part of it, so that no UIDL can pass for a Message-ID. 0 is no identity.
using TMessageIdentity = quint64;

TMessageIdentity ImapIdentity(qint64 uidValidity, qint64 uid);
TMessageIdentity Pop3Identity(QByteArrayView uidl);
// For a message retrieved without a unique id.
TMessageIdentity ContentIdentity(const TMailMessage &message);
