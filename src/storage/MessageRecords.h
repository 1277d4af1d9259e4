#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <vector>

// The files that keep an account's message identities across runs: in the
// message records folder, "{GUID}.handled" (messages whose once-only actions
// were decided) and "{GUID}.alerted" (messages alerted about). Each is a
// mark followed by 8-byte identities, oldest first. A whole file is replaced
// in one rename; between two such saves single identities are appended, so
// that a kill loses at most the one being written (a torn tail is ignored).

enum TMessageRecordKind { mrHandled, mrAlerted };

QString MessageRecordFile(const QString &folder, const QUuid &account, TMessageRecordKind kind);

// The identities of a file, oldest first, each once (where an identity was
// appended again, its last place counts); nothing for a missing or foreign file.
std::vector<quint64> ReadMessageRecords(const QString &fileName);
// Replaces the file with these identities. Raises TWriteError.
void WriteMessageRecords(const QString &fileName, const std::vector<quint64> &ids);
// Adds one identity at the end, making the file when missing. Raises TWriteError.
void AppendMessageRecord(const QString &fileName, quint64 id);
// Removes an account's files (it was deleted).
void DeleteMessageRecords(const QString &folder, const QUuid &account);
