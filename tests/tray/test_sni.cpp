// The status-notifier item against a watcher of our own (tests/support/
// fake_watcher.py) on a private bus: registration whenever a watcher
// appears, the properties and signals a host reads, the clicks, the menu
// over the menu protocol, the balloons a status-notifier tray cannot show,
// and the pictures at every size.

#include "alerts/IconLoaderGR32FIHQ.h"
#include "alerts/TrayIcon.h"
#include "alerts/TrayLogic.h"
#include "platform/linux/LinuxDesktopNotifier.h"
#include "platform/linux/LinuxTrayArea.h"
#include "platform/linux/StatusNotifierItem.h"
#include "support/NotificationService.h"
#include "support/PrivateBus.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>
#include <csignal>
#include <sys/prctl.h>

namespace {

// Timeout for bus calls, watcher output and the QTRY waits.
constexpr int WaitMs = 10000;
// Interface names used in the bus calls. The item and menu names are checked against what the item
// exports.
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");

// The fake watcher, its output lines as they come.
class TWatcher {
public:
  // The child gets the private bus address through DBUS_SESSION_BUS_ADDRESS and inherits the rest
  // of the environment. Its stderr goes to the test's own stderr, and its stdout is read as lines.
  explicit TWatcher(const QString &address, const QStringList &arguments = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    FProcess.setProcessEnvironment(env);
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Gone with the test, whichever way it ends: it holds the test's stderr.
    FProcess.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Extra arguments come after the script path, for example "--no-host".
    FProcess.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{QStringLiteral(VANDREL_SUPPORT_DIR "/fake_watcher.py")} + arguments);
  }
  ~TWatcher() { Stop(); }
  // Appends each complete output line, trimmed, to Lines, which is kept across calls, so a line
  // seen earlier still counts. The wait ends early if the process exits. The final check then
  // tells that case apart from the line really arriving.
  bool WaitFor(const QString &line) {
    return QTest::qWaitFor(
               [&] {
                 while (FProcess.canReadLine())
                   Lines << QString::fromUtf8(FProcess.readLine()).trimmed();
                 return Lines.contains(line) || FProcess.state() == QProcess::NotRunning;
               },
               WaitMs) &&
           Lines.contains(line);
  }
  // Does nothing once the process has ended, so the destructor after an explicit Stop is harmless.
  void Stop() {
    if (FProcess.state() == QProcess::NotRunning)
      return;
    FProcess.kill(); // as a crashing panel goes: no goodbye
    FProcess.waitForFinished(5000);
  }
  QStringList Lines;

private:
  QProcess FProcess;
};

} // namespace

class TestSni : public QObject {
  Q_OBJECT

  std::unique_ptr<TPrivateBus> FBus;
  // The item and the host use separate connections, so every host call is a real round trip over
  // the bus to the item.
  std::unique_ptr<QDBusConnection> FItemBus; // the program's side
  std::unique_ptr<QDBusConnection> FHost;    // the host's side
  // Gives each test new connection names ("item1", "host1", then "item2" ...), because
  // connectToBus returns the existing connection for a name already in use.
  int FConnections = 0;

