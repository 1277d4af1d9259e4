// Matching of notification items against message headers, and the actions of
// one item, on headers built in memory.

#include "mail/monitor/CheckContext.h"
#include "mail/monitor/CheckCycle.h"
#include "mail/monitor/KnownMessageList.h"
#include "support/RecordingHost.h"

#include <QtTest>

namespace {

// Builds a header whose plain texts and parsed raw message carry the same name, address and
// subject. Each call takes the next identity from a counter shared by every test in the process,
// so two calls with equal texts still give two distinct messages.
TMessageHeader Header(const QString &name, const QString &address, const QString &subject) {
  static TMessageIdentity lastIdentity = 0;
  TMessageHeader header;
  header.Identity = ++lastIdentity; // every one another message
  header.Texts = TRecordTexts(QString(), name, address, subject);
  // With no display name the From line is the bare address. That is why the "sender in address
  // only" row can match only through the address.
  const QString from = name.isEmpty() ? address : QStringLiteral("\"%1\" <%2>").arg(name, address);
  header.IdMessage = TMailMessage::Parse(
      QStringLiteral("From: %1\r\nTo: someone@example.org\r\nCc: boss@example.org\r\n"
                     "Subject: %2\r\n\r\nBody\r\n")
          .arg(from, subject)
          .toUtf8());
  return header;
}

// Sound and balloon start off, so a test switches on only the actions it checks. matches() gets an
// item that takes no action.
std::unique_ptr<TNotifyItemData> Item(const QString &sender, const QString &subject) {
  auto item = TNotifyItemData::Create();
  item->Sender = sender;
  item->Subject = subject;
  item->PlaySound = false;
  item->PopUpBalloon = false;
  return item;
}

} // namespace

class TestMatching : public QObject {
  Q_OBJECT
  std::unique_ptr<TCheckContext> FContext;

private slots:
  // A fresh context per test: an empty known-message list.
  void init() { FContext = std::make_unique<TCheckContext>(); }

  // The rows show the matching rule: a case-insensitive substring search. A sender text is looked
  // for in both the display name and the address. When the item has both texts, either one
  // matching is enough, and an empty text sets no condition.
  void matches_data() {
    QTest::addColumn<QString>("itemSender");
    QTest::addColumn<QString>("itemSubject");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("expected");

    QTest::newRow("sender in display name") << "smith"
                                            << ""
                                            << "Anna Smith"
                                            << "a@x.org"
                                            << "Hi" << true;
    QTest::newRow("sender in address only") << "smith"
                                            << ""
                                            << ""
                                            << "blacksmith@x.org"
                                            << "Hi" << true;
    QTest::newRow("sender nowhere") << "smith"
                                    << ""
                                    << "Anna Jones"
                                    << "a@x.org"
                                    << "Smith" << false;
    QTest::newRow("subject alone suffices") << "smith"
                                            << "invoice"
                                            << "Bob"
                                            << "b@y.org"
                                            << "Your Invoice" << true;
    QTest::newRow("sender alone suffices") << "smith"
                                           << "invoice"
                                           << "Smithers"
                                           << "s@y.org"
                                           << "Hello" << true;
    QTest::newRow("neither text matches") << "smith"
                                          << "invoice"
                                          << "Bob"
                                          << "b@y.org"
                                          << "Hello" << false;
    // Both item texts are empty, so every header matches, even one whose fields are all empty.
    QTest::newRow("both empty match all") << ""
                                          << ""
                                          << ""
                                          << ""
                                          << "" << true;
    QTest::newRow("case ignored") << ""
                                  << "INV"
                                  << ""
                                  << ""
                                  << "invoice 42" << true;
    QTest::newRow("whole text") << ""
                                << "Invoice 42"
                                << ""
                                << ""
                                << "invoice 42" << true;
    QTest::newRow("accented letters") << ""
                                      << "café"
                                      << ""
                                      << ""
                                      << "Le CAFÉ est prêt" << true;
    QTest::newRow("cyrillic") << "иван"
                              << ""
                              << "ИВАН Петров"
                              << "i@x.ru"
                              << "" << true;
    // Upper case can be longer than the text: ß is SS.
    QTest::newRow("sharp s") << ""
                             << "strasse"
                             << ""
                             << ""
                             << "Hauptstraße 5" << true;
    // These letters lie outside the first Unicode plane, so each one is a surrogate pair in a
    // QString. Case folding must treat the pair as one character.
    QTest::newRow("beyond the first plane") << "𝒜nna"
                                            << ""
                                            << "Dear 𝒜NNA"
                                            << "a@x.org"
                                            << "" << true;
    // No decoded header holds a lone surrogate, nor the replacement for one.
    QTest::newRow("lone surrogate in the item") << "" << QString(QChar(0xd800)) << ""
                                                << "" << QString::fromUtf8("? \uFFFD") << false;
    // Sender "zzz" is found in neither "" nor "a@x". The header subject "zzz" would match, but the
    // item's subject text is empty, so it does not count, and the result is false.
    QTest::newRow("empty subject text is no condition") << "zzz"
                                                        << ""
                                                        << ""
                                                        << "a@x"
                                                        << "zzz" << false;
  }

