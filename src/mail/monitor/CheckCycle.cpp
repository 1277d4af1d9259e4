#include "mail/monitor/CheckCycle.h"

#include "core/Error.h"
#include "core/Translations.h"

#include <QScopeGuard>
#include <QSet>

namespace {

using TClock = std::chrono::steady_clock;

class TInProgressGuard {
public:
  explicit TInProgressGuard(TCheckContext &context) : FContext(context) {}
  ~TInProgressGuard() { FContext.EndCheck(); }
  TInProgressGuard(const TInProgressGuard &) = delete;
  TInProgressGuard &operator=(const TInProgressGuard &) = delete;

private:
  TCheckContext &FContext;
};

// Balloon lines end in CR LF; a decoded header holding line breaks (the
// Unicode ones included, which some renderers honour) must not add lines of
// its own.
QString OneLine(QString text) {
  for (QChar &c : text)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0x2028) ||
        c == QChar(0x2029) || c == QChar(0x0085) || c == QLatin1Char('\v') ||
        c == QLatin1Char('\f'))
      c = QLatin1Char(' ');
  return text;
}

// One of an item's texts in upper case and UTF-8, as the header's upper-case
// forms are kept.
struct TUpperText {
  QByteArray Text;
  // A lone surrogate has no UTF-8 form; no decoded header text holds one.
  bool CanMatch = true;
  explicit TUpperText(const QString &text)
      : Text(text.toUpper().toUtf8()), CanMatch(QStringView(text).isValidUtf16()) {}
  bool IsEmpty() const { return Text.isEmpty(); }
  bool In(QByteArrayView upper) const { return CanMatch && upper.contains(Text); }
};

// The item's texts, made once per item and cycle step.
struct TUpperItem {
  TUpperText Subject, Sender;
  explicit TUpperItem(const TNotifyItemData &item) : Subject(item.Subject), Sender(item.Sender) {}
};

// Both texts compared in upper case: the header's are made once per header.
bool Matches(const TUpperItem &item, const TMessageHeader &header) {
  if (item.Subject.IsEmpty() && item.Sender.IsEmpty())
    return true;
  const TRecordTexts &upper = header.Upper();
  if (!item.Subject.IsEmpty() && item.Subject.In(upper.Utf8(TRecordTexts::rtSubject)))
    return true;
  return !item.Sender.IsEmpty() && (item.Sender.In(upper.Utf8(TRecordTexts::rtSenderName)) ||
                                    item.Sender.In(upper.Utf8(TRecordTexts::rtSenderAddress)));
}

bool AnyForwards(const TNotifyItems &items) {
  for (const auto &item : items)
    if (item->SendEMail)
      return true;
  return false;
}

} // namespace

void TCheckHost::AccountChecked(const TAccountItemData &, const TAccountStatus &) {}

void TCheckHost::SignInRenewed(const TAccountItemData &account, const QString &refreshToken) {
  try {
    ReplaceRefreshToken(account.FileName, account.OAuth.RefreshToken, refreshToken);
  } catch (const TError &) {
    // Unwritable: the run goes on with the new token in memory, and the old
    // one in the file is usually still good until it lapses.
  }
}

bool TCheckHost::Forward(TCheckContext &context, const TAccountItemData &account,
                         const QString &from, TMailMessage &message) {
  return ForwardEMail(context, account, from, QString(), message, *this);
}

QMap<QString, QString> CommandEnvironment(const TCommandMessage &message) {
  return {{QStringLiteral("VANDREL_SENDER_NAME"), message.SenderName},
          {QStringLiteral("VANDREL_SENDER_ADDRESS"), message.SenderAddress},
          {QStringLiteral("VANDREL_SUBJECT"), message.Subject},
          {QStringLiteral("VANDREL_ACCOUNT"), message.AccountName}};
}

bool NotifyItemMatches(const TNotifyItemData &item, const TMessageHeader &header) {
  return Matches(TUpperItem(item), header);
}

