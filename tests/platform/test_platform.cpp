/*
 * Exercises the Linux start-at-logon desktop entry and the mailto handler lookup inside a
 * temporary home that TTempHome sets up for each test. TEnvironment changes environment variables
 * for the span of one test, and WriteText and ReadText put fixture files in place and read results
 * back. The logon tests cover writing, removing, quoting the Exec line, keeping keys the entry did
 * not write, following XDG_CONFIG_HOME and failing when the autostart path is a file. The mailto
 * tests build a mimeapps.list, a desktop file and stub programs on a private PATH, then compare
 * the command the registry resolves.
 */
#include "core/Error.h"
#include "core/StartAtLogon.h"
#include "platform/linux/LinuxLogonEntry.h"
#include "platform/linux/LinuxMailtoRegistry.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// Sets environment variables for one test and puts them back afterwards.
class TEnvironment {
public:
  // Save runs before qputenv so the value from before this call is the one recorded; the value is
  // passed as bytes in the file name encoding.
  void Set(const char *name, const QString &value) {
    Save(name);
    qputenv(name, QFile::encodeName(value));
  }
  void Unset(const char *name) {
    Save(name);
    qunsetenv(name);
  }
  // Restores in reverse order of the calls, so a name changed twice gets the value saved first,
  // from before the test, applied last. Example: Set PATH to a, then to b, saves the original and
  // then a; undoing b restores a, then undoing a restores the original.
  ~TEnvironment() {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
      if (it->second)
        qputenv(it->first, *it->second);
      else
        qunsetenv(it->first);
    }
  }

private:
  // A variable that was not set is recorded as nullopt, so the destructor unsets it instead of
  // leaving it set to an empty value. Only the name pointer is kept, so it must outlive this
  // object, as the string literals passed here do.
  void Save(const char *name) {
    FSaved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                  ? std::optional<QByteArray>(qgetenv(name))
                                  : std::nullopt);
  }
  std::vector<std::pair<const char *, std::optional<QByteArray>>> FSaved;
};

// Creates the parent folders first and truncates any existing file. A failed QVERIFY returns from
// this helper only, so the calling test goes on.
void WriteText(const QString &path, const QString &text, bool executable = false) {
  QVERIFY(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text.toUtf8());
  // Only the owner execute bit is added, which makes the stub scripts in mailtoCommand runnable
  // programs on PATH.
  if (executable)
    QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
}

