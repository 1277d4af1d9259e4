// The user's language from the locale, the catalogues found and installed
// with Qt's own, English without a catalogue, and the tray tip and the
// desktop notification in German and French for one and for three messages
// (through the real notifier to a notification service on a private bus).
#include "alerts/TrayLogic.h"
#include "core/Translations.h"
#include "platform/linux/LinuxDesktopNotifier.h"
#include "support/NotificationService.h"
#include "support/RecordingTrayArea.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>
#include <memory>

namespace {

// The build tree's translations folder comes from a path fixed at compile time, so the tests use
// freshly built catalogues.
const QString Catalogues = QStringLiteral(VANDREL_BINARY_DIR "/translations");

// Removes and deletes every QTranslator that is a child of the application object, so the next row
// starts with no catalogue installed.
void RemoveTranslations() {
  for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

} // namespace

class TestTranslations : public QObject {
  Q_OBJECT

  TNotificationService FService;

private slots:
  // Runs once for the whole class: the private bus and the notification service must exist before
  // any notifier row runs.
  void initTestCase() {
    QVERIFY2(FService.StartBus(), "no private dbus-daemon");
    QVERIFY(FService.Register());
  }
  // Qt Test calls this after every row, so a catalogue installed by one row cannot change the
  // texts expected in the next.
  void cleanup() { RemoveTranslations(); }

  // Each environment list feeds LANGUAGE, LC_ALL, LC_MESSAGES and LANG in that order. The expected
  // lists show encoding and @modifier suffixes dropped, a region code followed by its bare
  // language, and the C locale or nothing set giving an empty list, which means English.
  void userLanguages_data() {
    QTest::addColumn<QStringList>("environment"); // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    QTest::addColumn<QStringList>("languages");
    QTest::newRow("LANGUAGE list first")
        << QStringList{"fr:de_AT", "de_DE.UTF-8", "", "de_DE"} << QStringList{"fr", "de_AT", "de"};
    QTest::newRow("LC_ALL over LC_MESSAGES and LANG")
        << QStringList{"", "fr_FR.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8"}
        << QStringList{"fr_FR", "fr"};
    QTest::newRow("LC_MESSAGES over LANG, modifier dropped")
        << QStringList{"", "", "de_CH.UTF-8@euro", "fr_FR.UTF-8"} << QStringList{"de_CH", "de"};
    QTest::newRow("LANG alone") << QStringList{"", "", "", "fr_CA.UTF-8"}
                                << QStringList{"fr_CA", "fr"};
    QTest::newRow("C locale is English")
        << QStringList{"", "C.UTF-8", "", "de_DE.UTF-8"} << QStringList{};
    QTest::newRow("nothing set") << QStringList{"", "", "", ""} << QStringList{};
    QTest::newRow("pseudo by name") << QStringList{"pseudo", "", "", "C"} << QStringList{"pseudo"};
  }
  // The four variables are saved and then overwritten, and they are put back before QTEST. A
  // failing QTEST returns from the slot, so restoring them afterwards would leave the next row
  // running with this row's locale.
  void userLanguages() {
    QFETCH(QStringList, environment);
    const char *names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    QList<QByteArray> saved;
    for (int i = 0; i < 4; ++i) {
      saved << qgetenv(names[i]);
      qputenv(names[i], environment[i].toUtf8());
    }
    const QStringList languages = UserLanguages();
    for (int i = 0; i < 4; ++i)
      qputenv(names[i], saved[i]);
    QTEST(languages, "languages");
  }

  // The first language with a catalogue wins; Qt's own texts come with it.
  void install_data() {
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("menu");     // the main window's "&File"
    QTest::addColumn<QString>("qtCancel"); // a standard button of Qt's
    QTest::newRow("German") << QStringList{"de_AT", "de"} << "de"
                            << "&Datei"
                            << "Abbrechen";
    QTest::newRow("French after a language without one") << QStringList{"es", "fr"} << "fr"
                                                         << "&Fichier"
                                                         << "Annuler";
    // "es" has no catalogue, so nothing is installed, the return value is empty and both texts
    // stay in English.
    QTest::newRow("no catalogue: English") << QStringList{"es"} << ""
                                           << "&File"
                                           << "Cancel";
    // The pseudo catalogue changes the program's own texts, but Qt's Cancel stays in English, so
    // no Qt catalogue comes with it.
    QTest::newRow("pseudo") << QStringList{"pseudo"} << "pseudo"
                            << "&Fîléŵŵ"
                            << "Cancel";
  }
  // The return value names the language actually installed. The next two lookups then go through
  // whatever translators it left installed, one for the program and one for Qt.
  void install() {
    QFETCH(QStringList, languages);
    QTEST(InstallTranslations(*QCoreApplication::instance(), languages, {Catalogues}), "installed");
    QTEST(QCoreApplication::translate("TFormMain", "&File"), "menu");
    QTEST(QCoreApplication::translate("QPlatformTheme", "Cancel"), "qtCancel");
  }

