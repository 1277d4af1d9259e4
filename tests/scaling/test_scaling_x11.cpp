// Automatic display scale on a real X server: the DPI comes from Xft.dpi.
#include "ui/DPIFunctions.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An Xvfb of our own on a display number it picks itself (-displayfd); it
// must not reset when a client leaves, or it forgets the resources.
class TXvfb {
public:
  // Parent and child share a pipe, through which Xvfb writes the display number it chose plus a
  // newline; if pipe or fork fails, FDisplay stays empty and the test reports it.
  TXvfb() {
    int fds[2];
    if (pipe(fds) != 0)
      return;
    FPid = fork();
    if (FPid == 0) {
      ::close(fds[0]);
      const QByteArray fd = QByteArray::number(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x720x24",
             "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
      // Reached only when exec fails; _exit leaves the parent's atexit handlers and Qt state
      // alone.
      _exit(127);
    }
    ::close(fds[1]);
    // The parent's copy of the write end is closed first, so read hits end of file if Xvfb exits
    // without writing a number.
    QByteArray number;
    char c;
    while (FPid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    ::close(fds[0]);
    if (!number.isEmpty())
      FDisplay = ":" + number;
  }
  ~TXvfb() {
    // Stops and reaps the server; a failed fork left FPid at -1, so nothing is killed.
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  const QByteArray &Display() const { return FDisplay; }

private:
  pid_t FPid = -1;
  QByteArray FDisplay;
};

// The display scale a fresh program picks on the display.
int Probe(const QByteArray &display, const QString &settingsFile) {
  // Runs this test binary again in --probe mode against the display and parses the DPI it prints;
  // a timeout or non-zero exit gives -1, which matches no expected value.
  QProcess probe;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Qt scale-factor variables inherited from the caller could change what the child sees, so they
  // are dropped.
  env.remove(QStringLiteral("QT_SCALE_FACTOR"));
  env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
  probe.setProcessEnvironment(env);
  probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe"), settingsFile});
  if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
    return -1;
  return probe.readAllStandardOutput().trimmed().toInt();
}

bool SetXftDpi(const QByteArray &display, int dpi) {
  QProcess xrdb;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
  xrdb.setProcessEnvironment(env);
  // xrdb -merge reads resources from stdin and merges them into the server's database, with -nocpp
  // skipping the preprocessor; closing the write channel ends its input.
  xrdb.start(QStringLiteral("xrdb"), {QStringLiteral("-nocpp"), QStringLiteral("-merge")});
  xrdb.write("Xft.dpi: " + QByteArray::number(dpi) + "\n");
  xrdb.closeWriteChannel();
  return xrdb.waitForFinished(10000) && xrdb.exitCode() == 0;
}

} // namespace

class TTestScalingX11 : public QObject {
  Q_OBJECT

private slots:
  void automaticFromXftDpi_data() {
    QTest::addColumn<int>("xftDpi");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("expected");
    // With no file or Scaling=0 the scale follows Xft.dpi; an explicit Scaling wins over it.
    QTest::newRow("125 %") << 120 << QByteArray() << 120;
    QTest::newRow("150 %") << 144 << QByteArray("[Display]\nScaling=0\n") << 144;
    QTest::newRow("200 %") << 192 << QByteArray() << 192;
    QTest::newRow("setting wins") << 144 << QByteArray("[Display]\nScaling=96\n") << 96;
  }
  void automaticFromXftDpi() {
    QFETCH(int, xftDpi);
    QFETCH(QByteArray, settings);
    QFETCH(int, expected);
    TXvfb server;
    QVERIFY2(!server.Display().isEmpty(), "Xvfb did not start");
    QVERIFY(SetXftDpi(server.Display(), xftDpi));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("vandrel.ini"));
    // Empty settings leave the file absent.
    if (!settings.isEmpty()) {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(settings);
    }
    QCOMPARE(Probe(server.Display(), file), expected);
  }
};

int main(int argc, char **argv) {
  // Child mode used by Probe: prints the scale InitDisplayScale picks and exits 0.
  if (argc == 3 && qstrcmp(argv[1], "--probe") == 0) {
    DeclareDpiAware();
    QApplication app(argc, argv);
    std::printf("%d\n", InitDisplayScale(QString::fromLocal8Bit(argv[2])));
    return 0;
  }
  // The driver needs no GUI itself; only the probes connect to X.
  QCoreApplication app(argc, argv);
  TTestScalingX11 test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_scaling_x11.moc"
