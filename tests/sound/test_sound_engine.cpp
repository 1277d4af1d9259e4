/*
 * Checks the Linux sound engine and the sound logic on top of it from end to end. Each test writes
 * sound files with libsndfile, plays them through TSoundLogic or straight through
 * TLinuxAudioEngine, and compares the raw bytes the ALSA file plug-in left in the arrived folder
 * with what was written. initTestCase writes the .asoundrc and creates the folders once. init
 * empties the arrived folder before every test function and data row, so Arrived sees only the
 * current run. The channel mapping and resampling helpers are checked on their own against fixed
 * tables.
 */
#include "alerts/SoundLogic.h"
#include "platform/linux/AudioConvert.h"
#include "platform/linux/LinuxAudioEngine.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sndfile.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Plays through PortAudio into the ALSA "file" device of a test-only asoundrc
// (slave "null") and reads what arrived. The file plug-in starts a new numbered
// file for every stream, so the output of a run is those files in name order.

namespace {

const int LosslessFormat = -1; // row marker: the bytes must arrive unchanged

// Distinct 16-bit samples whose two bytes are never zero, so silence before
// and after the sound can be told apart from the sound itself.
QByteArray Pattern(int frames, int channels, int seed) {
  // Builds frames*channels samples of two bytes each. With seed 5, sample 0 is bytes 6 and 16, and
  // sample 1 is bytes 19 and 23. The first byte stays in 1..255 and the second in 1..120, so no
  // byte is ever zero.
  QByteArray bytes;
  for (int i = 0; i < frames * channels; ++i) {
    bytes.append(char(1 + (i * 13 + seed) % 255));
    bytes.append(char(1 + (i * 7 + seed * 3) % 120));
  }
  return bytes;
}

// A sine with a soft start and end, for the lossy formats.
QByteArray Tone(int frames, int channels, int rate) {
  QByteArray bytes;
  for (int i = 0; i < frames; ++i) {
    // The gain ramps linearly over the first and last 500 frames. At i = 250 it is 0.5, and at i =
    // 0 it is 0, so the tone begins at zero.
    const double envelope = std::min({1.0, i / 500.0, (frames - i) / 500.0});
    // This is a 440 Hz sine peaking at 12000, well inside the short range. Every channel of a
    // frame gets the same value.
    const auto value = short(12000 * envelope * std::sin(2 * M_PI * 440 * i / rate));
    for (int c = 0; c < channels; ++c)
      bytes.append(reinterpret_cast<const char *>(&value), 2);
  }
  return bytes;
}

// The frame count comes from the byte count, so 4000 bytes in stereo give 1000 frames. The file is
// closed even after a short write, and the call succeeds only if the write was complete and the
// close was clean. It returns false if the file cannot be opened.
bool WriteSound(const QString &path, int format, int rate, int channels, const QByteArray &bytes) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  if (!file)
    return false;
  const sf_count_t frames = bytes.size() / 2 / channels;
  const bool written =
      sf_writef_short(file, reinterpret_cast<const short *>(bytes.constData()), frames) == frames;
  return sf_close(file) == 0 && written;
}

// Returns an empty array if the file cannot be opened.
QByteArray DecodedSamples(const QString &path) {
  SF_INFO info{};
  SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
  if (!file)
    return {};
  sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE); // as the engine reads
  // The buffer is sized from the reported frame count and starts zeroed. If fewer frames are read,
  // the tail stays zero, and Trimmed removes it.
  QByteArray bytes(info.frames * info.channels * 2, '\0');
  sf_readf_short(file, reinterpret_cast<short *>(bytes.data()), info.frames);
  sf_close(file);
  return bytes;
}

// Drops zero bytes at both ends but keeps zeros in between. An all-zero input gives an empty
// array.
QByteArray Trimmed(QByteArray bytes) {
  qsizetype start = 0;
  while (start < bytes.size() && bytes[start] == '\0')
    ++start;
  qsizetype end = bytes.size();
  while (end > start && bytes[end - 1] == '\0')
    --end;
  return bytes.mid(start, end - start);
}

} // namespace

