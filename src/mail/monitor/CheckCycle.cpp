#include "mail/monitor/CheckCycle.h"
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

// The item's texts in upper case, made once per item and cycle step.
struct TUpperItem {
  QString Subject, Sender;
  explicit TUpperItem(const TNotifyItemData &item)
      : Subject(item.Subject.toUpper()), Sender(item.Sender.toUpper()) {}
};

// Both texts compared in upper case: the header's are made once per header.
bool Matches(const TUpperItem &item, const TMessageHeader &header) {
  if (item.Subject.isEmpty() && item.Sender.isEmpty())
    return true;
  const TMessageHeader::TUpper &upper = header.Upper();
  if (!item.Subject.isEmpty() && upper.Subject.contains(item.Subject))
    return true;
  return !item.Sender.isEmpty() &&
         (upper.SenderName.contains(item.Sender) || upper.SenderAddress.contains(item.Sender));
}

// Loads the items of one account GUID; a file that fails is reported once per
// cycle and left out, the others still apply.
class TItemLoader {
public:
  TItemLoader(TCheckHost &host, TCycleTimings *timings) : FHost(host), FTimings(timings) {}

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

bool AnyForwards(const TNotifyItems &items) {
  for (const auto &item : items)
    if (item->SendEMail)
      return true;
  return false;
}

} // namespace

void TCheckHost::AccountChecked(const TAccountItemData &, const TAccountStatus &) {}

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
        state.AlertOnlyNew &&
        context.AlertedMessages.IsKnown(header.UID, header.Subject, header.Fallback);
    if (item.PlaySound && !alertedBefore && !state.SoundPlayed) {
      state.SoundPlayed = true;
      host.PlaySound(item.AudioFileName, item.AudioLoop);
    }
    if (item.PopUpBalloon && !alertedBefore) {
      const QString who = header.SenderName.isEmpty() ? header.SenderAddress : header.SenderName;
      state.BalloonText +=
          OneLine(who) + QStringLiteral(": ") + OneLine(header.Subject) + QStringLiteral("\r\n");
      ++state.BalloonLineCount;
    }

    // Commands and forwards happen once per message and program run.
    if (context.KnownMessages.IsKnown(header.UID, header.Subject, header.Fallback))
      continue;
    if (item.RunCommand)
      host.RunCommand(item.RunCommandString,
                      {header.SenderName, header.SenderAddress, header.Subject, state.AccountName});
    if (item.SendEMail && header.IdMessage) {
      const TForwardSettings settings = host.ForwardSettings();
      TMailMessage &message = *header.IdMessage;
      message.SetToList(settings.CC.isEmpty() ? settings.To
                                              : settings.To + QLatin1Char(',') + settings.CC);
      if (!settings.Subject.isEmpty())
        message.SetSubject(settings.Subject + QStringLiteral(" - ") + message.Subject());
      host.Forward(context, host.OutgoingEmailAccount(), settings.From, message);
    }
  }
}

std::optional<int> CheckEmails(TCheckContext &context, TCheckHost &host,
                               const TAccountSnapshot &accounts, TCycleTimings *timings,
                               TCheckScope scope) {
  if (!context.BeginCheck())
    return std::nullopt;
  TInProgressGuard guard(context);
  if (scope == csAll)
    context.ClearMatches();

  host.TurnOffTrayBlinking();
  TCheckCycleState state;
  state.AlertOnlyNew = context.AlertOnlyNew.load(std::memory_order_relaxed);
  TItemLoader loader(host, timings);

  state.RetrieveFull = AnyForwards(loader.Load(EmptyGUID));
  for (const TAccountItemData &account : accounts) {
    if (state.RetrieveFull)
      break;
    state.RetrieveFull = AnyForwards(loader.Load(account.GUID));
  }

  for (const TAccountItemData &account : accounts) {
    // An ended check goes no further: nothing more is shown or sent.
    if (context.Cancelled())
      break;
    state.Headers.clear();
    state.AccountName = account.ItemName;
    const auto scanStart = TClock::now();
    bool found = false;
    switch (account.ServerType) {
    case asPOP3:
      found = QueryPOP3Headers(context, account, state.Headers, state.RetrieveFull,
                               &context.AccountState(account.GUID).Memory);
      break;
    case asIMAP:
      found = QueryIMAPHeaders(context, account, state.Headers, state.RetrieveFull,
                               &context.AccountState(account.GUID).Memory);
      break;
    default:
      break; // not an incoming account: nothing to scan
    }
    if (context.Cancelled())
      break;
    if (account.ServerType == asPOP3 || account.ServerType == asIMAP)
      host.AccountChecked(account, context.StatusOf(account.GUID));
    if (timings)
      timings->Scans += TClock::now() - scanStart;
    const int matchesBefore = state.MatchCount;
    const auto keepMatches =
        qScopeGuard([&] { context.SetMatches(account.GUID, state.MatchCount - matchesBefore); });
    if (!found)
      continue;

    state.TotalMessages += static_cast<int>(state.Headers.size());
    for (const QUuid &guid : {EmptyGUID, account.GUID}) {
      const TNotifyItems items = loader.Load(guid);
      const auto matchStart = TClock::now();
      for (const auto &item : items)
        ProcessNotifyItem(context, *item, state, host);
      if (timings)
        timings->Matching += TClock::now() - matchStart;
    }
    for (const TMessageHeader &header : state.Headers) {
      context.KnownMessages.Remember(header.UID, header.Subject, header.Fallback);
      if (header.AlreadyDetected)
        context.AlertedMessages.Remember(header.UID, header.Subject, header.Fallback);
    }
  }
  if (context.Cancelled())
    return state.TotalMessages;

  if (!state.BalloonText.isEmpty())
    host.ShowBalloon(TranslatePlural("TCheckCycle",
                                     QT_TRANSLATE_N_NOOP("TCheckCycle", "Incoming e-mail(s)!"),
                                     state.BalloonLineCount),
                     state.BalloonText);
  const int count = scope == csAll ? state.MatchCount : context.TotalMatches();
  host.SetNewEmailCount(count);
  if (count > 0)
    host.StartTrayBlinking();
  return state.TotalMessages;
}
