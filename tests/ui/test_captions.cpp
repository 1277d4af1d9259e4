// No caption is cut and labels and fields share one font, in the main window
// and the four dialogs, at the display scale of the run (VANDREL_TEST_DPI:
// 96, 120, 144 or 192; the screen's logical DPI is the same, as on a desktop
// set to that scale), on a large screen or on one narrower than the window's
// design size (VANDREL_TEST_SCREEN), in English or in the language
// VANDREL_TEST_LANG names (de, fr, pseudo). With VANDREL_SCREENSHOTS set to a folder, each window
// is also saved there as <window>-<dpi>.png for a look by eye.
#include "alerts/FreeImageLoader.h"
#include "alerts/SoundLogic.h"
#include "core/Translations.h"
#include "support/RecordingTrayArea.h"
#include "support/SilentServices.h"
#include "support/TempHome.h"
#include "ui/DPIFunctions.h"
#include "ui/EmailAccountSettings.h"
#include "ui/FormMain.h"
#include "ui/NotificationSettings.h"
#include "ui/SMTPAccountSettings.h"
#include "ui/SendEMail.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

class TNoShell : public TShellOpener {
public:
  bool Open(const QString &) override { return true; }
};

int TestDpi() {
  const int dpi = qEnvironmentVariableIntValue("VANDREL_TEST_DPI");
  return dpi > 0 ? dpi : 96;
}

QString Name(const QWidget *widget) {
  return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                        : widget->objectName();
}

// A control with what it shows and where, for a fault's message.
QString Placed(const QWidget *widget) {
  QString text = widget->property("text").toString();
  if (text.isEmpty())
    text = widget->property("title").toString();
  const QRect r = widget->geometry();
  return QStringLiteral("%1 \"%2\" (%3,%4 %5x%6)")
      .arg(Name(widget), text)
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height());
}

// A caption as drawn: a mnemonic's mark takes no room.
QString Drawn(QString text) {
  return text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
}

// What each visible caption needs against what it has; "" when it fits.
QString CutCaption(QWidget *widget) {
  const QFontMetrics metrics = widget->fontMetrics();
  auto cut = [&](const QString &text, int needed, int has) {
    return needed <= has ? QString()
                         : QStringLiteral("%1 \"%2\": needs %3, has %4")
                               .arg(Name(widget), text)
                               .arg(needed)
                               .arg(has);
  };
  if (auto *label = qobject_cast<QLabel *>(widget)) {
    if (label->text().isEmpty() || !label->pixmap().isNull())
      return {};
    if (label->wordWrap()) { // as many lines as the width makes
      const int needed = label->heightForWidth(label->contentsRect().width());
      return needed <= label->contentsRect().height()
                 ? QString()
                 : QStringLiteral("%1 \"%2\": needs %3 px of height, has %4")
                       .arg(Name(widget), label->text())
                       .arg(needed)
                       .arg(label->contentsRect().height());
    }
    const QString text = label->textFormat() == Qt::PlainText || !label->buddy()
                             ? label->text()
                             : Drawn(label->text());
    return cut(text, metrics.horizontalAdvance(text), label->contentsRect().width());
  }
  if (qobject_cast<QCheckBox *>(widget) || qobject_cast<QRadioButton *>(widget)) {
    auto *button = static_cast<QAbstractButton *>(widget);
    return cut(button->text(), button->sizeHint().width(), button->width());
  }
  if (auto *button = qobject_cast<QPushButton *>(widget)) {
    const int margin = widget->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget);
    const QString text = Drawn(button->text());
    return cut(text, metrics.horizontalAdvance(text) + margin, button->width());
  }
  if (auto *button = qobject_cast<QToolButton *>(widget)) {
    if (button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly)
      return {};
    return cut(button->text(), button->sizeHint().width(), button->width());
  }
  if (auto *combo = qobject_cast<QComboBox *>(widget)) {
    if (combo->isEditable() || combo->count() == 0)
      return {};
    QString longest;
    for (int i = 0; i < combo->count(); ++i)
      if (metrics.horizontalAdvance(combo->itemText(i)) > metrics.horizontalAdvance(longest))
        longest = combo->itemText(i);
    return cut(longest, combo->sizeHint().width(), combo->width());
  }
  if (auto *group = qobject_cast<QGroupBox *>(widget)) {
    return cut(group->title(), metrics.horizontalAdvance(group->title()) + metrics.height(),
               group->width());
  }
  if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
    for (int i = 0; i < tabs->count(); ++i) {
      const QString text = tabs->tabText(i);
      const QString result = cut(text, metrics.horizontalAdvance(text), tabs->tabRect(i).width());
      if (!result.isEmpty())
        return result;
    }
  }
  return {};
}

