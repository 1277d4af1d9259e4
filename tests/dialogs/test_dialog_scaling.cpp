// The four dialogs scaled when they are created, on a 1280 x 720 monitor:
// their size, their edit boxes' font and their place, in English or in the
// language VANDREL_TEST_LANG names.
#include "core/Translations.h"
#include "support/TempHome.h"
#include "ui/DPIFunctions.h"
#include "ui/EmailAccountSettings.h"
#include "ui/NotificationSettings.h"
#include "ui/SMTPAccountSettings.h"
#include "ui/SendEMail.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

using TMaker = std::function<std::unique_ptr<QDialog>()>;

TMaker Maker(const QString &kind) {
  if (kind == QLatin1String("account"))
    return [] { return std::make_unique<TFormEditAccount>(nullptr); };
  if (kind == QLatin1String("smtp"))
    return [] { return std::make_unique<TFormEditSMTPAccount>(nullptr); };
  if (kind == QLatin1String("notification"))
    return [] { return std::make_unique<TFormNotificationSettings>(nullptr); };
  return [] { return std::make_unique<TFormEMail>(nullptr); };
}

} // namespace

class TestDialogScaling : public QObject {
  Q_OBJECT

private slots:
  void scaledWhenCreated_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("applied");
    QTest::newRow("account 150 %") << "account" << 144 << 144;
    QTest::newRow("smtp 125 %") << "smtp" << 120 << 120;
    QTest::newRow("notification 150 %") << "notification" << 144 << 144;
    // 587 x 379 at 200 % is 758 high: fitted to 672 / 379 * 96.
    QTest::newRow("notification 200 %") << "notification" << 192 << 170;
    QTest::newRow("send e-mail 200 %") << "send" << 192 << 192;
  }
  void scaledWhenCreated() {
    QFETCH(QString, kind);
    QFETCH(int, dpi);
    QFETCH(int, applied);
    TTempHome home;
    const int saved = DisplayScale;
    DisplayScale = 96;
    const QSize design = Maker(kind)()->size();
    DisplayScale = dpi;
    std::unique_ptr<QDialog> dialog = Maker(kind)();
    DisplayScale = saved;

    const QSize scaled(MulDiv(design.width(), applied, 96), MulDiv(design.height(), applied, 96));
    const QRect monitor = QGuiApplication::primaryScreen()->geometry();
    if (qEnvironmentVariableIsEmpty("VANDREL_TEST_LANG")) {
      QCOMPARE(dialog->size(), scaled);
      QCOMPARE(dialog->pos(), QPoint((monitor.width() - dialog->width()) / 2,
                                     (monitor.height() - dialog->height()) / 2));
    } else {
      // Longer captions may widen a dialog by what they need at this scale,
      // which is not exactly the scaled need at 96 DPI: the height stays, the
      // width is the scaled one within a few pixels of text measure, and the
      // dialog stays centred and on the monitor.
      QCOMPARE(dialog->height(), scaled.height());
      QVERIFY2(
          std::abs(dialog->width() - scaled.width()) <= std::max(8, scaled.width() / 25),
          qPrintable(QStringLiteral("%1 against %2").arg(dialog->width()).arg(scaled.width())));
      QVERIFY(std::abs(dialog->x() - (monitor.width() - dialog->width()) / 2) <= 1);
      QCOMPARE(dialog->y(), (monitor.height() - dialog->height()) / 2);
      QVERIFY(monitor.contains(dialog->frameGeometry()));
    }
    const QList<QWidget *> boxes = dialog->findChildren<QWidget *>();
    int edits = 0;
    for (QWidget *box : boxes) {
      if (!qobject_cast<QLineEdit *>(box) && !qobject_cast<QComboBox *>(box))
        continue;
      if (box->objectName().startsWith(QLatin1String("qt_")))
        continue; // the line edit inside a spin edit is the spin edit's
      ++edits;
      QVERIFY2(!box->font().bold(), qPrintable(box->objectName()));
      QCOMPARE(box->font().pixelSize(), MulDiv(11, applied, 96));
    }
    QVERIFY(edits > 0);
  }
};

int main(int argc, char **argv) {
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screens.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly))
    return 1;
  file.write(R"({"screens":[{"name":"Only","x":0,"y":0,"width":1280,"height":720,)"
             R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
  file.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
  DeclareDpiAware();
  QApplication app(argc, argv);
  // VANDREL_TEST_LANG (de, fr, pseudo): the dialogs in that language.
  const QString language = qEnvironmentVariable("VANDREL_TEST_LANG");
  if (!language.isEmpty() &&
      InstallTranslations(app, {language}, {QStringLiteral(VANDREL_BINARY_DIR "/translations")}) !=
          language)
    return 1;
  TestDialogScaling test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_dialog_scaling.moc"
