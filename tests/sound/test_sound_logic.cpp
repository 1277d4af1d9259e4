/*
 * Drives TSoundLogic against a fake engine and checks the exact sequence of engine calls it makes.
 * TRecordingEngine logs every call except DeviceName into Calls and takes its answers from public
 * fields. Each test sets the failures it wants, runs PlaySound, StopSound, DeviceSelected,
 * PickDefaultDevice or ListAudioDevices, and compares the log. initTestCase first makes the shared
 * files: an empty bell.flac, which counts as an existing sound file, and a folder named
 * folder.wav, which must not.
 */
#include "alerts/SoundLogic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

namespace {

// Records every call the logic makes; results come from the fields.
class TRecordingEngine : public TAudioEngine {
public:
  mutable QStringList Calls; // CurrentDevice is const but still recorded
  QStringList Devices;
  int FailingDeviceQuery = -1; // DeviceName throws for this number
  QList<int> FailingDevices;   // Init fails for these numbers
  // When set, Init reports the device as already open through alreadyOpen and returns false for
  // any number.
  bool DeviceAlreadyOpen = false;
  // The device that a negative number, the default request, opens in Init.
  int DefaultDevice = 1;
  bool StreamsFail = false;
  int OpenDevice = -1;
  // Handles start at 1 so that 0 can stand for a failed stream; each created stream takes the next
  // number.
  TStream NextStream = 1;

  // DeviceName is not logged, so listing devices leaves Calls untouched.
  std::optional<QString> DeviceName(int number) override {
    if (number == FailingDeviceQuery)
      throw std::runtime_error("device query failed");
    if (number < 0 || number >= Devices.size())
      return std::nullopt;
    return Devices[number];
  }
  bool Init(int number, bool *alreadyOpen) override {
    Calls << QStringLiteral("Init(%1)").arg(number);
    if (alreadyOpen)
      *alreadyOpen = DeviceAlreadyOpen;
    if (DeviceAlreadyOpen || FailingDevices.contains(number))
      return false;
    // Init(-1) opens DefaultDevice, which lets tests tell the fallback apart from the selected
    // device.
    OpenDevice = number < 0 ? DefaultDevice : number;
    return true;
  }
  int CurrentDevice() const override {
    Calls << QStringLiteral("CurrentDevice");
    return OpenDevice;
  }
  void Free() override {
    Calls << QStringLiteral("Free");
    OpenDevice = -1;
  }
  TStream CreateFileStream(const QString &fileName) override {
    Calls << QStringLiteral("CreateFileStream(%1)").arg(fileName);
    return StreamsFail ? 0 : NextStream++;
  }
  bool SetLooping(TStream stream) override {
    Calls << QStringLiteral("SetLooping(%1)").arg(stream);
    return true;
  }
  bool Play(TStream stream) override {
    Calls << QStringLiteral("Play(%1)").arg(stream);
    return true;
  }
  void FreeStream(TStream stream) override {
    Calls << QStringLiteral("FreeStream(%1)").arg(stream);
  }
};

} // namespace

class TestSoundLogic : public QObject {
  Q_OBJECT