// Every test builds its own engine and logic, so nothing but the folders is shared between tests.
class TestSoundEngine : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  QString FOutFolder;
  QString FSoundFolder;

  // Reads the output files in the order their names sort. A file that cannot be opened is skipped
  // without a warning.
  QByteArray Arrived() const {
    QByteArray bytes;
    const QDir folder(FOutFolder);
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
      QFile file(folder.filePath(name));
      if (file.open(QIODevice::ReadOnly))
        bytes += file.readAll();
    }
    return bytes;
  }

  // Adds up only the file sizes without reading the files, which keeps it cheap to poll inside
  // QTRY loops.
  qint64 ArrivedSize() const {
    qint64 size = 0;
    for (const QFileInfo &file : QDir(FOutFolder).entryInfoList(QDir::Files))
      size += file.size();
    return size;
  }

  // The path is returned even when writing failed, and sf_strerror(nullptr) reports libsndfile's
  // last general error. Callers that depend on the file check for it themselves.
  QString SoundFile(const QString &name, int format, int rate, int channels,
                    const QByteArray &bytes) {
    const QString path = QDir(FSoundFolder).filePath(name);
    if (!WriteSound(path, format, rate, channels, bytes))
      qWarning("cannot write %s: %s", qPrintable(path), sf_strerror(nullptr));
    return path;
  }

