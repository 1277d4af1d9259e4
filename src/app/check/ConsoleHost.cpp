/*
 * Lets the check cycle run in a terminal: each hook it calls prints a translated text line or,
 * with json set, one JSON object per line on standard output, while skipped files and forward
 * warnings go to standard error. Account results are collected by AccountChecked and printed
 * together by EndCycle, so each cycle expects BeginCycle, then the AccountChecked calls, then
 * EndCycle. Commands run through the shell opener and mail is forwarded through the base host,
 * unless dryRun is set; then only what would happen is printed. JSON strings come from
 * AppendEscaped, and WriteQuoted streams a large balloon text in pieces.
 */
#include "ConsoleHost.h"

#include <QFileInfo>
#include <cstdio>

namespace {

// An unquoted JSON literal, for values that Event inserts as they are.
QString JsonBool(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Mail and server texts must not reach a terminal as control sequences or
// line breaks that could pass for lines of ours.
QString Printable(QString text) {
  // Replaces every character of Unicode category Cc (ESC, CR, LF, TAB and the like) with a space,
  // and leaves all other characters alone. The text is taken by value, so the caller's string
  // keeps its characters.
  for (QChar &c : text)
    if (c.category() == QChar::Other_Control)
      c = QLatin1Char(' ');
  return text;
}

} // namespace

namespace {

// JSON string escapes of text, added to out.
void AppendEscaped(QString &out, QStringView text) {
  static const char Hex[] = "0123456789abcdef";
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    switch (u) {
    case u'"':
      out += QLatin1String("\\\"");
      break;
    case u'\\':
      out += QLatin1String("\\\\");
      break;
    case u'\n':
      out += QLatin1String("\\n");
      break;
    case u'\r':
      out += QLatin1String("\\r");
      break;
    case u'\t':
      out += QLatin1String("\\t");
      break;
    case u'\b':
      out += QLatin1String("\\b");
      break;
    case u'\f':
      out += QLatin1String("\\f");
      break;
    default:
      if (u < 0x20) {
        out += QLatin1String("\\u00");
        out += QLatin1Char(Hex[u >> 4]);
        out += QLatin1Char(Hex[u & 15]);
      } else {
        out += c;
      }
    }
  }
}

// The same quoted, piece by piece into a stream: a balloon of 100 000 lines
// is never held a second time, escaped or encoded.
void WriteQuoted(QTextStream &out, QStringView text) {
  // Each piece of at most 4096 UTF-16 units is escaped into one reused buffer, and the reserve of
  // 6144 is only a starting size. A text of 10 000 units is done as pieces at 0, 4096 and 8192,
  // and the last piece is 1808 long. The flush after each piece lets the encoded bytes leave the
  // stream before the next piece is built.
  constexpr qsizetype Piece = 4096;
  QString buffer;
  buffer.reserve(Piece + Piece / 2);
  out << '"';
  for (qsizetype at = 0; at < text.size(); at += Piece) {
    buffer.clear();
    AppendEscaped(buffer, text.mid(at, Piece));
    out << buffer;
    out.flush();
  }
  out << '"';
}

} // namespace

// Always returns a quoted string: the text a"b comes back as "a\"b". Numbers and booleans are
// formed with QString::number and JsonBool instead.
QString JsonQuote(const QString &text) {
  QString quoted;
  quoted.reserve(text.size() + 2);
  quoted += QLatin1Char('"');
  AppendEscaped(quoted, text);
  quoted += QLatin1Char('"');
  return quoted;
}

// FOut writes to stdout and FErr to stderr. Every method flushes after it writes, so each line
// appears at once, even through a pipe.
TConsoleHost::TConsoleHost(TShellOpener &shell, bool dryRun, bool json)
    : FShell(shell), FDryRun(dryRun), FJson(json), FOut(stdout), FErr(stderr) {}

// Values are written as given, so callers must pass text that is already JSON (from JsonQuote,
// JsonBool, QString::number or a built array). Keys are not escaped, so only the literal key names
// used in this file belong here.
void TConsoleHost::Event(std::initializer_list<std::pair<const char *, QString>> fields) {
  // Field by field: the line is never built whole.
  FOut << '{';
  bool first = true;
  for (const auto &[key, value] : fields) {
    if (!first)
      FOut << ',';
    first = false;
    FOut << '"' << key << "\":" << value;
  }
  FOut << "}\n";
  FOut.flush();
}

void TConsoleHost::BeginCycle(int number) {
  if (FJson)
    Event({{"event", JsonQuote(QStringLiteral("cycle"))}, {"number", QString::number(number)}});
  else
    FOut << tr("Check %1").arg(number) << '\n';
  FOut.flush();
}

// Builds this account's JSON object now but prints nothing; EndCycle prints it. An aoOk outcome
// adds the message count, and any other outcome adds the reason as "error". Results are collected
// in text mode too, where EndCycle drops them.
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
  // Joins the held objects into one array and clears the list before printing, so the next cycle
  // starts empty even in text mode, where the array is not used. If no account was checked, the
  // value is [].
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

// In JSON the text goes through WriteQuoted rather than JsonQuote, so a huge balloon is never
// copied whole. In text mode each non-empty line split at CRLF is printed indented; a text broken
// only by LF stays one line, and Printable turns its breaks into spaces.
void TConsoleHost::ShowBalloon(const QString &title, const QString &text) {
  if (FJson) {
    FOut << "{\"event\":\"balloon\",\"title\":" << JsonQuote(title) << ",\"text\":";
    WriteQuoted(FOut, text);
    FOut << "}\n";
    FOut.flush();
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

// A name that is not an existing regular file, an empty name included, is replaced by the file set
// with SetDefaultSoundFile.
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

// A dry run never calls the runner, so ran is false: JSON reports "ran":false, and text mode
// prints "Would run". ShellOpen arrives here with an empty message.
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

// FLastWarning is cleared before the base Forward runs. Any ShowForwardWarning call during it
// leaves its text there, and that text becomes this forward's error. A failed forward in text mode
// prints no line here; only the warning text reaches stderr.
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
  // Recipients are joined with a comma and a space, so two addresses become "a@x, b@y".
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
  // Stores the warning without a leading "ERROR: " for Forward's error field: "ERROR: timed out"
  // is kept as "timed out", while stderr gets the full text.
  FLastWarning = text.startsWith(prefix) ? text.mid(prefix.size()) : text;
  FErr << Printable(text) << '\n';
  FErr.flush();
}