  // A call from the host's side, answered while the event loop runs (the
  // item lives on this thread).
  QDBusMessage Call(const QString &service, const QString &path, const QString &interface,
                    const QString &method, const QVariantList &arguments = {}) {
    // The call is asynchronous and qWaitFor keeps the event loop running, so the item on this same
    // thread can answer. On a timeout only a warning is printed, and the returned reply has no
    // usable arguments.
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = FHost->asyncCall(message, WaitMs);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, WaitMs))
      qWarning("no answer to %s", qPrintable(method));
    return pending.reply();
  }
  // Properties.Get answers with a QDBusVariant, which is unwrapped here. A missing reply gives an
  // invalid QVariant.
  QVariant Property(const TStatusNotifierItem &item, const QString &name) {
    const QDBusMessage reply =
        Call(item.ServiceName(), "/StatusNotifierItem", Properties, "Get", {ItemInterface, name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }
  // The watcher's service name is also passed as the interface whose property is read.
  QStringList RegisteredItems() {
    const QDBusMessage reply =
        Call(TStatusNotifierItem::WatcherService, "/StatusNotifierWatcher", Properties, "Get",
             {TStatusNotifierItem::WatcherService, "RegisteredStatusNotifierItems"});
    return reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
  }
  // GetLayout with parent 0, depth -1 (all levels) and no property filter answers with a revision
  // and the layout. Only the layout is decoded, and any other reply shape gives an empty layout.
  TDBusMenuLayout Layout(const TStatusNotifierItem &item) {
    const QDBusMessage reply =
        Call(item.ServiceName(), "/MenuBar", MenuInterface, "GetLayout", {0, -1, QStringList()});
    TDBusMenuLayout layout;
    if (reply.arguments().size() == 2)
      reply.arguments().at(1).value<QDBusArgument>() >> layout;
    return layout;
  }
  // Separators appear as "-". Entries marked invisible are left out, and an entry without a
  // "visible" property counts as visible.
  static QStringList Labels(const TDBusMenuLayout &layout) {
    QStringList labels;
    for (const TDBusMenuLayout &child : layout.Children) {
      if (child.Properties.value("type") == QStringLiteral("separator"))
        labels << "-";
      else if (child.Properties.value("visible", true).toBool())
        labels << child.Properties.value("label").toString();
    }
    return labels;
  }

private slots:
  // Each test gets a fresh private bus. No daemon fails the test here.
  void init() {
    FBus = std::make_unique<TPrivateBus>(false);
    QVERIFY2(!FBus->Address().isEmpty(), "no private dbus-daemon");
    const QString n = QString::number(++FConnections);
    FItemBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(FBus->Address(), "item" + n));
    FHost = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(FBus->Address(), "host" + n));
    QVERIFY(FItemBus->isConnected() && FHost->isConnected());
  }
  // The connections are dropped by name before their objects, and the bus goes last, after
  // everything that used it.
  void cleanup() {
    QDBusConnection::disconnectFromBus(FItemBus->name());
    QDBusConnection::disconnectFromBus(FHost->name());
    FItemBus.reset();
    FHost.reset();
    FBus.reset();
  }

  // Shown before any watcher runs, the item registers with the first that
  // appears, and again with the next after the first one crashed; hidden,
  // it leaves the watcher.
  void registersWheneverAWatcherAppears() {
    TStatusNotifierItem item(*FItemBus);
    QSignalSpy visible(&item, &TStatusNotifierItem::VisibleChanged);
    item.SetShown(true);
    // Shown but with no watcher yet, so it is not visible.
    QVERIFY(!item.Visible());

    // Round 0 ends with the watcher killed. Round 1 ends with the item hidden.
    for (int round = 0; round < 2; ++round) {
      auto watcher = std::make_unique<TWatcher>(FBus->Address());
      QVERIFY(watcher->WaitFor("ready"));
      QElapsedTimer clock;
      clock.start();
      // On failure the message lists everything the watcher has printed.
      QVERIFY2(watcher->WaitFor("item " + item.ServiceName()),
               qPrintable(watcher->Lines.join('|')));
      qInfo("round %d: registered %lld ms after the watcher was ready", round, clock.elapsed());
      QTRY_VERIFY_WITH_TIMEOUT(item.Visible(), WaitMs);
      QCOMPARE(RegisteredItems(), QStringList{item.ServiceName()});
      if (round == 1) {
        item.SetShown(false);
        QVERIFY(watcher->WaitFor("gone " + item.ServiceName()));
        QVERIFY(!item.Visible());
        break;
      }
      watcher->Stop();
      QTRY_VERIFY_WITH_TIMEOUT(!item.Visible(), WaitMs);
    }
    // The changes are true and false in round 0, then true and false in round 1: four in all.
    QCOMPARE(visible.size(), 4); // visible, gone, visible, hidden
  }

  // A watcher without a host shows nothing: the item is not taken as visible
  // until a host registers.
  void watcherWithoutHostIsNoTray() {
    TStatusNotifierItem item(*FItemBus);
    item.SetShown(true);
    TWatcher watcher(FBus->Address(), {"--no-host"});
    QVERIFY(watcher.WaitFor("item " + item.ServiceName()));
    // qWaitFor returns false when the 500 ms run out without the item turning visible.
    QVERIFY(!QTest::qWaitFor([&] { return item.Visible(); }, 500));
    // A host registering with the watcher is what makes the item count as visible.
    Call(TStatusNotifierItem::WatcherService, "/StatusNotifierWatcher",
         TStatusNotifierItem::WatcherService, "RegisterStatusNotifierHost", {"org.test.Host"});
    QTRY_VERIFY_WITH_TIMEOUT(item.Visible(), WaitMs);
  }

  void propertiesOnTheBus() {
    TLinuxTrayArea area(*FItemBus);
    TStatusNotifierItem &item = area.Item();
    const QIcon idle = LoadGroupIcon(QStringLiteral("01TRAY"));
    const QIcon attention = LoadGroupIcon(QStringLiteral("02TRAY"));
    TTrayInfo info;
    InitTrayInfo(info, &info, TrayCallbackMessage);
    SetTrayIcon(area, info, idle, MakeTrayTip("No new messages."), taAdd);

    // After taAdd the item's fixed properties can be read from the host's side.
    QCOMPARE(Property(item, "Id").toString(), QString("vandrel"));
    QCOMPARE(Property(item, "Title").toString(), QString("Vandrel"));
    QCOMPARE(Property(item, "Category").toString(), QString("Communications"));
    QCOMPARE(Property(item, "Status").toString(), QString("Active"));
    QCOMPARE(Property(item, "ItemIsMenu").toBool(), false);
    QCOMPARE(Property(item, "Menu").value<QDBusObjectPath>().path(), QString("/MenuBar"));
    const auto tip = qdbus_cast<TDBusToolTip>(Property(item, "ToolTip").value<QDBusArgument>());
    QCOMPARE(tip.Title, QString("No new messages."));

    // Every size, each picture the icon's own drawing of it, in network order.
    const auto pictures =
        qdbus_cast<TDBusImageList>(Property(item, "IconPixmap").value<QDBusArgument>());
    QCOMPARE(pictures.size(), TrayPictureSizes().size());
    // Each picture is ARGB32 in network byte order: alpha, red, green, blue. The centre pixel sits
    // at byte (size/2 * size + size/2) * 4; for size 16 that is (8*16+8)*4 = 544.
    for (int i = 0; i < pictures.size(); ++i) {
      const int size = TrayPictureSizes().at(i);
      QCOMPARE(pictures[i].Width, size);
      QCOMPARE(pictures[i].Height, size);
      // The icon must have this size itself, so the picture is its own drawing and not a scaled
      // copy.
      QVERIFY2(idle.availableSizes().contains(QSize(size, size)), "a size left to a resize");
      const QImage own = idle.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
      const auto *bytes = reinterpret_cast<const uchar *>(pictures[i].Pixels.constData());
      const QRgb centre = own.pixel(size / 2, size / 2);
      const uchar *at = bytes + (size / 2 * size + size / 2) * 4;
      QCOMPARE(QColor::fromRgba(qRgba(at[1], at[2], at[3], at[0])), QColor::fromRgba(centre));
    }

    // Blinking: the attention state and picture, the pictures alternating.
    QStringList statuses;
    // RecordStatus keeps a signal only while FStatuses points at a list. The list here is local,
    // so the pointer is cleared before it goes out of scope.
    QVERIFY(FHost->connect(item.ServiceName(), "/StatusNotifierItem", ItemInterface, "NewStatus",
                           this, SLOT(RecordStatus(QString))));
    FStatuses = &statuses;
    area.SetAttention(true, attention);
    SetTrayIcon(area, info, attention, CopyTextToTip(NewEmailTip(3)), taModify);
    QTRY_COMPARE_WITH_TIMEOUT(statuses, QStringList{"NeedsAttention"}, WaitMs);
    QCOMPARE(Property(item, "Status").toString(), QString("NeedsAttention"));
    const auto attentionPictures =
        qdbus_cast<TDBusImageList>(Property(item, "AttentionIconPixmap").value<QDBusArgument>());
    QCOMPARE(attentionPictures.size(), pictures.size());
    // During blinking the current IconPixmap is the attention picture, and that differs from the
    // idle one.
    QCOMPARE(qdbus_cast<TDBusImageList>(Property(item, "IconPixmap").value<QDBusArgument>())
                 .first()
                 .Pixels,
             attentionPictures.first().Pixels);
    QVERIFY(attentionPictures.first().Pixels != pictures.first().Pixels);
    QCOMPARE(qdbus_cast<TDBusToolTip>(Property(item, "ToolTip").value<QDBusArgument>()).Title,
             QString("3 new e-mails."));
    area.SetAttention(false, attention);
    // Turning attention off sends a second NewStatus, "Active".
    QTRY_COMPARE_WITH_TIMEOUT(statuses, (QStringList{"NeedsAttention", "Active"}), WaitMs);
    FStatuses = nullptr;
  }

  // Activate gives teLeftButtonDown, SecondaryActivate gives teLeftDoubleClick, ContextMenu gives
  // teRightButtonDown. Scroll gives no code.
  void clicks_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QList<int>>("codes");
    QTest::newRow("left click") << "Activate" << QVariantList{10, 20}
                                << QList<int>{teLeftButtonDown};
    QTest::newRow("middle click") << "SecondaryActivate" << QVariantList{10, 20}
                                  << QList<int>{teLeftDoubleClick};
    QTest::newRow("menu request") << "ContextMenu" << QVariantList{10, 20}
                                  << QList<int>{teRightButtonDown};
    QTest::newRow("scroll") << "Scroll" << QVariantList{120, QString("vertical")} << QList<int>{};
  }
  void clicks() {
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);
    TLinuxTrayArea area(*FItemBus);
    QList<int> codes;
    // Every callback must carry TrayCallbackMessage, and the codes are collected in order.
    area.SetCallback([&](unsigned message, int code) {
      QCOMPARE(message, TrayCallbackMessage);
      codes << code;
    });
    TTrayInfo info;
    InitTrayInfo(info, &info, TrayCallbackMessage);
    SetTrayIcon(area, info, QIcon(), MakeTrayTip("No new messages."), taAdd);
    const QDBusMessage reply =
        Call(area.Item().ServiceName(), "/StatusNotifierItem", ItemInterface, method, arguments);
    // Every method must be answered, including Scroll, which produces no code.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QTEST(codes, "codes");
  }

  // A status-notifier tray has no balloons of its own: a balloon that found
  // no notification service waits for one (a newer balloon replaces it)
  // and goes out when the service appears, as a notification of the
  // program's with the click of a balloon; once the blinking has stopped it
  // tells of nothing any more and is dropped.
  void balloonWaitsForANotificationService_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("stopBlinking");
    QTest::addColumn<QString>("shown");
    QTest::newRow("service later")
        << QStringList{"Ann: One\r\nBob: Two\r\n"} << false << "Ann: One\nBob: Two";
    QTest::newRow("newer balloon")
        << QStringList{"Ann: One", "Carl: Three"} << false << "Carl: Three";
    // An empty "shown" means the balloon must never go out.
    QTest::newRow("blinking stopped") << QStringList{"Ann: One"} << true << QString();
  }
  void balloonWaitsForANotificationService() {
    QFETCH(QStringList, texts);
    QFETCH(bool, stopBlinking);
    QFETCH(QString, shown);
    // The watcher runs before the tray appears, so this is a status-notifier tray with no balloons
    // of its own.
    TWatcher watcher(FBus->Address());
    QVERIFY(watcher.WaitFor("ready"));
    TLinuxTrayArea area(*FItemBus);
    TLinuxDesktopNotifier notifier(*FItemBus);
    area.SetBalloonNotifier(&notifier);
    TTrayLogic tray(area, &notifier);
    QStringList log;
    tray.OnStopSound = [&] { log << "stop sound"; };
    tray.OnOpenDefaultMailClient = [&] { log << "mail program"; };
    tray.AddIcon();
    QTRY_VERIFY_WITH_TIMEOUT(area.Item().Visible(), WaitMs);
    tray.StartTrayBlinking();
    for (const QString &text : texts) {
      tray.ShowBalloon("Incoming e-mail!", text);
      // Each balloon has to be waiting before the next one is shown. In the "newer balloon" row
      // the second one takes the first one's place.
      QTRY_VERIFY_WITH_TIMEOUT(area.BalloonWaiting(), WaitMs);
    }
    if (stopBlinking) {
      tray.TurnOffTrayBlinking();
      // Stopping the blinking drops the waiting balloon at once.
      QVERIFY(!area.BalloonWaiting());
    }

    TNotificationService service;
    service.Capabilities = {"body", "actions"};
    // The notification service joins the same private bus only now, after the balloon is waiting.
    QVERIFY(service.UseBus(FBus->Address()));
    QVERIFY(service.Register());
    if (shown.isEmpty()) {
      // The notifier asks the service first: its question would come now.
      QVERIFY(!QTest::qWaitFor([&] { return !service.Notices.isEmpty(); }, 1000));
      return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(service.Notices.size(), 1, WaitMs);
    QCOMPARE(service.Notices[0].Summary, QStringLiteral("Incoming e-mail!"));
    QCOMPARE(service.Notices[0].Body, shown);
    QVERIFY(!area.BalloonWaiting());
    // The action is sent only once the notifier has learned the notification's id, since the
    // action names that id.
    QTRY_COMPARE_WITH_TIMEOUT(notifier.LastId(), service.Notices[0].Id, WaitMs);
    service.InvokeAction(service.Notices[0].Id, "default");
    // The default click both stops the sound and opens the mail program, and blinking ends as
    // well.
    QTRY_COMPARE_WITH_TIMEOUT(log, (QStringList{"stop sound", "mail program"}), WaitMs);
    QVERIFY(!tray.IsBlinking());
  }

  // The menu as the host reads and drives it: the entries in order, a hidden
  // entry shown by the owner when the menu is about to open, a click.
  void menuOverTheBus() {
    TLinuxTrayArea area(*FItemBus);
    QMenu menu;
    QStringList triggered;
    // Captures triggered by reference and text by value, so each action records its own label.
    const auto add = [&](const QString &text) {
      QAction *action = menu.addAction(text);
      connect(action, &QAction::triggered, this, [&triggered, text] { triggered << text; });
      return action;
    };
    add("Check e-mails now");
    menu.addSeparator();
    QAction *stop = add("Stop sound");
    // Hidden at first. The aboutToShow handler below sets it to the current value of playing.
    stop->setVisible(false);
    add("Show Window...");
    menu.addSeparator();
    add("&Quit");
    bool playing = false;
    connect(&menu, &QMenu::aboutToShow, this, [&] { stop->setVisible(playing); });
    area.SetPopupMenu(&menu);
    TTrayInfo info;
    InitTrayInfo(info, &info, TrayCallbackMessage);
    SetTrayIcon(area, info, QIcon(), MakeTrayTip("No new messages."), taAdd);
    const TStatusNotifierItem &item = area.Item();

    // The hidden "Stop sound" is left out, and the mnemonic "&Quit" comes back as "_Quit".
    QCOMPARE(Labels(Layout(item)),
             (QStringList{"Check e-mails now", "-", "Show Window...", "-", "_Quit"}));
    QCOMPARE(Call(item.ServiceName(), "/MenuBar", Properties, "Get", {MenuInterface, "Version"})
                 .arguments()
                 .value(0)
                 .value<QDBusVariant>()
                 .variant()
                 .toUInt(),
             3u);

    // Nothing changes: the host need not read the layout again.
    QCOMPARE(Call(item.ServiceName(), "/MenuBar", MenuInterface, "AboutToShow", {0})
                 .arguments()
                 .value(0)
                 .toBool(),
             false);
    // From now on aboutToShow makes "Stop sound" visible, so the next AboutToShow changes the
    // layout and must answer true.
    playing = true;
    QVERIFY(FHost->connect(item.ServiceName(), "/MenuBar", MenuInterface, "LayoutUpdated", this,
                           SLOT(RecordLayout(uint, int))));
    QCOMPARE(Call(item.ServiceName(), "/MenuBar", MenuInterface, "AboutToShow", {0})
                 .arguments()
                 .value(0)
                 .toBool(),
             true);
    QCOMPARE(Labels(Layout(item)),
             (QStringList{"Check e-mails now", "-", "Stop sound", "Show Window...", "-", "_Quit"}));
    // RecordLayout counts only updates for the root (parent 0).
    QTRY_VERIFY_WITH_TIMEOUT(FLayoutUpdates > 0, WaitMs);

    const TDBusMenuLayout layout = Layout(item);
    // With "Stop sound" now visible the children are Check, separator, Stop, Show, separator,
    // Quit, so index 3 is "Show Window...".
    const int show = layout.Children.at(3).Id;
    // Event takes the entry id, the event name, a variant of data and a timestamp.
    Call(item.ServiceName(), "/MenuBar", MenuInterface, "Event",
         {show, QString("clicked"), QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
    QTRY_COMPARE_WITH_TIMEOUT(triggered, QStringList{"Show Window..."}, WaitMs);
    // A separator is no command.
    Call(item.ServiceName(), "/MenuBar", MenuInterface, "Event",
         {layout.Children.at(1).Id, QString("clicked"),
          QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
    // Gives a wrongly triggered action time to show up before the list is compared.
    QTest::qWait(50);
    QCOMPARE(triggered, QStringList{"Show Window..."});
  }

  // The item's introspection declares its properties with their types, as
  // hosts that introspect first need them.
  void introspectionDeclaresProperties() {
    TStatusNotifierItem item(*FItemBus);
    item.SetShown(true);
    const QString xml = Call(item.ServiceName(), "/StatusNotifierItem",
                             "org.freedesktop.DBus.Introspectable", "Introspect")
                            .arguments()
                            .value(0)
                            .toString();
    // The type strings: a(iiay) is a list of (width, height, bytes) pictures, and (sa(iiay)ss) is
    // the tooltip structure.
    for (const char *declaration :
         {"<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"",
          "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"",
          "<property name=\"Menu\" type=\"o\" access=\"read\"", "<signal name=\"NewStatus\">",
          "<method name=\"SecondaryActivate\">"})
      QVERIFY2(xml.contains(QLatin1String(declaration)), declaration);
    // VisibleChanged is a signal of the Qt object and must not be exported on the bus.
    QVERIFY(!xml.contains("VisibleChanged"));
  }

public slots:
  void RecordStatus(const QString &status) {
    if (FStatuses)
      *FStatuses << status;
  }

  void RecordLayout(uint, int parent) {
    if (parent == 0)
      ++FLayoutUpdates;
  }

private:
  // Points at propertiesOnTheBus's local list only while that test uses it. Otherwise it is null,
  // and status signals are ignored.
  QStringList *FStatuses = nullptr;
  // Counts root layout updates. It is never reset; only menuOverTheBus connects the signal that
  // increases it.
  int FLayoutUpdates = 0;
};

QTEST_MAIN(TestSni)
#include "test_sni.moc"
