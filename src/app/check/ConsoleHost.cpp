#include "ConsoleHost.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

namespace {

QString JsonBool(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Mail and server texts must not reach a terminal as control sequences or
// line breaks that could pass for lines of ours.
QString Printable(QString text) {
  for (QChar &c : text)
    if (c.category() == QChar::Other_Control)
      c = QLatin1Char(' ');
  return text;
}

} // namespace

QString JsonQuote(const QString &text) {
  // Let Qt do the escaping, then drop the enclosing brackets of the array.
  const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

TConsoleHost::TConsoleHost(TShellOpener &shell, bool dryRun, bool json)
    : FShell(shell), FDryRun(dryRun), FJson(json), FOut(stdout), FErr(stderr) {}

void TConsoleHost::Event(std::initializer_list<std::pair<const char *, QString>> fields) {
  QString line = QStringLiteral("{");
  bool first = true;
  for (const auto &[key, value] : fields) {
    if (!first)
      line += QLatin1Char(',');
    first = false;
    line += JsonQuote(QString::fromLatin1(key)) + QLatin1Char(':') + value;
  }
  FOut << line << "}\n";
  FOut.flush();
}

void TConsoleHost::BeginCycle(int number) {
  if (FJson)
    Event({{"event", JsonQuote(QStringLiteral("cycle"))}, {"number", QString::number(number)}});
  else
    FOut << tr("Check %1").arg(number) << '\n';
  FOut.flush();
}

void TConsoleHost::AccountChecked(const TAccountItemData &account, const TAccountStatus &status) {
  QString result = QStringLiteral("{\"name\":") + JsonQuote(account.ItemName) +
                   QStringLiteral(",\"checked\":") + JsonQuote(status.When.toString(Qt::ISODate)) +
                   QStringLiteral(",\"ok\":") +
                   (status.Outcome == aoOk ? QStringLiteral("true") : QStringLiteral("false"));
  if (status.Outcome == aoOk)
    result += QStringLiteral(",\"messages\":") + QString::number(status.Messages);
  else
    result += QStringLiteral(",\"error\":") + JsonQuote(status.Reason);
  FAccountResults << result + QLatin1Char('}');
}

void TConsoleHost::EndCycle(int totalMessages) {
  const QString accounts =
      QLatin1Char('[') + FAccountResults.join(QLatin1Char(',')) + QLatin1Char(']');
  FAccountResults.clear();
  if (FJson)
    Event({{"event", JsonQuote(QStringLiteral("total"))},
           {"value", QString::number(totalMessages)},
           {"accounts", accounts}});
  else
    FOut << tr("There are a total of %1 messages in the inbox.").arg(totalMessages) << '\n';
  FOut.flush();
}

void TConsoleHost::ShowBalloon(const QString &title, const QString &text) {
  if (FJson) {
    Event({{"event", JsonQuote(QStringLiteral("balloon"))},
           {"title", JsonQuote(title)},
           {"text", JsonQuote(text)}});
    return;
  }
  FOut << tr("Balloon: %1").arg(Printable(title)) << '\n';
  for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
    FOut << "  " << Printable(line) << '\n';
  FOut.flush();
}

void TConsoleHost::SetNewEmailCount(int count) {
  if (FJson)
    Event({{"event", JsonQuote(QStringLiteral("count"))}, {"value", QString::number(count)}});
  else
    FOut << tr("New e-mail count: %1").arg(count) << '\n';
  FOut.flush();
}

void TConsoleHost::PlaySound(const QString &audioFileName, bool loop) {
  // The checker has no audio output: it names the file the tray program would play.
  const QString file = QFileInfo(audioFileName).isFile() ? audioFileName : FDefaultSound;
  if (FJson)
    Event({{"event", JsonQuote(QStringLiteral("sound"))},
           {"file", JsonQuote(file)},
           {"loop", JsonBool(loop)}});
  else
    FOut << (loop ? tr("Sound: %1 (loop)") : tr("Sound: %1")).arg(Printable(file)) << '\n';
  FOut.flush();
}

void TConsoleHost::ShellOpen(const QString &command) {
  RunCommand(command, {});
}

void TConsoleHost::RunCommand(const QString &command, const TCommandMessage &message) {
  const bool ran = !FDryRun && ::RunCommand(FShell, command, CommandEnvironment(message));
  if (FJson)
    Event({{"event", JsonQuote(QStringLiteral("command"))},
           {"command", JsonQuote(command)},
           {"ran", JsonBool(ran)}});
  else if (FDryRun)
    FOut << tr("Would run: %1").arg(Printable(command)) << '\n';
  else
    FOut << (ran ? tr("Ran: %1") : tr("Could not run: %1")).arg(Printable(command)) << '\n';
  FOut.flush();
}

void TConsoleHost::ReportSkippedFile(const TSkippedFile &file) {
  if (FJson)
    Event({{"event", JsonQuote(QStringLiteral("skipped"))},
           {"file", JsonQuote(file.FileName)},
           {"error", JsonQuote(file.Error)}});
  else
    FErr << tr("Skipped %1: %2").arg(Printable(file.FileName), Printable(file.Error)) << '\n';
  FErr.flush();
}

bool TConsoleHost::Forward(TCheckContext &context, const TAccountItemData &account,
                           const QString &from, TMailMessage &message) {
  bool ok = false;
  QString error;
  if (FDryRun) {
    error = QStringLiteral("not sent (dry run)"); // a JSON value only
  } else {
    FLastWarning.clear();
    ok = TCheckHost::Forward(context, account, from, message);
    error = FLastWarning;
  }
  const QString to = message.ToAddresses().join(QStringLiteral(", "));
  if (FJson) {
    Event({{"event", JsonQuote(QStringLiteral("forward"))},
           {"to", JsonQuote(to)},
           {"subject", JsonQuote(message.Subject())},
           {"ok", JsonBool(ok)},
           {"error", JsonQuote(error)}});
  } else if (FDryRun) {
    FOut << tr("Would forward to %1: %2").arg(Printable(to), Printable(message.Subject())) << '\n';
  } else if (ok) {
    FOut << tr("Forwarded to %1: %2").arg(Printable(to), Printable(message.Subject())) << '\n';
  }
  FOut.flush();
  return ok;
}

void TConsoleHost::ShowForwardWarning(const QString &text) {
  static const QString prefix = QStringLiteral("ERROR: ");
  FLastWarning = text.startsWith(prefix) ? text.mid(prefix.size()) : text;
  FErr << Printable(text) << '\n';
  FErr.flush();
}
