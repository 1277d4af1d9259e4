#include "mail/imap/ImapScan.h"

#include "core/Error.h"
#include "mail/message/BodyStore.h"
#include "mail/message/MailMessage.h"
#include "mail/monitor/ScanMemory.h"

namespace {

constexpr qint64 MaxImapMessages = 1000000;
constexpr int MaxRefusedFetches = 16;

} // namespace

TImapScan::TImapScan(TCheckContext &context, const TAccountItemData &account,
                     TMessageHeaders &headers, bool retrieveFull, TScanMemory *memory)
    : FContext(context), FClient(context, account), FHeaders(headers), FRetrieveFull(retrieveFull), FMemory(memory),
      FQueue(0, 48) {}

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
  FClient.Connect();
  const bool condStore = FMemory && FClient.Offers("CONDSTORE");
  const bool pipelined = FContext.Settings.Pipelining;
  const QByteArray selectTag = FClient.SendSelect(QStringLiteral("INBOX"), condStore);
  // Answered BAD when the selection failed; LOGOUT reads past it then.
  QByteArray searchTag = pipelined ? FClient.SendSearchUnseen() : QByteArray();
  const TImapMailboxState state = FClient.ReadSelect(selectTag);
  if (!state.Ok)
    return false;
  // As for POP3's STAT: beyond a million the mailbox is not one we can list.
  if (state.Exists > MaxImapMessages)
    throw TMailError(
        QStringLiteral("Protocol error: the server reported %1 messages").arg(state.Exists));
  if (searchTag.isEmpty())
    searchTag = FClient.SendSearchUnseen();
  const auto unseen = FClient.ReadSearch(searchTag, std::max<qint64>(state.Exists, 1));
  if (!unseen)
    throw TMailError(QStringLiteral("The server refused SEARCH UNSEEN"));

  const TImapMark mark{state.UidValidity, state.UidNext, state.HighestModSeq, state.Exists};
  if (FMemory && ReuseKept(mark, unseen->size())) {
    FClient.SendLogout();
    return true;
  }

  FQueue = TScanQueue(FContext.Settings.PipelineLimit(true), 48);
  FHeaders.resize(unseen->size());
  FListed.assign(unseen->size(), false);
  size_t nextEntry = 0;
  const auto next = [&]() -> std::optional<TScanStep> {
    if (nextEntry >= unseen->size())
      return std::nullopt;
    const size_t entry = nextEntry++;
    return TScanStep{TScanStep::skHeader, (*unseen)[entry], entry, {}};
  };
  const auto send = [&](const TScanStep &step) { return Send(step); };
  for (;;) {
    FQueue.Fill(send, next);
    // Nothing more can follow: LOGOUT leaves with this batch.
    if (FQueue.Pipelined() && FQueue.AllSent() && (!FRetrieveFull || FHeadersWaiting == 0))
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
  if (FMemory && condStore)
    FMemory->KeepImap(mark, FHeaders);
  return true;
}

// The kept records stand for the mailbox when its mark is the remembered
// one, the server still counts as many unseen messages, and no new message
// among them would have to be fetched whole for forwarding.
bool TImapScan::ReuseKept(const TImapMark &mark, size_t unseen) {
  const auto kept = FMemory->UnchangedSince(mark);
  if (!kept || kept->size() > unseen)
    return false;
  FHeaders.resize(kept->size());
  for (size_t i = 0; i < kept->size(); ++i)
    (*kept)[i].FillIn(FHeaders[i]);
  if (FRetrieveFull)
    for (const TMessageHeader &header : FHeaders)
      if (!IsKnownRecord(FContext, header)) {
        FHeaders.clear();
        return false;
      }
  return true;
}

QByteArray TImapScan::Send(const TScanStep &step) {
  if (step.Kind == TScanStep::skHeader) {
    ++FHeadersWaiting;
    return FClient.SendFetch(step.Number, "BODY.PEEK[HEADER]", fsHeader);
  }
  return FClient.SendFetch(step.Number, "BODY.PEEK[]", fsWhole);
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
  FillRecord(FContext, header, fetch.Message ? std::move(fetch.Message) : std::make_unique<TMailMessage>(),
             fetch.Uid, FRetrieveFull);
  if (FRetrieveFull && !IsKnownRecord(FContext, header))
    FQueue.FollowUps.push_back({TScanStep::skWhole, step.Number, step.Entry, {}});
}

void TImapScan::OnWhole(const TScanStep &step) {
  TImapFetch fetch = FClient.ReadFetch(step.Tag, step.Number);
  TMessageHeader &header = FHeaders[step.Entry];
  // Refused: the entry keeps the identity of its header, which forwarding
  // will not send.
  if (fetch.Ok && fetch.Message)
    FillRecord(FContext, header, std::move(fetch.Message), fetch.Uid.isEmpty() ? header.UID : fetch.Uid,
               true);
}
