// vandrel-check: runs check cycles of the mail engine from a terminal or a
// scheduler, with the tray program's settings, and prints what the tray
// program would show or do.

#include "ConsoleHost.h"
#include "FindSettings.h"
#include "core/Error.h"
#include "core/IniFile.h"
#include "core/InstallPaths.h"
#include "core/ProgramSettings.h"
#include "core/SettingsFolder.h"
#include "core/Translations.h"
#include "core/Version.h"
#include "mail/auth/OAuthProfile.h"
#include "mail/monitor/MailMonitor.h"
#include "mail/signin/BrowserSignIn.h"
#include "mail/signin/DeviceSignIn.h"
#include "mail/transport/MailStream.h"
#include "platform/linux/LinuxKeyring.h"
#include "platform/linux/LinuxShellOpener.h"
#include "storage/AccountItems.h"
#include "storage/PassPhrase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

// The context of the checker's own texts.
class TCheckProgram {
  // Gives tr() one translation context for all the free functions below.
  Q_DECLARE_TR_FUNCTIONS(TCheckProgram)
};

// Process exit codes; usageError returns ecUsage for a bad command line.
enum TExitCode { ecSuccess = 0, ecFailure = 1, ecUsage = 2 };

struct TOptions {
  QString SettingsDir;
  int Cycles = 1;
  // Fractions are allowed and are slept as whole milliseconds.
  double IntervalSeconds = 0;
  bool DryRun = false;
  bool Json = false;
  bool KeepPassPhraseFile = false;
  bool Watch = false;
  QString CaFile;
  QString SignIn;      // the account to sign in, by name
  bool Device = false; // sign in with a code on another device
  QString FindSettingsAddress;
};

// How long a start waits for a locked keyring before giving up.
constexpr int KeyringWaitSeconds = 60;

