#include "mail/imap/ImapScan.h"

#include "core/Error.h"
#include "mail/message/BodyStore.h"
#include "mail/message/MailMessage.h"
#include "mail/scan/ScanMemory.h"

namespace {

constexpr qint64 MaxImapMessages = 1000000;
constexpr int MaxRefusedFetches = 16;

} // namespace

TImapScan::TImapScan(TConnectionEnv &context, const TAccountItemData &account,
                     TMessageHeaders &headers, bool retrieveFull, TScanMemory *memory,
                     TDecidedTest decided)
    : FContext(context), FOwnClient(std::make_unique<TImapClient>(context, account)),
      FClient(*FOwnClient), FHeaders(headers), FRetrieveFull(retrieveFull), FMemory(memory),
      FDecided(std::move(decided)), FQueue(0, 48) {}

TImapScan::TImapScan(TImapClient &client, const TImapMailboxState &selected,
                     TMessageHeaders &headers, bool retrieveFull, TScanMemory *memory,
                     TDecidedTest decided)
    : FContext(client.Environment()), FClient(client), FSelected(selected), FHeaders(headers),
      FRetrieveFull(retrieveFull), FMemory(memory), FDecided(std::move(decided)), FQueue(0, 48) {}

// A server that refuses every FETCH would otherwise list every unseen
// message as an empty entry.
void TImapScan::Judge(bool ok) {
  FRefusedInARow = ok ? 0 : FRefusedInARow + 1;
  if (FRefusedInARow >= MaxRefusedFetches)
    throw TMailError(
        QStringLiteral("The server refused %1 FETCH commands in a row").arg(MaxRefusedFetches));
}

bool TImapScan::Run() {
  FClient.SetBodyBudget(std::make_shared<TBodyBudget>());
  TImapMailboxState state;
  QByteArray searchTag;
  qint64 limit = MaxImapMessages;
  if (FSelected) {
    // Messages may arrive while the search runs: no count said before it
    // bounds the answer, only the scan's own limit.
    state = *FSelected;
    searchTag = FClient.SendSearchUnseen(true);
  } else {
    FClient.Connect();
    const bool pipelined = FContext.Settings.Pipelining;
    const QByteArray selectTag = FClient.SendSelect(QStringLiteral("INBOX"), false);
    // Answered BAD when the selection failed; LOGOUT reads past it then.
    searchTag = pipelined ? FClient.SendSearchUnseen(true) : QByteArray();
    state = FClient.ReadSelect(selectTag);
    if (!state.Ok)
      return false;
    // As for POP3's STAT: beyond a million the mailbox is not one we can list.
    if (state.Exists > MaxImapMessages)
      throw TMailError(
          QStringLiteral("Protocol error: the server reported %1 messages").arg(state.Exists));
    if (searchTag.isEmpty())
      searchTag = FClient.SendSearchUnseen(true);
    limit = std::max<qint64>(state.Exists, 1);
  }
  const auto unseen = FClient.ReadSearch(searchTag, limit);
  if (!unseen)
    throw TMailError(QStringLiteral("The server refused SEARCH UNSEEN"));

  // UIDs name messages only under one UIDVALIDITY: another one, or none
  // said, and nothing kept counts.
  FUidValidity = state.UidValidity;
  if (FMemory) {
    FMemory->BeginImap(FUidValidity);
    if (FUidValidity == 0)
      FMemory->Invalidate();
  }

  FQueue = TScanQueue(FContext.Settings.PipelineLimit(true), 56);
  FHeaders.resize(unseen->size());
  FListed.assign(unseen->size(), false);
  size_t nextEntry = 0;
  const auto next = [&]() -> std::optional<TScanStep> {
    for (; nextEntry < unseen->size(); ++nextEntry) {
      const size_t entry = nextEntry;
      const qint64 uid = (*unseen)[entry];
      if (FMemory)
        if (const TKeptRecord *kept = FMemory->Record(ImapIdentity(FUidValidity, uid))) {
          kept->FillIn(FHeaders[entry]);
          FListed[entry] = true;
          if (FRetrieveFull && !IsKnownRecord(FDecided, FHeaders[entry]))
            FQueue.FollowUps.push_back({TScanStep::skWhole, uid, entry, {}});
          continue;
        }
      ++nextEntry;
      return TScanStep{TScanStep::skHeader, uid, entry, {}};
    }
    return std::nullopt;
  };
  const auto send = [&](const TScanStep &step) { return Send(step); };
  for (;;) {
    FQueue.Fill(send, next);
    // Nothing more can follow: LOGOUT leaves with this batch.
    if (FOwnClient && FQueue.Pipelined() && FQueue.AllSent() &&
        (!FRetrieveFull || FHeadersWaiting == 0))
      FClient.SendLogout();
    if (!FQueue.Waiting())
      break;
    const TScanStep step = FQueue.Next();
    if (step.Kind == TScanStep::skHeader)
      OnHeader(step);
    else
      OnWhole(step);
  }
  // A header fetch answered OK without its header: the message went away
  // (expunged elsewhere), and an entry without fields would only show as an
  // empty line.
  size_t kept = 0;
  for (size_t i = 0; i < FHeaders.size(); ++i)
    if (FListed[i]) {
      if (kept != i)
        FHeaders[kept] = std::move(FHeaders[i]);
      ++kept;
    }
  FHeaders.resize(kept);
  if (FMemory && FUidValidity != 0)
    FMemory->Keep(FHeaders);
  return true;
}

QByteArray TImapScan::Send(const TScanStep &step) {
  if (step.Kind == TScanStep::skHeader) {
    ++FHeadersWaiting;
    return FClient.SendFetch(step.Number, "UID BODY.PEEK[HEADER]", fsHeader, true);
  }
  return FClient.SendFetch(step.Number, "UID BODY.PEEK[]", fsWhole, true);
}

void TImapScan::OnHeader(const TScanStep &step) {
  --FHeadersWaiting;
  TImapFetch fetch = FClient.ReadFetch(step.Tag, step.Number);
  Judge(fetch.Ok);
  if (fetch.Ok && !fetch.Message)
    return;
  // A refused header fetch still lists the message, with empty fields.
  TMessageHeader &header = FHeaders[step.Entry];
  FListed[step.Entry] = true;
  FillRecord(FContext, header,
             fetch.Message ? std::move(fetch.Message) : std::make_unique<TMailMessage>(),
             QString::number(step.Number), ImapIdentity(FUidValidity, step.Number), FRetrieveFull);
  if (FRetrieveFull && !IsKnownRecord(FDecided, header))
    FQueue.FollowUps.push_back({TScanStep::skWhole, step.Number, step.Entry, {}});
}

void TImapScan::OnWhole(const TScanStep &step) {
  TImapFetch fetch = FClient.ReadFetch(step.Tag, step.Number);
  TMessageHeader &header = FHeaders[step.Entry];
  // Refused: the entry keeps the identity of its header, which forwarding
  // will not send.
  if (fetch.Ok && fetch.Message)
    FillRecord(FContext, header, std::move(fetch.Message), header.UID(), header.Identity, true);
}