// A missing or unreadable file reads as an empty string, which lets the absent row of
// logonEntryStates compare its empty found text with the file after an unticked start.
QString ReadText(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestPlatform : public QObject {
  Q_OBJECT

private slots:
  void logonEntryLifecycle() {
    TTempHome home;
    TLinuxLogonEntry entry;
    const QString path = home.ConfigHome() + QStringLiteral("/autostart/Vandrel.desktop");
    QCOMPARE(TLinuxLogonEntry::FilePath(), path);
    QVERIFY(!entry.Exists());
    entry.Remove(); // missing: no error

    // The second Write replaces the first: the compared text below carries no trace of the old
    // path.
    entry.Write(QStringLiteral("/opt/old place/vandrel"));
    QVERIFY(entry.Exists());
    entry.Write(QStringLiteral("/usr/local/bin/vandrel"));
    QCOMPARE(ReadText(path), QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Vandrel\n"
                                            "Exec=\"/usr/local/bin/vandrel\" -startminimized\n"));
    // The atomic write leaves no temporary file behind.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Vandrel.desktop")});

    entry.Remove();
    QVERIFY(!entry.Exists());
    QVERIFY(!QFile::exists(path));
  }

  // What the box shows for an entry found at start, and what ticking it
  // writes: the desktop's switches go, every key we did not write stays.
  void logonEntryStates_data() {
    QTest::addColumn<QString>("found"); // "" = no file
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("written");
    const QString ours = QStringLiteral("Type=Application\nName=Vandrel\n"
                                        "Exec=\"/usr/bin/vandrel\" -startminimized\n");
    // No file reads as unticked; ticking writes only the group header and the entry's three keys.
    QTest::newRow("absent") << "" << false << "[Desktop Entry]\n" + ours;
    QTest::newRow("ours") << "[Desktop Entry]\nType=Application\nName=Vandrel\n"
                             "Exec=\"/opt/old/vandrel\" -startminimized\n"
                          << true << "[Desktop Entry]\n" + ours;
    // Hidden=true in the main group reads as unticked, and ticking drops that key, leaving only
    // the entry's keys.
    QTest::newRow("hidden by the desktop")
        << "[Desktop Entry]\nExec=\"/opt/old/vandrel\" -startminimized\nHidden=true\n"
        << false << "[Desktop Entry]\n" + ours;
    // The GNOME switch set to false also reads as unticked; ticking removes it, rewrites Name with
    // the entry's own keys and keeps Comment after them.
    QTest::newRow("switched off by the desktop")
        << "[Desktop Entry]\nName=Vandrel\nX-GNOME-Autostart-enabled=false\nComment=Mail\n"
        << false << "[Desktop Entry]\n" + ours + "Comment=Mail\n";
    // Switches set to on keep the box ticked and stay in the file, as do the comment line before
    // the group and the later action group.
    QTest::newRow("foreign keys, switched on")
        << "# kept\n[Desktop Entry]\nName[de]=Vandrel\nX-GNOME-Autostart-enabled=true\n"
           "X-GNOME-Autostart-Delay=5\nHidden=false\n[Desktop Action quiet]\nExec=other\n"
        << true
        << "# kept\n[Desktop Entry]\n" + ours +
               "Name[de]=Vandrel\nX-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-Delay=5\n"
               "Hidden=false\n[Desktop Action quiet]\nExec=other\n";
    // Hidden counts only in the Desktop Entry group: here it sits in an action group, so the box
    // is ticked and that group is copied unchanged.
    QTest::newRow("Hidden in another group only")
        << "[Desktop Entry]\nName=Vandrel\n[Desktop Action quiet]\nHidden=true\n"
        << true << "[Desktop Entry]\n" + ours + "[Desktop Action quiet]\nHidden=true\n";
  }
  void logonEntryStates() {
    QFETCH(QString, found);
    QFETCH(bool, ticked);
    QFETCH(QString, written);
    TTempHome home;
    if (!found.isEmpty())
      WriteText(TLinuxLogonEntry::FilePath(), found);
    TLinuxLogonEntry entry;
    QCOMPARE(LogonEntryChecked(entry), ticked);
    // A start applies the box's state only when it is ticked; an unticked
    // box leaves the desktop's choice alone.
    if (ticked)
      ApplyLogonChoice(entry, true, QStringLiteral("/usr/bin/vandrel"));
    // An unticked start writes nothing, so the file still holds the found text, or nothing at all
    // for the absent row.
    QCOMPARE(ReadText(TLinuxLogonEntry::FilePath()), ticked ? written : found);
    // The user ticks the box.
    ApplyLogonChoice(entry, true, QStringLiteral("/usr/bin/vandrel"));
    QCOMPARE(ReadText(TLinuxLogonEntry::FilePath()), written);
    QVERIFY(entry.Exists());
  }

  void logonEntryFollowsXdgConfigHome() {
    TTempHome home;
    TEnvironment environment;
    environment.Set("XDG_CONFIG_HOME", home.Path() + QStringLiteral("/elsewhere"));
    TLinuxLogonEntry entry;
    entry.Write(QStringLiteral("/usr/bin/vandrel"));
    QVERIFY(QFile::exists(home.Path() + QStringLiteral("/elsewhere/autostart/Vandrel.desktop")));
    // The path is worked out at each call: with the variable gone, Exists looks under the home's
    // .config folder and finds nothing there yet.
    environment.Unset("XDG_CONFIG_HOME");
    QVERIFY(!entry.Exists());
    entry.Write(QStringLiteral("/usr/bin/vandrel"));
    QVERIFY(QFile::exists(home.Path() + QStringLiteral("/.config/autostart/Vandrel.desktop")));
  }

  void logonEntryQuoting_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/usr/bin/vandrel"
                           << "\"/usr/bin/vandrel\" -startminimized";
    QTest::newRow("blanks") << "/home/ann/My Programs/vandrel"
                            << "\"/home/ann/My Programs/vandrel\" -startminimized";
    // Inside a quoted Exec argument, quote, dollar, backquote and backslash take a backslash, and
    // the desktop file's string escaping doubles that backslash, so each such character is
    // preceded by two backslashes in the file.
    QTest::newRow("quote, dollar, backquote")
        << "/opt/\"v\"/$HOME/`id`/vandrel"
        << "\"/opt/\\\\\"v\\\\\"/\\\\$HOME/\\\\`id\\\\`/vandrel\" -startminimized";
    // A backslash is escaped once for the quoted argument and that pair again for the string
    // value, so four backslashes stand for one.
    QTest::newRow("backslash") << "/opt/back\\slash/vandrel"
                               << "\"/opt/back\\\\\\\\slash/vandrel\" -startminimized";
    // Percent is the field-code character, so it is doubled; the shell characters need no escape
    // inside the quotes.
    QTest::newRow("percent and shell characters")
        << "/opt/100% sure;&|<>*?#~'()/vandrel"
        << "\"/opt/100%% sure;&|<>*?#~'()/vandrel\" -startminimized";
    QTest::newRow("letters beyond ASCII") << "/home/zoë/Programme/vändrel"
                                          << "\"/home/zoë/Programme/vändrel\" -startminimized";
  }
  void logonEntryQuoting() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    TTempHome home;
    TLinuxLogonEntry entry;
    entry.Write(program);
    const QString text = ReadText(TLinuxLogonEntry::FilePath());
    // The newline on each side makes the match a whole Exec line, not part of another key.
    QVERIFY2(text.contains(u'\n' + QStringLiteral("Exec=") + exec + u'\n'), qPrintable(text));

    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {TLinuxLogonEntry::FilePath()});
    QVERIFY(validate.waitForFinished(30000));
    const QString report = QString::fromUtf8(validate.readAll());
    // A zero exit code alone is not enough: any report text, warnings included, fails the test.
    QVERIFY2(validate.exitCode() == 0 && report.trimmed().isEmpty(), qPrintable(report));

    // Read back by the Exec reader of the mailto lookup: the same two arguments.
    QCOMPARE(TLinuxMailtoRegistry::SplitExec(TLinuxLogonEntry::ExecValue(program)),
             QStringList({program, QStringLiteral("-startminimized")}));
  }

  void logonEntryWriteFailure() {
    TTempHome home;
    // A plain file where the autostart folder belongs makes folder creation fail, so Write must
    // throw TWriteError and leave no entry behind.
    WriteText(home.ConfigHome() + QStringLiteral("/autostart"), QStringLiteral("not a folder"));
    TLinuxLogonEntry entry;
    QVERIFY_THROWS_EXCEPTION(TWriteError, entry.Write(QStringLiteral("/usr/bin/vandrel")));
    QVERIFY(!entry.Exists());
  }

  void mailtoCommand_data() {
    QTest::addColumn<QString>("handler");     // in mimeapps.list; "" = none registered
    QTest::addColumn<QString>("desktopFile"); // under applications/; "" = none
    QTest::addColumn<QString>("entry");       // lines of the desktop file's main group
    QTest::addColumn<QString>("command");     // {bin} = the test's program folder
    // The quoted path with a blank stays quoted in the result, and the field code %u is dropped.
    QTest::newRow("quoted path with arguments") << "mail.desktop"
                                                << "mail.desktop"
                                                << "Exec=\"{bin}/my mail\" -compose %u"
                                                << "\"{bin}/my mail\" -compose";
    // A bare program name is looked up on PATH and comes back as a quoted absolute path.
    QTest::newRow("program found on PATH") << "mail.desktop"
                                           << "mail.desktop"
                                           << "Exec=mailer %U"
                                           << "\"{bin}/mailer\"";
    // The desktop id kestrune-mail.desktop names the file kestrune/mail.desktop, a subfolder's
    // separator becoming a dash; %% turns into a single percent.
    QTest::newRow("desktop id of a subfolder") << "kestrune-mail.desktop"
                                               << "kestrune/mail.desktop"
                                               << "Exec=mailer --new 100%% %u"
                                               << "\"{bin}/mailer\" --new 100%";
    // The file holds a double backslash before the dollar, which unescapes to the stub program
    // we$ird.
    QTest::newRow("escaped program path") << "mail.desktop"
                                          << "mail.desktop"
                                          << "Exec=\"{bin}/we\\\\$ird\" %u"
                                          << "\"{bin}/we$ird\"";
    // Only field codes such as %u are dropped; flatpak's @@u and @@ markers pass through
    // unchanged.
    QTest::newRow("flatpak wrapper")
        << "org.example.Mail.desktop"
        << "org.example.Mail.desktop"
        << "Exec=flatpak run --branch=stable --command=mailer --file-forwarding "
           "org.example.Mail -compose @@u %u @@"
        << "\"{bin}/flatpak\" run --branch=stable --command=mailer --file-forwarding "
           "org.example.Mail -compose @@u @@";
    // Only the first word is resolved to a path: env becomes /usr/bin/env, while mailer after the
    // quoted assignment stays as written.
    QTest::newRow("env wrapper") << "mail.desktop"
                                 << "mail.desktop"
                                 << "Exec=env \"GREETING=good day\" mailer %u"
                                 << "\"/usr/bin/env\" \"GREETING=good day\" mailer";
    // Each row with an empty command expects an empty string from the lookup: no handler, no
    // desktop file, a program not on PATH, no Exec, a hidden entry or an unclosed quote.
    QTest::newRow("no handler") << ""
                                << ""
                                << ""
                                << "";
    QTest::newRow("desktop file missing") << "gone.desktop"
                                          << ""
                                          << ""
                                          << "";
    QTest::newRow("program missing") << "mail.desktop"
                                     << "mail.desktop"
                                     << "Exec=nosuchmailer %u"
                                     << "";
    QTest::newRow("no Exec") << "mail.desktop"
                             << "mail.desktop"
                             << "Comment=Mail"
                             << "";
    QTest::newRow("hidden entry") << "mail.desktop"
                                  << "mail.desktop"
                                  << "Exec=mailer %u\nHidden=true"
                                  << "";
    QTest::newRow("unclosed quote") << "mail.desktop"
                                    << "mail.desktop"
                                    << "Exec=\"{bin}/mailer %u"
                                    << "";
  }
  void mailtoCommand() {
    QFETCH(QString, handler);
    QFETCH(QString, desktopFile);
    QFETCH(QString, entry);
    QFETCH(QString, command);
    TTempHome home;
    TEnvironment environment;
    const QString bin = home.Path() + QStringLiteral("/bin");
    // Only the test's bin folder and the two system folders are searched, so nosuchmailer is found
    // nowhere and env resolves to /usr/bin/env.
    environment.Set("PATH", bin + QStringLiteral(":/usr/bin:/bin"));
    // System data and config folders point into the temporary home, so no installed mimeapps.list
    // or desktop file takes part.
    environment.Set("XDG_DATA_DIRS", home.Path() + QStringLiteral("/system"));
    environment.Set("XDG_CONFIG_DIRS", home.Path() + QStringLiteral("/etc"));
    // xdg-mime asks a desktop's own tools when it knows the desktop; these
    // tests give it none, so it reads the mimeapps.list files.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
      environment.Unset(name);
    // Stub scripts stand in for every program the rows resolve through bin; nosuchmailer is left
    // out on purpose for the program missing row.
    for (const QString &program : {QStringLiteral("my mail"), QStringLiteral("mailer"),
                                   QStringLiteral("we$ird"), QStringLiteral("flatpak")})
      WriteText(bin + u'/' + program, QStringLiteral("#!/bin/sh\n"), true);

    if (!handler.isEmpty())
      WriteText(
          home.ConfigHome() + QStringLiteral("/mimeapps.list"),
          QStringLiteral("[Default Applications]\nx-scheme-handler/mailto=%1\n").arg(handler));
    // The row's lines go into the main group; the action group after it has an Exec of its own, so
    // a result naming wrong-program would show the wrong group was read.
    if (!desktopFile.isEmpty())
      WriteText(home.DataHome() + QStringLiteral("/applications/") + desktopFile,
                QStringLiteral("[Desktop Entry]\nType=Application\nName=Mail\n%1\n"
                               "MimeType=x-scheme-handler/mailto;\n\n[Desktop Action new]\n"
                               "Exec=wrong-program\n")
                    .arg(QString(entry).replace(QStringLiteral("{bin}"), bin)));
    // The same {bin} replacement is applied to the expected command, so rows can name the per-test
    // folder before it exists.
    QCOMPARE(TLinuxMailtoRegistry().MailtoCommand(),
             QString(command).replace(QStringLiteral("{bin}"), bin));
    // The command text splits back into the program and its arguments.
    if (!command.isEmpty())
      QVERIFY(QFileInfo(QProcess::splitCommand(TLinuxMailtoRegistry().MailtoCommand()).first())
                  .isFile());
  }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