// Parses the command line; returns an exit code when the program should stop.
std::optional<int> ParseOptions(const QCoreApplication &app, TOptions &options) {
  QTextStream out(stdout);
  QTextStream err(stderr);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      TCheckProgram::tr("Checks the mail accounts of Vandrel once or several times and prints what "
                        "the tray program would show or do."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                TCheckProgram::tr("Show this help."));
  const QCommandLineOption version(QStringLiteral("version"),
                                   TCheckProgram::tr("Show the version."));
  const QCommandLineOption settingsDir(QStringLiteral("settings-dir"),
                                       TCheckProgram::tr("Use the settings in DIR."),
                                       QStringLiteral("DIR"));
  const QCommandLineOption cycles(QStringLiteral("cycles"),
                                  TCheckProgram::tr("Run N check cycles (default 1)."),
                                  QStringLiteral("N"), QStringLiteral("1"));
  const QCommandLineOption interval(QStringLiteral("interval"),
                                    TCheckProgram::tr("Wait SECONDS between cycles (default 0)."),
                                    QStringLiteral("SECONDS"), QStringLiteral("0"));
  const QCommandLineOption dryRun(
      QStringLiteral("dry-run"),
      TCheckProgram::tr("Print commands and forwards instead of running and sending them."));
  const QCommandLineOption json(QStringLiteral("json"),
                                TCheckProgram::tr("Print one JSON object per line."));
  const QCommandLineOption caFile(
      QStringLiteral("ca-file"),
      TCheckProgram::tr("Also trust the CA certificates in FILE (PEM) for TLS connections."),
      QStringLiteral("FILE"));
  const QCommandLineOption keepFile(
      QStringLiteral("keep-passphrase-file"),
      TCheckProgram::tr("Keep the pass phrase in the settings folder, not in the desktop's keyring "
                        "(a pass phrase in the keyring moves back into the folder)."));
  const QCommandLineOption watch(
      QStringLiteral("watch"),
      TCheckProgram::tr(
          "Keep push connections to the IMAP accounts with \"IMAP IDLE\" on and check "
          "an account whenever its server announces new mail; prints JSON events "
          "until ended (SIGTERM, SIGINT)."));
  const QCommandLineOption signIn(
      QStringLiteral("sign-in"),
      TCheckProgram::tr("Sign in the OAuth2 account named NAME in the web browser and store the "
                        "sign-in; the address to open is printed as well."),
      QStringLiteral("NAME"));
  const QCommandLineOption device(
      QStringLiteral("device"),
      TCheckProgram::tr("With --sign-in: sign in on another device instead (for a machine "
                        "without a browser): prints an address and a code to enter there, and "
                        "waits until the sign-in is done there (Ctrl+C ends it)."));
  const QCommandLineOption findSettings(
      QStringLiteral("find-settings"),
      TCheckProgram::tr("Find the server settings of ADDRESS (the provider list, the domain's "
                        "configuration document, its DNS records) and print them; nothing is "
                        "saved. VANDREL_NAMESERVER names the DNS server to ask."),
      QStringLiteral("ADDRESS"));
  parser.addOptions({help, version, settingsDir, cycles, interval, dryRun, json, caFile, keepFile,
                     watch, findSettings, signIn, device});

  const auto usageError = [&](const QString &text) {
    err << "vandrel-check: " << text << '\n'
        << TCheckProgram::tr("Try 'vandrel-check --help'.") << '\n';
    return std::optional<int>(ecUsage);
  };
  // A parse error, such as an unknown option, becomes a usage error with exit code 2.
  if (!parser.parse(app.arguments()))
    return usageError(parser.errorText());
  if (parser.isSet(help)) {
    // Replaces the program path that Qt puts into the usage line with the plain program name.
    out << parser.helpText().replace(app.arguments().constFirst(), QStringLiteral("vandrel-check"));
    return ecSuccess;
  }
  if (parser.isSet(version)) {
    out << "vandrel-check " << VANDREL_VERSION << '\n';
    return ecSuccess;
  }
  if (!parser.positionalArguments().isEmpty())
    return usageError(
        TCheckProgram::tr("unexpected argument '%1'").arg(parser.positionalArguments().first()));

  bool ok = false;
  // --cycles defaults to "1", so ok is true when the option is absent; "0", "-3" or "two" all give
  // exit code 2.
  options.Cycles = parser.value(cycles).toInt(&ok);
  if (!ok || options.Cycles < 1)
    return usageError(TCheckProgram::tr("--cycles needs a whole number of at least 1"));
  // Fractions pass: "1.5" means a wait of 1500 ms between cycles.
  options.IntervalSeconds = parser.value(interval).toDouble(&ok);
  if (!ok || options.IntervalSeconds < 0)
    return usageError(TCheckProgram::tr("--interval needs a number of seconds, 0 or more"));
  options.SettingsDir = parser.value(settingsDir);
  options.DryRun = parser.isSet(dryRun);
  options.Json = parser.isSet(json);
  options.CaFile = parser.value(caFile);
  options.KeepPassPhraseFile = parser.isSet(keepFile);
  options.Watch = parser.isSet(watch);
  options.SignIn = parser.value(signIn);
  // isSet is tested rather than the value, because the default of 1 is always there.
  if (parser.isSet(signIn) && (options.Watch || parser.isSet(cycles)))
    return usageError(TCheckProgram::tr("--sign-in runs no checks: no --watch or --cycles"));
  options.Device = parser.isSet(device);
  if (options.Device && !parser.isSet(signIn))
    return usageError(TCheckProgram::tr("--device goes with --sign-in"));
  // --watch implies --json. The conflict checks below still look at the options as they were
  // given.
  if (options.Watch)
    options.Json = true;
  if (options.Watch && (parser.isSet(cycles) || parser.isSet(interval)))
    return usageError(TCheckProgram::tr("--watch runs until ended: no --cycles or --interval"));
  // Checked here, so a CA file that cannot be read stops the program before any connection is
  // made.
  if (parser.isSet(caFile) && !QFileInfo(options.CaFile).isReadable())
    return usageError(TCheckProgram::tr("cannot read the CA file '%1'").arg(options.CaFile));
  options.FindSettingsAddress = parser.value(findSettings);
  if (parser.isSet(findSettings) && (options.Watch || parser.isSet(cycles)))
    return usageError(
        TCheckProgram::tr("--find-settings checks no accounts: no --watch or --cycles"));
  return std::nullopt;
}