// Where a control draws, in its parent's coordinates: a tab control only
// where its tabs and its page are, so that a neighbour beside the tabs is
// not taken for an overlap.
QRegion Occupied(QWidget *widget) {
  auto *tabs = qobject_cast<QTabWidget *>(widget);
  if (!tabs)
    return widget->geometry();
  QRegion region;
  for (int i = 0; i < tabs->count(); ++i)
    region += tabs->tabBar()->tabRect(i).translated(tabs->tabBar()->mapTo(tabs, QPoint()));
  region += tabs->currentWidget()->geometry().translated(
      tabs->currentWidget()->parentWidget()->mapTo(tabs, QPoint()));
  return region.translated(tabs->pos());
}

// Every visible control lies inside its parent, no two neighbours overlap,
// and each caption fits its control.
QStringList Faults(QWidget *window) {
  QStringList faults;
  QList<QWidget *> parents = window->findChildren<QWidget *>();
  parents << window;
  for (QWidget *parent : parents) {
    QList<QWidget *> children;
    for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      if (child->isVisibleTo(window) && !child->objectName().startsWith(QLatin1String("qt_")) &&
          !child->isWindow())
        children << child;
    for (int i = 0; i < children.size(); ++i)
      for (int j = i + 1; j < children.size(); ++j)
        if (Occupied(children[i]).intersects(Occupied(children[j])))
          faults << QStringLiteral("%1 overlaps %2").arg(Placed(children[i]), Placed(children[j]));
  }
  for (QWidget *widget : window->findChildren<QWidget *>()) {
    if (!widget->isVisibleTo(window) || widget->objectName().startsWith(QLatin1String("qt_")))
      continue;
    const QString caption = CutCaption(widget);
    if (!caption.isEmpty())
      faults << caption;
    QWidget *parent = widget->parentWidget();
    if (parent && parent != window && !qobject_cast<QTabBar *>(widget) &&
        !parent->rect().contains(widget->geometry()))
      faults << QStringLiteral("%1 lies outside %2 (%3,%4 %5x%6 in %7x%8)")
                    .arg(Name(widget), Name(parent))
                    .arg(widget->x())
                    .arg(widget->y())
                    .arg(widget->width())
                    .arg(widget->height())
                    .arg(parent->width())
                    .arg(parent->height());
  }
  return faults;
}

// The labels' and fields' fonts as drawn (family and pixel size), one of
// each kind found.
QString FontSizes(QWidget *window) {
  QSet<QString> labels, fields;
  for (QWidget *widget : window->findChildren<QWidget *>()) {
    if (!widget->isVisibleTo(window) || widget->objectName().startsWith(QLatin1String("qt_")))
      continue;
    const QFontInfo info(widget->font());
    const QString pixels = QStringLiteral("%1 %2").arg(info.family()).arg(info.pixelSize());
    if (qobject_cast<QLabel *>(widget) && !qobject_cast<QLabel *>(widget)->text().isEmpty())
      labels << pixels;
    else if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QComboBox *>(widget) ||
             qobject_cast<QAbstractSpinBox *>(widget))
      fields << pixels;
  }
  auto text = [](const QSet<QString> &set) {
    QStringList list = set.values();
    list.sort();
    return list.join(u',');
  };
  return text(labels) + u'/' + text(fields);
}

void Screenshot(QWidget *window, const QString &name) {
  const QString folder = qEnvironmentVariable("VANDREL_SCREENSHOTS");
  if (folder.isEmpty())
    return;
  QDir().mkpath(folder);
  const QString language = qEnvironmentVariable("VANDREL_TEST_LANG");
  window->grab().save(QDir(folder).filePath(
      QStringLiteral("%1%2-%3.png")
          .arg(name, language.isEmpty() ? QString() : QLatin1Char('-') + language)
          .arg(TestDpi())));
}

} // namespace