private slots:
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FHome->IsValid());
    FOutFolder = FHome->Path() + QStringLiteral("/arrived");
    FSoundFolder = FHome->Path() + QStringLiteral("/sounds");
    QVERIFY(QDir().mkpath(FOutFolder));
    QVERIFY(QDir().mkpath(FSoundFolder));
    QFile asoundrc(FHome->Path() + QStringLiteral("/.asoundrc"));
    QVERIFY(asoundrc.open(QIODevice::WriteOnly));
    // The default PCM becomes a file plug-in that writes raw samples to arrived/sound.raw without
    // truncating. It feeds the null device, so nothing reaches real hardware.
    asoundrc.write("pcm.!default {\n"
                   "  type file\n"
                   "  slave.pcm \"null\"\n"
                   "  file \"" +
                   QFile::encodeName(FOutFolder) +
                   "/sound.raw\"\n"
                   "  format \"raw\"\n"
                   "  truncate false\n"
                   "}\n");
  }

  void init() {
    // Runs before each test function and each data row, so output from an earlier case never mixes
    // in.
    QDir folder(FOutFolder);
    for (const QString &name : folder.entryList(QDir::Files))
      QVERIFY(folder.remove(name));
  }

  // For devices that refuse the file's own format.
  void convertChannels_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<short>>("in");
    QTest::addColumn<QList<short>>("out");
    // Stereo to mono averages each pair, so (100+200)/2 = 150 and (-100-300)/2 = -200.
    QTest::newRow("stereo to mono")
        << 2 << 1 << QList<short>{100, 200, -100, -300} << QList<short>{150, -200};
    QTest::newRow("mono to stereo") << 1 << 2 << QList<short>{5, -7} << QList<short>{5, 5, -7, -7};
    // Six channels to stereo keeps the first two channels of each frame: frame 1 is 1..6 and frame
    // 2 is 7..12.
    QTest::newRow("six to stereo") << 6 << 2 << QList<short>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}
                                   << QList<short>{1, 2, 7, 8};
    // Channels beyond the source's count are filled with zero.
    QTest::newRow("stereo to four") << 2 << 4 << QList<short>{1, 2} << QList<short>{1, 2, 0, 0};
  }
  void convertChannels() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<short>, in);
    QFETCH(QList<short>, out);
    // The output is prefilled with 12345, so any slot MapChannels leaves unwritten shows up as a
    // mismatch.
    QList<short> mapped(in.size() / from * to, short(12345));
    MapChannels(in.constData(), from, mapped.data(), to, in.size() / from);
    QCOMPARE(mapped, out);
  }

  void resample_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QList<short>>("in");
    QTest::addColumn<QList<short>>("out");
    // The expected rows ask for linear interpolation. Three input frames at double rate give six,
    // with 50 and 150 between the inputs and the last value held at 200.
    QTest::newRow("double rate, mono") << 1 << 22050.0 << 44100.0 << QList<short>{0, 100, 200}
                                       << QList<short>{0, 50, 100, 150, 200, 200};
    // Halving the rate keeps every second frame here: 0 and 20.
    QTest::newRow("half rate, mono")
        << 1 << 48000.0 << 24000.0 << QList<short>{0, 10, 20, 30} << QList<short>{0, 20};
    // Interleaved channels are interpolated separately. The frames (0,1000) and (100,-1000) give
    // the midpoint (50,0).
    QTest::newRow("double rate, stereo")
        << 2 << 22050.0 << 44100.0 << QList<short>{0, 1000, 100, -1000}
        << QList<short>{0, 1000, 50, 0, 100, -1000, 100, -1000};
  }
  void resample() {
    QFETCH(int, channels);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QList<short>, in);
    QFETCH(QList<short>, out);
    const std::vector<short> result =
        Resample(std::vector<short>(in.begin(), in.end()), channels, from, to);
    QCOMPARE(QList<short>(result.begin(), result.end()), out);
  }

  void devices() {
    TLinuxAudioEngine engine;
    TSoundLogic logic(engine, FSoundFolder);
    QVERIFY(!engine.IsStarted()); // an idle program pays nothing for sound
    // Listing devices is what starts the engine, as the check before and after shows.
    const QStringList devices = logic.ListAudioDevices();
    QVERIFY(engine.IsStarted());
    QVERIFY2(devices.contains(QStringLiteral("default")), qPrintable(devices.join(", ")));
    // The default device is the index of the "default" entry in the list.
    QCOMPARE(logic.PickDefaultDevice(), devices.indexOf(QStringLiteral("default")));
    QCOMPARE(engine.CurrentDevice(), -1);
    // An index one past the last listed device must be refused.
    QVERIFY(!engine.Init(devices.size()));
  }

  void playsTheFile_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("lossy");
    const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const int flac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    // A device of -1 asks for the default. Row 0 is the first listed device, and 99 does not
    // exist, yet that row must still play the file whole.
    QTest::newRow("wav stereo, default device") << wav << 44100 << 2 << -1 << 0;
    QTest::newRow("wav mono 22050 Hz, device 0") << wav << 22050 << 1 << 0 << 0;
    QTest::newRow("flac stereo 48000 Hz, missing device") << flac << 48000 << 2 << 99 << 0;
    QTest::newRow("ogg vorbis") << (SF_FORMAT_OGG | SF_FORMAT_VORBIS) << 44100 << 2 << -1 << 1;
    QTest::newRow("ogg opus") << (SF_FORMAT_OGG | SF_FORMAT_OPUS) << 48000 << 2 << -1 << 1;
    QTest::newRow("mp3") << (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) << 44100 << 2 << -1 << 1;
  }
  void playsTheFile() {
    QFETCH(int, format);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, device);
    QFETCH(int, lossy);
    // At 44100 Hz this gives 66150 frames.
    const int frames = rate * 3 / 2; // several decoder blocks
    const QByteArray samples = lossy ? Tone(frames, channels, rate) : Pattern(frames, channels, 5);
    // The format number goes into the name, so each row writes its own file.
    const QString path =
        SoundFile(QStringLiteral("sound%1").arg(format), format, rate, channels, samples);
    QVERIFY(QFileInfo(path).isFile());

    TLinuxAudioEngine engine;
    TSoundLogic logic(engine, FSoundFolder);
    logic.PlaySound(device, path, false);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.IsSounding(), 10000);
    const QByteArray arrived = Trimmed(Arrived());
    if (!lossy) {
      // Lossless rows must deliver exactly the written bytes once silence is trimmed from the
      // ends.
      QCOMPARE(arrived.size(), samples.size());
      QVERIFY(arrived == samples);
    } else {
      // The codec changes the samples a little; the decoded file must arrive whole.
      QCOMPARE(arrived, Trimmed(DecodedSamples(path)));
      // The decoded length may differ from the source by less than a tenth, which allows for codec
      // padding.
      QVERIFY2(std::abs(arrived.size() - samples.size()) < samples.size() / 10,
               qPrintable(QString::number(arrived.size())));
    }
  }

  void longSoundArrivesInOrder() {
    // Longer than what is decoded before the start, so the rest comes from the
    // decoder thread. The test device takes sound faster than real time and
    // can outrun that thread: silence may come in between, nothing else.
    const QByteArray samples = Pattern(44100 * 15, 2, 11);
    const QString path =
        SoundFile(QStringLiteral("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, samples);
    TLinuxAudioEngine engine;
    TSoundLogic logic(engine, FSoundFolder);
    logic.PlaySound(-1, path, false);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.IsSounding(), 30000);
    // Removing every zero byte is sound here only because the pattern contains none. Any silence
    // inserted mid-stream disappears, and a reordered or dropped block still fails.
    const QByteArray arrived = Arrived().replace('\0', QByteArray());
    QCOMPARE(arrived.size(), samples.size());
    QVERIFY(arrived == samples);
  }

  void loopRepeatsWithoutGap() {
    // 1000 stereo frames are 4000 bytes per repetition.
    const QByteArray samples = Pattern(1000, 2, 9);
    const QString path =
        SoundFile(QStringLiteral("loop.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, samples);
    TLinuxAudioEngine engine;
    TSoundLogic logic(engine, FSoundFolder);
    logic.PlaySound(-1, path, true);
    // Waits until more than five repetitions (over 20000 bytes) have arrived.
    QTRY_VERIFY_WITH_TIMEOUT(ArrivedSize() > 5 * samples.size(), 10000);
    QVERIFY(engine.IsSounding());
    // StopSound must take effect before it returns, as the next check requires.
    logic.StopSound();
    QVERIFY(!engine.IsSounding());
    const QByteArray arrived = Arrived();
    qsizetype start = 0;
    while (start < arrived.size() && arrived[start] == '\0')
      ++start;
    const QByteArray played = arrived.mid(start);
    QVERIFY(played.size() > 5 * samples.size());
    // Each byte is compared with the pattern cyclically. The pattern has no zero bytes, so silence
    // between repetitions breaks the match.
    for (qsizetype i = 0; i < played.size(); ++i)
      if (played[i] != samples[i % samples.size()])
        QFAIL(
            qPrintable(QStringLiteral("byte %1 of %2 breaks the loop").arg(i).arg(played.size())));
  }

  void secondSoundEndsFirst() {
    // The two patterns have different lengths and seeds, 2800 and 8000 bytes, so they can be told
    // apart.
    const QByteArray first = Pattern(700, 2, 3);
    const QByteArray second = Pattern(2000, 2, 40);
    const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const QString firstPath = SoundFile(QStringLiteral("first.wav"), wav, 44100, 2, first);
    const QString secondPath = SoundFile(QStringLiteral("second.wav"), wav, 44100, 2, second);
    TLinuxAudioEngine engine;
    TSoundLogic logic(engine, FSoundFolder);
    logic.PlaySound(-1, firstPath, true);
    QTRY_VERIFY_WITH_TIMEOUT(ArrivedSize() > 2 * first.size(), 10000);
    // The second, non-looping sound takes the place of the looping one.
    logic.PlaySound(-1, secondPath, false);
    // The looping first sound would keep the engine sounding for ever.
    QTRY_VERIFY_WITH_TIMEOUT(!engine.IsSounding(), 10000);

    // What arrived: the first sound over and over, then the second once, then nothing.
    const QByteArray arrived = Arrived();
    qsizetype at = 0;
    while (at < arrived.size() && arrived[at] == '\0')
      ++at;
    const qsizetype loopStart = at;
    // Walks forward while the output still matches the first pattern cyclically. Where it stops is
    // taken as the start of the second sound.
    while (at < arrived.size() && arrived[at] == first[(at - loopStart) % first.size()])
      ++at;
    QVERIFY2(at - loopStart > 2 * first.size(), qPrintable(QString::number(at - loopStart)));
    // After the loop, only the second sound may follow, once, apart from silence at its ends.
    QCOMPARE(Trimmed(arrived.mid(at)), second);
  }

  // The sound comes through a named pipe that is written only once the call
  // that asked for it has returned (or after 10 s): opening and decoding on
  // the caller's thread would wait for the writer, and the order shows it.
  // A stream freed before its file could even be opened stays silent.
  void decodedOffTheCallersThread_data() {
    QTest::addColumn<bool>("freedWhileOpening");
    QTest::newRow("plays once written") << false;
    QTest::newRow("freed while opening") << true;
  }
  void decodedOffTheCallersThread() {
    QFETCH(bool, freedWhileOpening);
    const QByteArray samples = Pattern(3000, 2, 21);
    const QString source =
        SoundFile(QStringLiteral("piped.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, samples);
    QFile sourceFile(source);
    QVERIFY(sourceFile.open(QIODevice::ReadOnly));
    // The whole file is kept in memory so the writer thread can feed it through the pipe.
    const QByteArray wav = sourceFile.readAll();
    const QString pipe = QDir(FSoundFolder).filePath(QStringLiteral("pipe.wav"));
    // Removes a pipe left over from the previous data row, since mkfifo fails if the path exists.
    QFile::remove(pipe);
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    std::mutex lock;
    std::condition_variable returnedSignal;
    bool returned = false;
    bool writtenAfterReturn = false;
    std::thread writer([&] {
      {
        std::unique_lock guard(lock);
        // Wakes when the main thread sets returned, or after 10 s.
        returnedSignal.wait_for(guard, std::chrono::seconds(10), [&] { return returned; });
        // Records whether the writer woke because the call returned rather than because the wait
        // timed out.
        writtenAfterReturn = returned;
      }
      // Without blocking: a stream freed before its job began never opens the pipe.
      int fd = -1;
      // A non-blocking open of a FIFO for writing fails while no reader has it open, so each retry
      // waits 10 ms for the engine to open it. The freed row gives up after about 2 s, the other
      // after about 10 s.
      for (int tries = 0; fd < 0 && tries < (freedWhileOpening ? 200 : 1000); ++tries) {
        fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        qsizetype at = 0;
        while (at < wav.size()) {
          const ssize_t n = ::write(fd, wav.constData() + at, wav.size() - at);
          // Stops on an error or a zero-length write, for example when the reader is gone.
          if (n <= 0)
            break;
          at += n;
        }
        ::close(fd);
      }
    });

    auto engine = std::make_unique<TLinuxAudioEngine>();
    // -1 selects the default device.
    QVERIFY(engine->Init(-1));
    const TAudioEngine::TStream stream = engine->CreateFileStream(pipe);
    QVERIFY(stream != 0);
    QVERIFY(engine->Play(stream));
    QVERIFY(engine->IsSounding()); // under way, though nothing is decoded yet
    // The stream is freed before the writer is released, so its file cannot have been opened yet.
    if (freedWhileOpening)
      engine->FreeStream(stream);
    {
      // If CreateFileStream or Play had opened the pipe on this thread, they would block until the
      // writer's timeout, and writtenAfterReturn would come out false.
      std::lock_guard guard(lock);
      returned = true;
    }
    returnedSignal.notify_all();
    writer.join();
    QVERIFY(writtenAfterReturn);
    QTRY_VERIFY_WITH_TIMEOUT(!engine->IsSounding(), 10000);
    engine.reset(); // waits for the worker, which has seen the stop by then
    QCOMPARE(Trimmed(Arrived()), freedWhileOpening ? QByteArray() : samples);
  }

  void missingFilePlaysDefault() {
    // The logic gets the build folder as its program folder, which is where the expected chime is
    // read from.
    const QString programFolder = QStringLiteral(VANDREL_BINARY_DIR);
    TLinuxAudioEngine engine;
    TSoundLogic logic(engine, programFolder);
    // A path that does not exist, so the logic has to fall back.
    logic.PlaySound(-1, FSoundFolder + QStringLiteral("/no such sound.wav"), false);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.IsSounding(), 10000);
    const QByteArray chime = DecodedSamples(programFolder + QStringLiteral("/Notification.wav"));
    QVERIFY(chime.size() > 44100); // the shipped chime, not an empty file
    // The output must be the decoded chime, compared without silence at either end.
    QCOMPARE(Trimmed(Arrived()), Trimmed(chime));
  }
};

// Builds a main around a core application with no GUI. The moc include that follows is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSoundEngine)
#include "test_sound_engine.moc"