// The pass phrase, waiting a bounded time for a locked keyring; false (with a
// message) when it stays out of reach.
bool AwaitPassPhrase(QTextStream &err) {
  // Tries the pass phrase once a second for up to 60 seconds. The wait message is printed only on
  // the first TPassPhraseWait, and the give-up text only once the deadline has passed. Any other
  // TError ends the wait at once.
  const QDeadlineTimer deadline(KeyringWaitSeconds * 1000);
  bool said = false;
  for (;;) {
    try {
      PassPhrase();
      return true;
    } catch (const TPassPhraseWait &e) {
      if (deadline.hasExpired()) {
        err << "vandrel-check: " << e.Message() << "\nvandrel-check: "
            << TCheckProgram::tr("gave up; --keep-passphrase-file keeps the pass phrase in the "
                                 "settings folder instead")
            << Qt::endl;
        return false;
      }
      if (!said)
        err << "vandrel-check: " << e.Message() << Qt::endl;
      said = true;
      QThread::sleep(1);
    } catch (const TError &e) {
      err << "vandrel-check: " << e.Message() << Qt::endl;
      return false;
    }
  }
}

// SIGTERM and SIGINT end a watch at once: the running check's waits end
// through the cancel token, the event loop through a pipe.
int EndPipe[2] = {-1, -1};
// Set only while Watch runs its event loop; it is cleared again before monitor.Stop().
TCancelToken *EndCancel = nullptr;

// Runs as the signal handler: it cancels the running check if there is one, then writes one byte
// to the pipe whose read end the event loop watches. The result of the write is ignored.
void OnEndSignal(int) {
  if (EndCancel)
    EndCancel->Cancel(); // an atomic store and an eventfd write: safe here
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(EndPipe[1], &byte, 1);
}

// Watches until a signal ends it: each announcement checks that account
// alone; announcements that come during its check are checked after it, once.
int Watch(QCoreApplication &app, TConsoleHost &host, const TCheckContext &context,
          const TAccountSnapshot &snapshot) {
  // The monitor gets its own context, filled field by field from the one main prepared; the atomic
  // AlertOnlyNew is read once.
  TMailMonitor monitor(host, context.Settings);
  monitor.Context().RecordsFolder = context.RecordsFolder;
  monitor.Context().RecordsReadOnly = context.RecordsReadOnly;
  monitor.Context().AlertOnlyNew = context.AlertOnlyNew.load();
  // The pipe exists before the handlers are installed, so a signal always has a write end.
  if (::pipe2(EndPipe, O_CLOEXEC) != 0)
    return ecFailure;
  EndCancel = &monitor.Context().CancelToken;
  // SIGTERM and SIGINT share one handler, and the empty mask blocks no other signals while it
  // runs.
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  // A byte on the pipe makes app.exec() return 0; Watch's own result still comes from exitCode.
  QSocketNotifier ended(EndPipe[0], QSocketNotifier::Read);
  QObject::connect(&ended, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(0); });

  QTextStream err(stderr);
  int cycle = 0;
  int exitCode = ecSuccess;
  // Every check the monitor starts is numbered as a cycle, so checks set off by a server
  // announcement print the same cycle events.
  QObject::connect(&monitor, &TMailMonitor::CheckStarted, &app, [&] { host.BeginCycle(++cycle); });
  QObject::connect(&monitor, &TMailMonitor::CheckFinished, &app,
                   [&](int, bool, std::optional<int> total) { host.EndCycle(total.value_or(0)); });
  // A failed check is printed and the watch goes on, but the final exit code becomes 1.
  QObject::connect(&monitor, &TMailMonitor::CheckFailed, &app, [&](const QString &message) {
    err << "vandrel-check: " << message << Qt::endl;
    exitCode = ecFailure;
  });
  QObject::connect(&monitor, &TMailMonitor::PushStatusChanged, &app,
                   [&](const TAccountItemData &account, const TAccountStatus &status) {
                     if (!status.Push.isEmpty())
                       err << "vandrel-check: " << account.ItemName << ": " << status.Push
                           << Qt::endl;
                   });
  monitor.SetAccounts(snapshot);
  // With no push account the loop still runs, doing nothing until a signal arrives.
  if (monitor.PushCount() == 0)
    err << "vandrel-check: "
        << TCheckProgram::tr("no active IMAP account has \"IMAP IDLE\" on; waiting for a signal")
        << Qt::endl;
  app.exec();
  // Order: the loop has ended, then the handler loses its token, then the monitor is stopped.
  EndCancel = nullptr;
  monitor.Stop();
  return exitCode;
}