class TestCaptions : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    QVERIFY(LoadFreeImageLibrary());
    DisplayScale = TestDpi();
  }

  void mainWindow() {
    TTempHome home;
    TRecordingTrayArea tray;
    TSilentEngine engine;
    TSoundLogic sound(engine, QCoreApplication::applicationDirPath());
    TNoLogon logon;
    TNoMailto mailto;
    TNoShell shell;
    TFormMain form({tray, sound, logon, mailto, shell, QStringLiteral("/usr/bin/vandrel"),
                    TestDpi(), QStringLiteral("https://help.example.org/")});
    form.FormCreate();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Screenshot(&form, QStringLiteral("main"));
    const QStringList faults = Faults(&form);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    for (QTabWidget *pages : form.findChildren<QTabWidget *>())
      pages->setCurrentIndex(1);
    const QStringList secondPage = Faults(&form);
    QVERIFY2(secondPage.isEmpty(), qPrintable(secondPage.join(u'\n')));
    form.hide();
  }

  void dialogs_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("account") << "account";
    QTest::newRow("account, OAuth2") << "account-oauth";
    QTest::newRow("smtp") << "smtp";
    QTest::newRow("notification") << "notification";
    QTest::newRow("send") << "send";
  }
  void dialogs() {
    QFETCH(QString, kind);
    TTempHome home;
    std::unique_ptr<QDialog> dialog;
    if (kind == QLatin1String("account"))
      dialog = std::make_unique<TFormEditAccount>(nullptr);
    else if (kind == QLatin1String("account-oauth")) {
      // The sign-in row with its longest texts: no client id, a device sign-in.
      auto account = std::make_unique<TFormEditAccount>(nullptr);
      account->SetSignIn(smOAuth2, QStringLiteral("microsoft"));
      dialog = std::move(account);
    } else if (kind == QLatin1String("smtp"))
      dialog = std::make_unique<TFormEditSMTPAccount>(nullptr);
    else if (kind == QLatin1String("notification"))
      dialog = std::make_unique<TFormNotificationSettings>(nullptr);
    else
      dialog = std::make_unique<TFormEMail>(nullptr);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    Screenshot(dialog.get(), kind);
    const QStringList faults = Faults(dialog.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // One font for the labels and the fields: "Lato 11/Lato 11" at 96 DPI.
    const QString sizes = FontSizes(dialog.get());
    QVERIFY2(!sizes.contains(u',') && sizes.section(u'/', 0, 0) == sizes.section(u'/', 1, 1),
             qPrintable(sizes));
  }
};

int main(int argc, char **argv) {
  // A screen of the run's logical DPI, like a desktop set to that scale.
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screens.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly))
    return 1;
  // VANDREL_TEST_SCREEN ("1600x1000") makes the screen smaller than the
  // window's design size at that scale, so that the window must shrink.
  QSize screen(2560, 1440);
  const QStringList size = qEnvironmentVariable("VANDREL_TEST_SCREEN").split(u'x');
  if (size.size() == 2)
    screen = QSize(size[0].toInt(), size[1].toInt());
  file.write(
      QStringLiteral(R"({"windowFrameMargins":false,"screens":[{"name":"Only","x":0,"y":0,)"
                     R"("width":%2,"height":%3,"logicalDpi":%1,"logicalBaseDpi":96,"dpr":1}]})")
          .arg(TestDpi())
          .arg(screen.width())
          .arg(screen.height())
          .toUtf8());
  file.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
  DeclareDpiAware();
  QApplication app(argc, argv);
  // VANDREL_TEST_LANG (de, fr, pseudo): the windows in that language.
  const QString language = qEnvironmentVariable("VANDREL_TEST_LANG");
  if (!language.isEmpty() &&
      InstallTranslations(app, {language}, {QStringLiteral(VANDREL_BINARY_DIR "/translations")}) !=
          language)
    return 1;
  TestCaptions test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_captions.moc"