  // The actions column alternates action key and visible label, in the order the notification is
  // expected to carry them.
  void trayTipAndNotification_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("idle");
    const QStringList de{"default",           "Öffnen",
                         "open-mail-program", "E-Mail-Programm öffnen",
                         "stop-sound",        "Klang beenden"};
    const QStringList fr{"default",           "Ouvrir",
                         "open-mail-program", "Ouvrir le logiciel de messagerie",
                         "stop-sound",        "Arrêter le son"};
    const QStringList en{"default",           "Open",       "open-mail-program",
                         "Open mail program", "stop-sound", "Stop sound"};
    // Rows for 1 and 3 messages show the plural forms chosen by the catalogue for the tip and for
    // the title.
    QTest::newRow("de 1") << "de" << 1 << "1 neue E-Mail."
                          << "Neue E-Mail!" << de << "Keine neuen Nachrichten.";
    QTest::newRow("de 3") << "de" << 3 << "3 neue E-Mails."
                          << "Neue E-Mails!" << de << "Keine neuen Nachrichten.";
    QTest::newRow("fr 1") << "fr" << 1 << "1 nouvel e-mail."
                          << "Nouvel e-mail !" << fr << "Aucun nouveau message.";
    QTest::newRow("fr 3") << "fr" << 3 << "3 nouveaux e-mails."
                          << "Nouveaux e-mails !" << fr << "Aucun nouveau message.";
    // English has no catalogue and keeps its texts to the letter.
    QTest::newRow("en 1") << "" << 1 << "1 new e-mail."
                          << "Incoming e-mail!" << en << "No new messages.";
    QTest::newRow("en 3") << "" << 3 << "3 new e-mails."
                          << "Incoming e-mails!" << en << "No new messages.";
  }
  void trayTipAndNotification() {
    QFETCH(QString, language);
    QFETCH(int, count);
    QFETCH(QString, tip);
    QFETCH(QString, idle);
    // An empty language is the English case: nothing is installed, and the source texts must come
    // out unchanged.
    if (!language.isEmpty())
      QCOMPARE(InstallTranslations(*QCoreApplication::instance(), {language}, {Catalogues}),
               language);
    // The service object lives for the whole class, so its recorded notices are cleared here. The
    // capabilities it advertises let the notifier send a body and actions.
    FService.Capabilities = {"body", "actions"};
    FService.Notices.clear();
    TRecordingTrayArea area;
    TLinuxDesktopNotifier notifier(FService.Bus());
    TTrayLogic tray(area, &notifier);
    tray.AddIcon();
    tray.NewEmailCount = count;
    // One timer tick with a non-zero count puts the tip on the icon. The recorded call ends with
    // "|" followed by the tooltip, which is what the check matches.
    tray.TimerTrayIconTimer();
    QVERIFY(area.Calls.last().endsWith(QLatin1Char('|') + tip));
    // Turning blinking off must bring back the idle tip in the same language.
    tray.TurnOffTrayBlinking();
    QVERIFY2(area.Calls.last().endsWith(QLatin1Char('|') + idle), qPrintable(area.Calls.last()));

    // The title as the check makes it for that many lines.
    const QString title = TranslatePlural(
        "TCheckCycle", QT_TRANSLATE_N_NOOP("TCheckCycle", "Incoming e-mail(s)!"), count);
    // The title is compared against the row rather than built from the tip, so a plural lookup
    // that falls back to the source text would show up here.
    QTEST(title, "title");
    // Builds one line per message, each with HTML markup and a CRLF. With count 3 there are three
    // CRLF-terminated lines.
    QString lines;
    for (int i = 1; i <= count; ++i)
      lines += QStringLiteral("Anna <b>%1</b>: Réunion %1\r\n").arg(i);
    tray.ShowBalloon(title, lines);
    // The notification arrives asynchronously over the bus, so this waits, up to 20 seconds, for
    // the service to record exactly one notice.
    QTRY_COMPARE_WITH_TIMEOUT(FService.Notices.size(), 1, 20000);
    const TNotificationService::TNotice notice = FService.Notices.first();
    QCOMPARE(notice.Summary, title);
    // count - 1 newlines means the trailing break is gone and each of the other breaks leaves
    // exactly one newline. For count 3 that is 2.
    QCOMPARE(notice.Body.count(QLatin1Char('\n')), count - 1); // plain text, a line each
    // The bold tags survive as literal characters, so the body is sent as plain text with no
    // markup stripped.
    QVERIFY(notice.Body.contains(QStringLiteral("Anna <b>1</b>: Réunion 1")));
    QTEST(notice.Actions, "actions");
  }
};

// QCoreApplication suffices because translators and D-Bus need no GUI application.
QTEST_GUILESS_MAIN(TestTranslations)
#include "test_translations.moc"