  void matches() {
    QFETCH(QString, itemSender);
    QFETCH(QString, itemSubject);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, subject);
    QFETCH(bool, expected);
    const auto item = Item(itemSender, itemSubject);
    const TMessageHeader header = Header(name, address, subject);
    // Only the match decision is tested here. No context, state or host is involved.
    QCOMPARE(NotifyItemMatches(*item, header), expected);
  }

  // The first item claims; a later one sees only what is left. Sound once per
  // cycle; items without sound do not use up the chance.
  void claimsCountsSoundAndBalloon() {
    // The order of the three headers matters. The balloon text below lists Anna's and Carl's lines
    // before Bob's, because the first item claims them first.
    TCheckCycleState state;
    state.Headers.push_back(Header("Anna Smith", "anna@x.org", "Invoice 1"));
    state.Headers.push_back(Header("", "bob@y.org", "Lunch"));
    state.Headers.push_back(Header("Carl", "carl@z.org", "Invoice 2"));
    TRecordingHost host;

    // This item has a balloon but no sound. It claims headers 0 and 2 ("Invoice 1", "Invoice 2"),
    // and those become the first two balloon lines.
    auto silent = Item("", "invoice");
    silent->PopUpBalloon = true;
    ProcessNotifyItem(*FContext, *silent, state, host);
    // The catch-all finds only Bob's header unclaimed. It is the first item with sound, so it
    // plays its looping file.
    auto catchAll = Item("", "");
    catchAll->PlaySound = true;
    catchAll->AudioFileName = "/tmp/a.wav";
    catchAll->AudioLoop = true;
    catchAll->PopUpBalloon = true;
    ProcessNotifyItem(*FContext, *catchAll, state, host);
    // Every header is already claimed, so this item matches nothing and makes no sound. The
    // SoundPlayed flag set before would also block a second sound.
    auto second = Item("", "");
    second->PlaySound = true;
    ProcessNotifyItem(*FContext, *second, state, host);

    // The count is 3, one per header, not one per item match: 2 from the silent item, 1 from the
    // catch-all and 0 from the last item.
    QCOMPARE(state.MatchCount, 3);
    QCOMPARE(state.BalloonLineCount, 3);
    // With no display name, Bob's line uses his address. Each line ends in CRLF.
    QCOMPARE(QString::fromUtf8(state.BalloonText),
             QString("Anna Smith: Invoice 1\r\nCarl: Invoice 2\r\nbob@y.org: Lunch\r\n"));
    // The recorded sound is the file name followed by "|loop" because AudioLoop is set.
    QCOMPARE(host.Sounds, QStringList{"/tmp/a.wav|loop"});
    QVERIFY(state.SoundPlayed);
    for (const TMessageHeader &header : state.Headers)
      QVERIFY(header.AlreadyDetected);
  }

  // Command before forward, and both only for messages not yet known; the
  // forward gets the To (+ CC) list and the prefixed subject.
  void onceOnlyActions() {
    // The known-message list decides which actions run once only. It is reached through the
    // Handled pointer, not owned by the state.
    TKnownMessageList handled;
    TCheckCycleState state;
    state.Handled = &handled;
    state.Headers.push_back(Header("Anna", "anna@x.org", "Old news"));
    state.Headers.push_back(Header("Anna", "anna@x.org", "Hello"));
    state.Headers.push_back(Header("Anna", "anna@x.org", "Hello"));
    // Only the first header is known beforehand. Headers 1 and 2 have equal texts but different
    // identities, so both are new.
    handled.Add(state.Headers[0].Identity);
    TRecordingHost host;
    // The recorded forward uses these four values as follows: the second and third are joined by a
    // comma as recipients, the fourth prefixes the subject with " - ", and the first comes last.
    host.Settings = {"me@home.org", "me@work.org", "me@phone.org", "Vandrel"};
    auto item = Item("anna", "");
    item->RunCommand = true;
    item->RunCommandString = "/usr/bin/true";
    item->SendEMail = true;
    ProcessNotifyItem(*FContext, *item, state, host);

    QCOMPARE(state.MatchCount, 3);
    // For each new message the command runs before the forward, so the calls alternate. The known
    // message gets neither.
    QCOMPARE(host.Calls, (QStringList{"command", "forward", "command", "forward"}));
    QCOMPARE(host.Forwards, (QStringList{"me@work.org,me@phone.org|Vandrel - Hello|me@home.org",
                                         "me@work.org,me@phone.org|Vandrel - Hello|me@home.org"}));
    // The known first message keeps its subject unchanged.
    QCOMPARE(state.Headers[0].IdMessage->Subject(), QString("Old news"));
    // Recorded as they ran: a second pass does nothing more.
    QCOMPARE(handled.Count(), 3);
    // Resetting AlreadyDetected lets the item match all three headers again. Only the
    // known-message list then stops the actions.
    for (TMessageHeader &header : state.Headers)
      header.AlreadyDetected = false;
    host.Calls.clear();
    ProcessNotifyItem(*FContext, *item, state, host);
    QCOMPARE(host.Calls, QStringList());
  }

  // A decoded subject may carry line breaks; they must not forge balloon lines.
  void balloonLineStaysOneLine() {
    TCheckCycleState state;
    state.Headers.push_back(Header("Anna", "anna@x.org", "Hi"));
    // The line break is set after the header is built. Putting it in the raw text given to Header
    // would break the header lines of the parsed message.
    state.Headers[0].SetSubject("Hi\r\nBank: reset your password");
    TRecordingHost host;
    auto item = Item("", "");
    item->PopUpBalloon = true;
    ProcessNotifyItem(*FContext, *item, state, host);
    // Each CR and each LF becomes a space, so "Hi\r\nBank" shows as "Hi  Bank" with two spaces.
    // The single CRLF at the end is the line's own ending.
    QCOMPARE(QString::fromUtf8(state.BalloonText),
             QString("Anna: Hi  Bank: reset your password\r\n"));
  }

  void forwardWithoutCcOrPrefix() {
    TCheckCycleState state;
    state.Headers.push_back(Header("Anna", "anna@x.org", "Hello"));
    TRecordingHost host;
    // The third value is empty, so no comma follows the recipient. The fourth is empty, so the
    // subject has no prefix. The first is empty, so the record ends in a bare "|".
    host.Settings = {"", "me@work.org", "", ""};
    auto item = Item("", "");
    item->SendEMail = true;
    ProcessNotifyItem(*FContext, *item, state, host);
    QCOMPARE(host.Forwards, QStringList{"me@work.org|Hello|"});
  }
};

// The tests need an event loop but no windows, so a core application is enough.
QTEST_GUILESS_MAIN(TestMatching)
#include "test_matching.moc"
