#include "mail/pop3/Pop3Scan.h"

#include "core/Error.h"
#include "mail/message/BodyStore.h"
#include "mail/message/MailMessage.h"
#include "mail/pop3/Pop3Client.h"
#include "mail/scan/ScanMemory.h"
#include "mail/scan/ScanQueue.h"

namespace {

// The largest whole message a POP3 scan takes.
constexpr qsizetype MaxPop3Message = qsizetype(256) << 20;
// A unique-id listing: at most 70 characters of id per line (RFC 1939).
constexpr qsizetype MaxUidLength = 70;

// The identities of the "n id" lines of a UIDL listing (8 bytes each: a
// maildrop of 100 000 holds no id text); nothing when they do not list
// messages 1 to count in order (a listing we cannot trust is not used at all).
std::optional<std::vector<TMessageIdentity>> ReadUidl(TPop3Client &client, int count) {
  std::vector<TMessageIdentity> ids;
  ids.reserve(std::min(count, 4096));
  bool sane = true;
  QByteArray line;
  client.ReadMultiLineTo(
      [&](const char *data, qsizetype size) {
        // Each line comes with its CRLF, in one piece or two.
        line.append(data, size);
        if (line.endsWith("\r\n")) {
          line.chop(2);
          const qsizetype space = line.indexOf(' ');
          bool ok = false;
          const qsizetype number = space > 0 ? line.first(space).toLongLong(&ok) : 0;
          const QByteArray id = space > 0 ? line.sliced(space + 1).trimmed() : QByteArray();
          if (!ok || number != qsizetype(ids.size()) + 1 || number > count || id.isEmpty() ||
              id.size() > MaxUidLength)
            sane = false;
          else
            ids.push_back(Pop3Identity(id));
          line.clear();
        }
      },
      qsizetype(count + 1) * (MaxUidLength + 12));
  if (!sane || qsizetype(ids.size()) != count)
    return std::nullopt;
  return ids;
}

TMessageIdentity IdentityOf(const std::optional<std::vector<TMessageIdentity>> &ids, size_t entry) {
  return ids ? (*ids)[entry] : 0;
}

} // namespace

void ScanPop3(TConnectionEnv &context, const TAccountItemData &account, TMessageHeaders &headers,
              bool retrieveFull, TScanMemory *memory, const TDecidedTest &decided) {
  TPop3Client client(context, account);
  TScanQueue queue(0, 24);
  const auto budget = std::make_shared<TBodyBudget>();
  try {
    client.SetLoginFollowUps(memory ? QByteArrayList{"STAT", "UIDL"} : QByteArrayList{"STAT"});
    client.Connect();
    const bool pipelined = client.OffersPipelining() && context.Settings.Pipelining;
    if (!client.LoginFollowUpsSent()) {
      client.SendCommand("STAT");
      if (memory && pipelined)
        client.SendCommand("UIDL");
    }
    const int count = client.ReadStat();
    // The unique ids are the messages' identities; without a listing we can
    // trust (or in a one-off scan, which asks for none), each message's
    // fields make its identity.
    std::optional<std::vector<TMessageIdentity>> ids;
    if (memory) {
      if (!pipelined)
        client.SendCommand("UIDL");
      if (client.ReadStatus().startsWith("+OK"))
        ids = ReadUidl(client, count);
    }
    // Without a trusted listing, entries are made as the headers come: a
    // STAT count alone allocates nothing.
    if (ids)
      headers.resize(ids->size());

    queue = TScanQueue(context.Settings.PipelineLimit(pipelined), 24);
    int nextTop = 1;
    const auto next = [&]() -> std::optional<TScanStep> {
      for (; nextTop <= count; ++nextTop) {
        const int number = nextTop;
        if (ids && memory) {
          const TMessageIdentity id = (*ids)[number - 1];
          if (const TKeptRecord *kept = memory->Record(id)) {
            TMessageHeader &header = headers[number - 1];
            kept->FillIn(header);
            if (retrieveFull && !IsKnownRecord(decided, header))
              queue.FollowUps.push_back({TScanStep::skWhole, number, size_t(number - 1), {}});
            continue;
          }
        }
        ++nextTop;
        return TScanStep{TScanStep::skHeader, number, size_t(number - 1), {}};
      }
      return std::nullopt;
    };
    int headersWaiting = 0;
    const auto send = [&](const TScanStep &step) {
      if (step.Kind == TScanStep::skHeader) {
        client.SendTop(int(step.Number));
        ++headersWaiting;
      } else {
        client.SendRetr(int(step.Number));
      }
      return QByteArray();
    };
    const auto append = [](TMessageBuilder &builder) {
      return [&builder](const char *data, qsizetype size) { builder.Append(data, size); };
    };
    for (;;) {
      queue.Fill(send, next);
      if (pipelined && queue.AllSent() && (!retrieveFull || headersWaiting == 0))
        client.SendQuit();
      if (!queue.Waiting())
        break;
      const TScanStep step = queue.Next();
      if (step.Kind == TScanStep::skHeader) {
        --headersWaiting;
        const QByteArray status = client.ReadStatus();
        if (!status.startsWith("+OK"))
          throw TMailError(ReplyText(status, SecretForms(account.LoginName, account.Password)));
        TMessageBuilder builder(true, {}, &context.Stats.ParseNs);
        client.ReadMultiLineTo(append(builder), MaxHeaderBytes);
        if (!ids)
          headers.emplace_back();
        TMessageHeader &header = headers[step.Entry];
        // As a POP3 retrieval carries no unique id, UID stays empty: the
        // identity holds the UIDL.
        FillRecord(context, header, builder.Finish(), QString(), IdentityOf(ids, step.Entry),
                   retrieveFull);
        if (retrieveFull && !IsKnownRecord(decided, header))
          queue.FollowUps.push_back({TScanStep::skWhole, step.Number, step.Entry, {}});
      } else {
        // A refused RETR is not an error: the entry keeps the identity of
        // its header, which forwarding will not send.
        if (client.ReadStatus(true).startsWith("+OK")) {
          TMessageBuilder builder(false, budget, &context.Stats.ParseNs);
          client.ReadMultiLineTo(append(builder), MaxPop3Message);
          TMessageHeader &header = headers[step.Entry];
          FillRecord(context, header, builder.Finish(), header.UID(), header.Identity, true);
        }
      }
    }
    if (memory) {
      if (ids)
        memory->Keep(headers);
      else
        memory->Invalidate();
    }
  } catch (const std::exception &) {
    // Answers still on their way are read first, so that QUIT gets its own.
    try {
      while (client.IsConnected() && queue.Waiting()) {
        queue.Next();
        if (client.ReadStatus().startsWith("+OK"))
          client.ReadMultiLineTo([](const char *, qsizetype) {}, MaxPop3Message);
      }
    } catch (const std::exception &) {
      // The conversation is beyond repair: Quit() sees that and only closes.
    }
    client.Quit();
    throw;
  }
  client.Quit();
}