  QTemporaryDir FDir;
  QString FSoundFile;
  QString DefaultFile() const { return FDir.filePath(QStringLiteral("Notification.wav")); }

private slots:
  void initTestCase() {
    QVERIFY(FDir.isValid());
    FSoundFile = FDir.filePath(QStringLiteral("bell.flac"));
    QFile file(FSoundFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(QDir(FDir.path()).mkdir(QStringLiteral("folder.wav")));
  }

  // Each PlaySound first frees stream 0 (there is none yet) and the device, then opens the device
  // again and creates a fresh stream. SetLooping comes only with the loop flag, and StopSound
  // frees the last stream and then the device.
  void playSequence() {
    TRecordingEngine engine;
    TSoundLogic logic(engine, FDir.path());
    logic.PlaySound(2, FSoundFile, false);
    logic.PlaySound(2, FSoundFile, true);
    logic.StopSound();
    const QString create = QStringLiteral("CreateFileStream(%1)").arg(FSoundFile);
    QCOMPARE(engine.Calls, QStringList({"FreeStream(0)", "Free", "Init(2)", create, "Play(1)",
                                        "FreeStream(1)", "Free", "Init(2)", create, "SetLooping(2)",
                                        "Play(2)", "FreeStream(2)", "Free"}));
  }

  void deviceFallback_data() {
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<bool>("alreadyOpen");
    QTest::addColumn<QStringList>("inits");
    QTest::newRow("selected device opens") << QList<int>{} << false << QStringList{"Init(3)"};
    // Init(3) fails, so the logic retries with -1, the default device.
    QTest::newRow("selected device fails: default")
        << QList<int>{3} << false << QStringList{"Init(3)", "Init(-1)"};
    // An already open device is not treated as a failure: no Init(-1) follows.
    QTest::newRow("device already open: kept") << QList<int>{} << true << QStringList{"Init(3)"};
    // Even with no device open, the stream is still created and played.
    QTest::newRow("both fail: still tries to play")
        << QList<int>{3, -1} << false << QStringList{"Init(3)", "Init(-1)"};
  }
  void deviceFallback() {
    QFETCH(QList<int>, failing);
    QFETCH(bool, alreadyOpen);
    QFETCH(QStringList, inits);
    TRecordingEngine engine;
    engine.FailingDevices = failing;
    engine.DeviceAlreadyOpen = alreadyOpen;
    TSoundLogic logic(engine, FDir.path());
    logic.PlaySound(3, FSoundFile, false);
    const QStringList expected = QStringList{"FreeStream(0)", "Free"} + inits +
                                 QStringList{"CreateFileStream(" + FSoundFile + ")", "Play(1)"};
    QCOMPARE(engine.Calls, expected);
  }

  // Every row but the first must fall back to Notification.wav in the folder the logic was built
  // with: an empty name, a file that does not exist, a folder with an audio extension, and a
  // prompt text that is not a path.
  void soundFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDefault");
    QTest::newRow("existing file") << FSoundFile << false;
    QTest::newRow("empty name") << QString() << true;
    QTest::newRow("missing file") << FDir.filePath(QStringLiteral("gone.wav")) << true;
    QTest::newRow("a folder") << FDir.filePath(QStringLiteral("folder.wav")) << true;
    QTest::newRow("prompt text") << QStringLiteral("<Select an audio file>") << true;
  }
  void soundFile() {
    QFETCH(QString, name);
    QFETCH(bool, isDefault);
    TRecordingEngine engine;
    TSoundLogic logic(engine, FDir.path());
    const QString expected = isDefault ? DefaultFile() : name;
    QCOMPARE(logic.SoundFileFor(name), expected);
    // Device -1 with looping on; only the file the stream is created from is checked here.
    logic.PlaySound(-1, name, true);
    QVERIFY2(engine.Calls.contains("CreateFileStream(" + expected + ")"),
             qPrintable(engine.Calls.join(' ')));
  }

  // CreateFileStream returns 0, so neither SetLooping nor Play follows, and StopSound frees handle
  // 0.
  void failedStreamPlaysNothing() {
    TRecordingEngine engine;
    engine.StreamsFail = true;
    TSoundLogic logic(engine, FDir.path());
    logic.PlaySound(0, FSoundFile, true);
    logic.StopSound();
    QCOMPARE(engine.Calls,
             QStringList({"FreeStream(0)", "Free", "Init(0)",
                          "CreateFileStream(" + FSoundFile + ")", "FreeStream(0)", "Free"}));
  }

  void deviceSelected_data() {
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("opens") << QList<int>{} << QStringList{"Free", "Init(1)"};
    // DeviceSelected frees the device and opens the new one, falling back to the default when that
    // fails.
    QTest::newRow("fails: default") << QList<int>{1} << QStringList{"Free", "Init(1)", "Init(-1)"};
  }
  void deviceSelected() {
    QFETCH(QList<int>, failing);
    QFETCH(QStringList, calls);
    TRecordingEngine engine;
    engine.FailingDevices = failing;
    TSoundLogic logic(engine, FDir.path());
    logic.DeviceSelected(1);
    QCOMPARE(engine.Calls, calls);
    // The engine's default is 1, the same number as the selected device, so only the call log
    // tells the two rows apart.
    QCOMPARE(engine.OpenDevice, failing.isEmpty() ? 1 : engine.DefaultDevice);
  }

  void pickDefaultDevice_data() {
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("picked");
    QTest::newRow("default opens") << false << 2;
    QTest::newRow("no device") << true << -1;
  }
  // PickDefaultDevice opens the default with Init(-1) and reports its number (2 here, or -1 when
  // it cannot open). It then frees the device again, leaving none open.
  void pickDefaultDevice() {
    QFETCH(bool, fails);
    QFETCH(int, picked);
    TRecordingEngine engine;
    engine.DefaultDevice = 2;
    if (fails)
      engine.FailingDevices = {-1};
    TSoundLogic logic(engine, FDir.path());
    QCOMPARE(logic.PickDefaultDevice(), picked);
    QCOMPARE(engine.Calls.first(), QStringLiteral("Init(-1)"));
    QCOMPARE(engine.Calls.last(), QStringLiteral("Free"));
    QCOMPARE(engine.OpenDevice, -1);
  }

  // The names come from DeviceName. When the query for device 2 throws, the list keeps the names
  // found before it.
  void listAudioDevices() {
    TRecordingEngine engine;
    engine.Devices = {"default", "Speakers", "HDMI"};
    TSoundLogic logic(engine, FDir.path());
    QCOMPARE(logic.ListAudioDevices(), engine.Devices);
    engine.FailingDeviceQuery = 2;
    QCOMPARE(logic.ListAudioDevices(), QStringList({"default", "Speakers"}));
  }
};

QTEST_GUILESS_MAIN(TestSoundLogic)
#include "test_sound_logic.moc"