// Runs the browser sign-in (or, with device, the sign-in with a code on
// another device) for one account and stores its refresh token in the
// account's file. The token is never printed.
int SignIn(QCoreApplication &app, TShellOpener &shell, TAccountItemData &account, bool device) {
  QTextStream out(stdout);
  QTextStream err(stderr);
  // Only OAuth2 accounts can sign in; this is checked before any pipe or handler is set up.
  if (account.SignInMethod != smOAuth2) {
    err << "vandrel-check: "
        << TCheckProgram::tr("the account '%1' signs in with a password; choose OAuth2 in its "
                             "settings first")
               .arg(account.ItemName)
        << Qt::endl;
    return ecFailure;
  }
  const TOAuthProfile profile = OAuthProfileFor(account.OAuth);
  // Sign-in on another device needs the provider's device endpoint; an empty one fails before
  // anything starts.
  if (device && profile.DeviceEndpoint.isEmpty()) {
    err << "vandrel-check: "
        << TCheckProgram::tr("the provider of '%1' offers no sign-in with a code (no device "
                             "endpoint); sign in without --device")
               .arg(account.ItemName)
        << Qt::endl;
    return ecFailure;
  }
  TSignInResult result;
  // Both kinds of sign-in end here: the result is copied and the event loop quits.
  const auto finished = [&](const TSignInResult &ended) {
    result = ended;
    QCoreApplication::exit(0);
  };
  // Ctrl+C ends the sign-in at once.
  if (::pipe2(EndPipe, O_CLOEXEC) != 0)
    return ecFailure;
  // Same handler as in Watch. EndCancel stays null here, so only the pipe byte matters, and
  // through the notifier it cancels the sign-in.
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  QSocketNotifier ended(EndPipe[0], QSocketNotifier::Read);
  // On the device path the address and code arrive through CodeReady and are printed; the loop
  // runs only if Start succeeded.
  if (device) {
    TDeviceSignIn signIn(profile);
    QObject::connect(&signIn, &TDeviceSignIn::Finished, &app, finished);
    QObject::connect(&ended, &QSocketNotifier::activated, &signIn, &TDeviceSignIn::Cancel);
    QObject::connect(
        &signIn, &TDeviceSignIn::CodeReady, &app,
        [&](const QString &code, const QString &address, const QString &complete) {
          out << TCheckProgram::tr("To sign in '%1', open %2 on any device and "
                                   "enter the code %3")
                     .arg(account.ItemName, address, code)
              << '\n';
          if (!complete.isEmpty())
            out << TCheckProgram::tr("(or open %1, which holds the code)").arg(complete) << '\n';
          out << TCheckProgram::tr("Waiting for the sign-in there...") << Qt::endl;
        });
    if (signIn.Start())
      app.exec();
  } else {
    // The login name is passed as a hint only when it contains '@'; otherwise an empty string is
    // passed.
    TBrowserSignIn signIn(
        profile, account.LoginName.contains(QLatin1Char('@')) ? account.LoginName : QString(),
        shell);
    QObject::connect(&signIn, &TBrowserSignIn::Finished, &app, finished);
    QObject::connect(&ended, &QSocketNotifier::activated, &signIn, &TBrowserSignIn::Cancel);
    // The address is printed as well, for the case where no browser opened.
    if (signIn.Start()) {
      out << TCheckProgram::tr("Sign in for '%1' in the browser; if none opened, open:")
                 .arg(account.ItemName)
          << '\n'
          << signIn.AuthorizationUrl().toString(QUrl::FullyEncoded) << Qt::endl;
      app.exec();
    }
  }
  // Also reached when Start failed and the loop never ran; result then holds TSignInResult's
  // default state.
  if (!result.Ok) {
    err << "vandrel-check: " << result.Error << Qt::endl;
    return ecFailure;
  }
  // The token goes into the loaded account and is saved to that account's file; it is never
  // printed.
  account.OAuth.RefreshToken = result.RefreshToken;
  try {
    SaveAccountItem(account);
  } catch (const TError &e) {
    err << "vandrel-check: " << e.Message() << Qt::endl;
    return ecFailure;
  }
  out << (result.Address.isEmpty()
              ? TCheckProgram::tr("Signed in; '%1' is ready").arg(account.ItemName)
              : TCheckProgram::tr("Signed in as %1; '%2' is ready")
                    .arg(result.Address, account.ItemName))
      << Qt::endl;
  return ecSuccess;
}

} // namespace