void ProcessNotifyItem(TCheckContext &context, const TNotifyItemData &item, TCheckCycleState &state,
                       TCheckHost &host) {
  const TUpperItem upperItem(item);
  for (TMessageHeader &header : state.Headers) {
    if (header.AlreadyDetected || !Matches(upperItem, header))
      continue;
    header.AlreadyDetected = true;
    ++state.MatchCount;

    // Counted and blinking for, but neither shown nor sounded again.
    const bool alertedBefore =
        state.AlertOnlyNew && state.Alerted && state.Alerted->IsKnown(header.Identity);
    if (item.PlaySound && !alertedBefore && !state.SoundPlayed) {
      state.SoundPlayed = true;
      host.PlaySound(item.AudioFileName, item.AudioLoop);
    }
    if (item.PopUpBalloon && !alertedBefore) {
      QString who = header.SenderName();
      if (who.isEmpty())
        who = header.SenderAddress();
      state.BalloonText += OneLine(who).toUtf8();
      state.BalloonText += ": ";
      state.BalloonText += OneLine(header.Subject()).toUtf8();
      state.BalloonText += "\r\n";
      ++state.BalloonLineCount;
    }

    // Commands and forwards happen once per message, across runs.
    if (state.Handled && state.Handled->IsKnown(header.Identity))
      continue;
    if (item.RunCommand)
      host.RunCommand(item.RunCommandString, {header.SenderName(), header.SenderAddress(),
                                              header.Subject(), state.AccountName});
    if (item.SendEMail && header.IdMessage) {
      const TForwardSettings settings = host.ForwardSettings();
      TMailMessage &message = *header.IdMessage;
      message.SetToList(settings.CC.isEmpty() ? settings.To
                                              : settings.To + QLatin1Char(',') + settings.CC);
      if (!settings.Subject.isEmpty())
        message.SetSubject(settings.Subject + QStringLiteral(" - ") + message.Subject());
      host.Forward(context, host.OutgoingEmailAccount(), settings.From, message);
    }
    // Written as soon as the actions ran: a kill before this line repeats
    // them for this one message at the next start, and for no other.
    if (state.Handled && (item.RunCommand || item.SendEMail))
      state.Handled->Add(header.Identity);
  }
}

// Loads the items of one account GUID; a file that fails is reported once per
// cycle and left out, the others still apply.
class TCheckCycle::TItems {
public:
  TItems(TCheckHost &host, TCycleTimings *timings) : FHost(host), FTimings(timings) {}

  TNotifyItems Load(const QUuid &guid) {
    const auto start = TClock::now();
    TNotifyItems items;
    const std::vector<TSkippedFile> skipped = LoadNotifyItems(items, guid);
    if (FTimings)
      FTimings->FileReading += TClock::now() - start;
    for (const TSkippedFile &file : skipped) {
      if (!FReported.contains(file.FileName)) {
        FReported.insert(file.FileName);
        FHost.ReportSkippedFile(file);
      }
    }
    return items;
  }

private:
  TCheckHost &FHost;
  TCycleTimings *FTimings;
  QSet<QString> FReported;
};

TCheckCycle::TCheckCycle(TCheckContext &context, TCheckHost &host, TCheckScope scope,
                         TCycleTimings *timings)
    : FContext(context), FHost(host), FScope(scope), FTimings(timings),
      FItems(std::make_unique<TItems>(host, timings)) {}

TCheckCycle::~TCheckCycle() = default;

void TCheckCycle::Begin(const TAccountSnapshot &accounts) {
  if (FScope == csAll) {
    // Every account's count is replaced; accounts left out count no more.
    std::vector<QUuid> kept;
    for (const TAccountItemData &account : accounts)
      kept.push_back(account.GUID);
    FContext.RetainMatches(kept);
  }
  for (const TAccountItemData &account : accounts)
    FBalloonParts.emplace_back(account.GUID, QByteArray());
  FHost.TurnOffTrayBlinking();
  FState.AlertOnlyNew = FContext.AlertOnlyNew.load(std::memory_order_relaxed);
  FState.RetrieveFull = AnyForwards(FItems->Load(EmptyGUID));
  for (const TAccountItemData &account : accounts) {
    if (FState.RetrieveFull)
      break;
    FState.RetrieveFull = AnyForwards(FItems->Load(account.GUID));
  }
}

TCheckCycle::TScan TCheckCycle::Scan(const TAccountItemData &account,
                                     TPushCheckChannel *pushConnection) const {
  TScan scan;
  if (FContext.Cancelled())
    return scan;
  const auto scanStart = TClock::now();
  // Held here: an account deleted meanwhile drops its state, not this one.
  const std::shared_ptr<TScanMemory> memory = FContext.MemoryOf(account.GUID);
  switch (account.ServerType) {
  case asPOP3:
    scan.Found =
        QueryPOP3Headers(FContext, account, scan.Headers, FState.RetrieveFull, memory.get());
    break;
  case asIMAP: {
    TPushCheckJob job{account, memory.get(),
                      [&](TImapClient &client, const TImapMailboxState &selected) {
                        return QueryIMAPHeadersOn(FContext, client, selected, account, scan.Headers,
                                                  FState.RetrieveFull, *memory);
                      }};
    if (!pushConnection || pushConnection->Check(job, scan.Found) != poDone)
      scan.Found =
          QueryIMAPHeaders(FContext, account, scan.Headers, FState.RetrieveFull, memory.get());
    break;
  }
  default:
    break; // not an incoming account: nothing to scan
  }
  scan.Scanned = !FContext.Cancelled();
  scan.Took = TClock::now() - scanStart;
  return scan;
}

void TCheckCycle::Process(const TAccountItemData &account, TScan scan) {
  // An ended check goes no further: nothing more is shown or sent.
  if (!scan.Scanned || FContext.Cancelled())
    return;
  TCheckCycleState &state = FState;
  state.Headers = std::move(scan.Headers);
  state.AccountName = account.ItemName;
  const std::shared_ptr<TMessageRecords> records = FContext.RecordsOf(account.GUID);
  state.Handled = &records->Handled;
  state.Alerted = &records->Alerted;
  const auto dropLists = qScopeGuard([&] {
    state.Handled = nullptr;
    state.Alerted = nullptr;
  });
  if (account.ServerType == asPOP3 || account.ServerType == asIMAP)
    FHost.AccountChecked(account, FContext.StatusOf(account.GUID));
  if (FTimings)
    FTimings->Scans += scan.Took;
  const int matchesBefore = state.MatchCount;
  const auto keepMatches =
      qScopeGuard([&] { FContext.SetMatches(account.GUID, state.MatchCount - matchesBefore); });
  if (!scan.Found)
    return;

  state.TotalMessages += static_cast<int>(state.Headers.size());
  const auto keepBalloon = qScopeGuard([&] {
    for (auto &[guid, part] : FBalloonParts)
      if (guid == account.GUID) {
        part += std::exchange(state.BalloonText, QByteArray());
        break;
      }
  });
  for (const QUuid &guid : {EmptyGUID, account.GUID}) {
    const TNotifyItems items = FItems->Load(guid);
    const auto matchStart = TClock::now();
    for (const auto &item : items)
      ProcessNotifyItem(FContext, *item, state, FHost);
    if (FTimings)
      FTimings->Matching += TClock::now() - matchStart;
  }
  // Every listed message is decided now, claimed or not.
  for (const TMessageHeader &header : state.Headers) {
    records->Handled.Touch(header.Identity);
    if (state.AlertOnlyNew && header.AlreadyDetected)
      records->Alerted.Touch(header.Identity);
  }
  records->Handled.EndListing();
  if (state.AlertOnlyNew)
    FAlerted.push_back(records);
  // Freed, not only emptied: the balloon is made after the last account.
  state.Headers = TMessageHeaders();
}

int TCheckCycle::Finish() {
  if (FContext.Cancelled())
    return FState.TotalMessages;
  for (auto &[guid, part] : FBalloonParts)
    FState.BalloonText += std::exchange(part, QByteArray());
  // Both forms at once only for the moment of the conversion.
  const QString text = QString::fromUtf8(std::exchange(FState.BalloonText, QByteArray()));
  if (!text.isEmpty())
    FHost.ShowBalloon(TranslatePlural("TCheckCycle",
                                      QT_TRANSLATE_N_NOOP("TCheckCycle", "Incoming e-mail(s)!"),
                                      FState.BalloonLineCount),
                      text);
  const int count = FContext.TotalMatches();
  FHost.SetNewEmailCount(count);
  if (count > 0)
    FHost.StartTrayBlinking();
  return FState.TotalMessages;
}

std::vector<std::shared_ptr<TMessageRecords>> TCheckCycle::TakeAlerted() {
  return std::exchange(FAlerted, {});
}

void TCheckCycle::SaveAlerted(const std::vector<std::shared_ptr<TMessageRecords>> &alerted) {
  // Saved once shown: a kill before it alerts these messages again rather
  // than never.
  for (const std::shared_ptr<TMessageRecords> &records : alerted)
    records->Alerted.EndListing();
}

std::optional<int> CheckEmails(TCheckContext &context, TCheckHost &host,
                               const TAccountSnapshot &accounts, TCycleTimings *timings,
                               TCheckScope scope) {
  if (!context.BeginCheck())
    return std::nullopt;
  TInProgressGuard guard(context);
  TCheckCycle cycle(context, host, scope, timings);
  cycle.Begin(accounts);
  for (const TAccountItemData &account : accounts) {
    if (context.Cancelled())
      break;
    cycle.Process(account, cycle.Scan(account));
  }
  const int total = cycle.Finish();
  if (!context.Cancelled())
    TCheckCycle::SaveAlerted(cycle.TakeAlerted());
  return total;
}