// Order of work: translations, options, the settings search (which needs no folder), the settings
// folder, the pass phrase, context and accounts, and finally one of sign-in, watch or the counted
// cycles.
int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vandrel-check"));
  QCoreApplication::setApplicationVersion(QStringLiteral(VANDREL_VERSION));
  // The JSON output is for programs: its values (error texts included) and
  // the messages beside it stay in English.
  const QStringList arguments = app.arguments();
  // Arguments are scanned by hand because translations must be installed before ParseOptions
  // builds its translated texts. Only the exact spellings --json and --watch count.
  if (!arguments.contains(QStringLiteral("--json")) &&
      !arguments.contains(QStringLiteral("--watch")))
    InstallTranslations(app);
  QTextStream err(stderr);

  TOptions options;
  // ParseOptions gives a code for help, version and usage errors; nullopt means carry on.
  if (const auto exitCode = ParseOptions(app, options))
    return *exitCode;
  // Needs no settings folder and no pass phrase.
  if (!options.FindSettingsAddress.isEmpty())
    return FindSettings(options.FindSettingsAddress, options.Json, options.CaFile);

  // A folder given by option must be a readable directory; its absolute path then overrides the
  // default for every later lookup.
  if (!options.SettingsDir.isEmpty()) {
    const QFileInfo dir(options.SettingsDir);
    if (!dir.isDir() || !dir.isReadable()) {
      err << "vandrel-check: "
          << TCheckProgram::tr("cannot read the settings folder '%1'").arg(options.SettingsDir)
          << '\n';
      return ecFailure;
    }
    SetSettingsFolderOverride(dir.absoluteFilePath());
  }
  const QString folder = GetSettingsFolder();
  // Checked again, because without the option the default folder may be empty or unreadable.
  if (folder.isEmpty() || !QFileInfo(folder).isReadable()) {
    err << "vandrel-check: " << TCheckProgram::tr("cannot read the settings folder") << '\n';
    return ecFailure;
  }
  // Takes group and other users' rights from the folder's entries and reports how many entries
  // changed, in singular or plural.
  if (const QStringList changed = MakeSettingsFolderPrivate(); !changed.isEmpty())
    err << "vandrel-check: "
        << TranslatePlural("TCheckProgram",
                           QT_TRANSLATE_N_NOOP("TCheckProgram",
                                               "made the settings folder private (took group and "
                                               "other users' rights from %n entr(y|ies))"),
                           static_cast<int>(changed.size()))
        << Qt::endl;

  // The pass phrase is kept in the keyring unless --keep-passphrase-file or the tray program's own
  // setting asks for the file in the settings folder.
  TLinuxKeyring keyring;
  SetPassPhraseStore(&keyring, options.KeepPassPhraseFile ||
                                   ReadKeepPassPhraseFile(TIniFile(
                                       GetSettingsFileNameFor(QStringLiteral("vandrel")))));
  // Nothing below runs without the pass phrase; the program exits with 1.
  if (!AwaitPassPhrase(err))
    return ecFailure;

  TCheckContext context;
  context.Settings.ExtraCaFile = options.CaFile;
  // The tray program's files: a run after another behaves as a restart.
  context.RecordsFolder = GetMessageRecordsFolder();
  context.RecordsReadOnly = options.DryRun;
  // Loaded with an empty second argument; only AlertOnlyNew is used.
  context.AlertOnlyNew =
      TProgramSettings::Load(TIniFile(GetSettingsFileNameFor(QStringLiteral("vandrel"))), {})
          .AlertOnlyNew;

  std::vector<TSkippedFile> skipped;
  TLoadedAccounts accounts;
  TAccountItemData outgoing;
  TSendSettings sendSettings;
  // If the account files cannot be read at all, the program stops; an unreadable outgoing account
  // only joins the skipped list.
  try {
    accounts = LoadAccountItems();
    skipped = accounts.Skipped;
    // The tray program's own settings file holds the outgoing account and the send settings.
    const QString settingsFile = GetSettingsFileNameFor(QStringLiteral("vandrel"));
    outgoing.FileName = settingsFile;
    try {
      LoadAccountItem(settingsFile, outgoing);
    } catch (const TError &e) {
      skipped.push_back({settingsFile, e.Message()});
    }
    sendSettings = TSendSettings::Load(settingsFile);
  } catch (const TError &e) {
    err << "vandrel-check: " << TCheckProgram::tr("cannot read the settings: %1").arg(e.Message())
        << Qt::endl;
    return ecFailure;
  }
  // The checks work on copies of the loaded accounts. accounts.Items keeps the originals, which
  // SignIn changes and saves.
  TAccountSnapshot snapshot;
  for (const auto &account : accounts.Items)
    snapshot.push_back(*account);
  // In JSON, an empty setup shows only as an empty accounts array.
  if (accounts.Items.empty() && !options.Json)
    err << "vandrel-check: "
        << TCheckProgram::tr("no mail accounts are set up in %1").arg(GetAccountItemsFolder())
        << Qt::endl;

  TLinuxShellOpener shell;
  TConsoleHost host(shell, options.DryRun, options.Json);
  host.SetForwardSettings(sendSettings);
  host.SetOutgoingAccount(outgoing);
  host.SetDefaultSoundFile(DefaultSoundFile());

  // Picks the first account whose name matches exactly and ends the program with its result.
  // Skipped files are not reported on this path.
  if (!options.SignIn.isEmpty()) {
    for (const auto &account : accounts.Items)
      if (account->ItemName == options.SignIn)
        return SignIn(app, shell, *account, options.Device);
    err << "vandrel-check: " << TCheckProgram::tr("no account is named '%1'").arg(options.SignIn)
        << Qt::endl;
    return ecFailure;
  }

  // In watch mode skipped files are reported once, before the loop starts, not inside a cycle.
  if (options.Watch) {
    for (const TSkippedFile &file : skipped)
      host.ReportSkippedFile(file);
    return Watch(app, host, context, snapshot);
  }

  // The cycles run on this thread: a renewed sign-in is stored at once.
  context.AccessTokens.SetRotationListener(
      [&host](const TAccountItemData &account, const QString &refreshToken) {
        host.SignInRenewed(account, refreshToken);
      });
  int exitCode = ecSuccess;
  for (int cycle = 1; cycle <= options.Cycles; ++cycle) {
    // Skipped files are reported only in the first cycle, after its cycle line.
    host.BeginCycle(cycle);
    if (cycle == 1)
      for (const TSkippedFile &file : skipped)
        host.ReportSkippedFile(file);
    try {
      // A cycle that returns no total counts as 0.
      host.EndCycle(CheckEmails(context, host, snapshot).value_or(0));
    } catch (const TError &e) {
      // What the tray program shows in its error box; the next cycle still runs.
      err << "vandrel-check: " << e.Message() << Qt::endl;
      exitCode = ecFailure;
    }
    // No wait after the last cycle: 3 cycles with --interval 10 wait 20 seconds in all.
    if (cycle < options.Cycles && options.IntervalSeconds > 0)
      QThread::msleep(static_cast<unsigned long>(options.IntervalSeconds * 1000));
  }
  // 1 if any cycle failed, otherwise 0.
  return exitCode;
}
