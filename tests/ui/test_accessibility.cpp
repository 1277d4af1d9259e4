// The windows as a screen reader and a keyboard user meet them, read through
// Qt's accessibility interfaces of the real widgets (what Qt hands to AT-SPI):
// every control the Tab key reaches has a name, the lists' columns have
// headers, Tab walks the controls in their visual order, and adding an
// account, adding a notification item and the settings work with the
// keyboard alone. VANDREL_TEST_LANG (de, fr, pseudo) runs it in that language.
#include "alerts/FreeImageLoader.h"
#include "alerts/SoundLogic.h"
#include "core/Translations.h"
#include "storage/AccountItems.h"
#include "support/RecordingTrayArea.h"
#include "support/SilentServices.h"
#include "support/TempHome.h"
#include "ui/DPIFunctions.h"
#include "ui/EmailAccountSettings.h"
#include "ui/FormMain.h"
#include "ui/NotificationSettings.h"
#include "ui/SMTPAccountSettings.h"
#include "ui/SendEMail.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

class TNoShell : public TShellOpener {
public:
  bool Open(const QString &) override { return true; }
};

QString Describe(const QWidget *widget) {
  return QStringLiteral("%1 %2 (%3,%4)")
      .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
      .arg(widget->mapTo(widget->window(), QPoint()).x())
      .arg(widget->mapTo(widget->window(), QPoint()).y());
}

// The control a screen reader sees for a focused widget: a spin box or a tab
// control for the line edit or the tab bar it hands its focus to.
QWidget *Standing(QWidget *widget) {
  QWidget *parent = widget->parentWidget();
  return parent && parent->focusProxy() == widget ? parent : widget;
}

// The controls Tab can reach, as the window has them now.
QList<QWidget *> Focusable(QWidget *window) {
  QList<QWidget *> result;
  for (QWidget *widget : window->findChildren<QWidget *>())
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(window) &&
        widget->isEnabled() && !widget->focusProxy() && !widget->isWindow() &&
        !result.contains(Standing(widget)))
      result << Standing(widget);
  return result;
}

// The controls in the order Tab visits them, from the first one on.
QList<QWidget *> TabWalk(QWidget *window) {
  QList<QWidget *> seen;
  QWidget *first = Focusable(window).value(0);
  if (!first)
    return seen;
  first->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 200; ++i) {
    QWidget *focus = QApplication::focusWidget();
    if (!focus || seen.contains(Standing(focus)))
      break;
    seen << Standing(focus);
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  // The walk began wherever the first control sits in the chain: start the
  // list at the first control of the window in creation order.
  const int start = seen.indexOf(first);
  if (start > 0)
    seen = seen.mid(start) + seen.mid(0, start);
  return seen;
}

// The child of ancestor that holds widget (or widget itself).
QWidget *Below(QWidget *ancestor, QWidget *widget) {
  while (widget->parentWidget() && widget->parentWidget() != ancestor)
    widget = widget->parentWidget();
  return widget;
}

// Whether b may follow a in reading order: below it, or beside it to the
// right on the same band, compared as the two blocks that hold them under
// their nearest common parent (so that a column of controls is read down
// before the column beside it).
bool Follows(QWidget *a, QWidget *b, int tolerance) {
  if (a->isAncestorOf(b))
    return true; // into the page of a tab control
  QWidget *common = a->parentWidget();
  while (common && !common->isAncestorOf(b))
    common = common->parentWidget();
  if (!common)
    return false;
  const QRect ra = Below(common, a)->geometry();
  const QRect rb = Below(common, b)->geometry();
  const bool below = rb.top() >= ra.bottom() - tolerance;
  const bool beside =
      rb.top() < ra.bottom() && ra.top() < rb.bottom() && rb.left() >= ra.right() - tolerance;
  return below || beside;
}

QStringList NameFaults(QWidget *window) {
  QStringList faults;
  for (QWidget *widget : Focusable(window)) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
      faults << QStringLiteral("no name: ") + Describe(widget);
  }
  for (QTreeWidget *list : window->findChildren<QTreeWidget *>())
    for (int column = 0; column < list->columnCount(); ++column)
      if (list->headerItem()->text(column).trimmed().isEmpty())
        faults << QStringLiteral("column %1 without a header: ").arg(column) + Describe(list);
  return faults;
}

QStringList OrderFaults(QWidget *window) {
  const QList<QWidget *> walk = TabWalk(window);
  QStringList faults;
  for (QWidget *widget : Focusable(window))
    if (!walk.contains(widget))
      faults << QStringLiteral("not reached by Tab: ") + Describe(widget);
  const int tolerance = 10 * DisplayScale / 96;
  for (int i = 1; i < walk.size(); ++i)
    if (!Follows(walk[i - 1], walk[i], tolerance))
      faults << QStringLiteral("Tab goes from %1 back to %2")
                    .arg(Describe(walk[i - 1]), Describe(walk[i]));
  return faults;
}

// Runs steps on the next modal dialog once it is up, while the command that
// opened it waits in the dialog's own event loop.
void WhenModal(const std::function<void(QWidget *)> &steps) {
  auto *timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, steps] {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
      return;
    if (QApplication::activeWindow() != modal) {
      modal->activateWindow(); // as the desktop does with a new dialog
      return;
    }
    if (!QApplication::focusWidget()) {
      QTest::keyClick(modal, Qt::Key_Tab); // a window shown again without a focus yet
      return;
    }
    timer->stop();
    timer->deleteLater();
    steps(modal);
  });
  timer->start();
}

void Type(const QString &text) {
  QTest::keyClicks(QApplication::focusWidget(), text);
}
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
}
// Tab until a control of this type and (when given) caption has the focus.
bool TabTo(const std::function<bool(QWidget *)> &wanted) {
  for (int i = 0; i < 100; ++i) {
    if (QApplication::focusWidget() && wanted(QApplication::focusWidget()))
      return true;
    Key(Qt::Key_Tab);
  }
  return false;
}
// The mnemonic key of a caption in the language at hand ("&Login name:" -> L).
int Mnemonic(const QString &caption) {
  const int at = caption.indexOf(u'&');
  return at < 0 ? 0 : Qt::Key_A + (caption.at(at + 1).toUpper().unicode() - u'A');
}

} // namespace

class TestAccessibility : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  std::unique_ptr<TRecordingTrayArea> FTray;
  std::unique_ptr<TSilentEngine> FEngine;
  std::unique_ptr<TSoundLogic> FSound;
  TNoLogon FLogon;
  TNoMailto FMailto;
  TNoShell FShell;
  std::unique_ptr<TFormMain> FForm;

  TFormMain &MainWindow() {
    if (!FForm) {
      FHome = std::make_unique<TTempHome>();
      FTray = std::make_unique<TRecordingTrayArea>();
      FEngine = std::make_unique<TSilentEngine>();
      FSound = std::make_unique<TSoundLogic>(*FEngine, QCoreApplication::applicationDirPath());
      FForm = std::make_unique<TFormMain>(TFormMainServices{
          *FTray, *FSound, FLogon, FMailto, FShell, QStringLiteral("/usr/bin/vandrel"), 96,
          QStringLiteral("https://help.example.org/")});
      FForm->FormCreate();
      FForm->CreateFormEMail();
      FForm->show();
      FForm->activateWindow();
    }
    return *FForm;
  }

  std::unique_ptr<QDialog> Dialog(const QString &kind) {
    if (kind == QLatin1String("account"))
      return std::make_unique<TFormEditAccount>(nullptr);
    if (kind == QLatin1String("smtp"))
      return std::make_unique<TFormEditSMTPAccount>(nullptr);
    if (kind == QLatin1String("notification"))
      return std::make_unique<TFormNotificationSettings>(nullptr);
    return std::make_unique<TFormEMail>(nullptr);
  }

private slots:
  void initTestCase() {
    QVERIFY(LoadFreeImageLibrary());
    QAccessible::setActive(true);
  }
  void cleanupTestCase() {
    FForm.reset();
    FHome.reset();
  }

  void windows_data() {
    QTest::addColumn<QString>("kind");
    for (const char *kind :
         {"main", "main, second page", "account", "smtp", "notification", "send"})
      QTest::newRow(kind) << kind;
  }
  void windows() {
    QFETCH(QString, kind);
    std::unique_ptr<QDialog> dialog;
    QWidget *window = nullptr;
    if (kind.startsWith(QLatin1String("main"))) {
      window = &MainWindow();
      window->activateWindow();
      for (QTabWidget *pages : window->findChildren<QTabWidget *>())
        pages->setCurrentIndex(kind.contains(QLatin1String("second")) ? 1 : 0);
    } else {
      dialog = Dialog(kind);
      window = dialog.get();
      window->show();
    }
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(Focusable(window).size() >= 5);
    const QStringList names = NameFaults(window);
    QVERIFY2(names.isEmpty(), qPrintable(names.join(u'\n')));
    const QStringList order = OrderFaults(window);
    QVERIFY2(order.isEmpty(), qPrintable(order.join(u'\n')));
    if (dialog) {
      // Escape cancels every dialog.
      dialog->findChildren<QWidget *>().first()->setFocus();
      Key(Qt::Key_Escape);
      QTRY_VERIFY(!dialog->isVisible());
      QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }
  }

  // An account, then a notification item for every account, then the
  // forwarding settings from that item's dialog and the check interval: all
  // by keyboard, through the main window's tool bars.
  void keyboardOnly() {
    TFormMain &form = MainWindow();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *accounts = form.findChild<QTreeWidget *>(QStringLiteral("ListViewAccounts"));
    auto *globalItems =
        form.findChild<QTreeWidget *>(QStringLiteral("ListViewNotificationsGlobal"));
    QVERIFY(accounts && globalItems);
    for (QTabWidget *pages : form.findChildren<QTabWidget *>())
      pages->setCurrentIndex(0);
    const int accountsBefore = accounts->topLevelItemCount();
    const int itemsBefore = globalItems->topLevelItemCount();

    accounts->setFocus(Qt::TabFocusReason);
    QVERIFY(TabTo(
        [](QWidget *w) { return w->objectName() == QLatin1String("ToolButtonAddNewSearchItem"); }));
    bool accountTyped = false;
    WhenModal([&](QWidget *dialog) {
      auto *d = static_cast<TFormEditAccount *>(dialog);
      // Each field by its caption's mnemonic; the sample texts are replaced.
      Key(Mnemonic(d->Label1->text()), Qt::AltModifier);
      Key(Qt::Key_A, Qt::ControlModifier);
      Type(QStringLiteral("Work"));
      Key(Qt::Key_Tab);
      Key(Qt::Key_A, Qt::ControlModifier);
      Type(QStringLiteral("mail.example.org"));
      Key(Mnemonic(d->Label5->text()), Qt::AltModifier);
      Key(Qt::Key_A, Qt::ControlModifier);
      Type(QStringLiteral("me"));
      Key(Mnemonic(d->Label6->text()), Qt::AltModifier);
      Type(QStringLiteral("secret"));
      accountTyped = QApplication::focusWidget() == d->EditPassword;
      Key(Qt::Key_Return);
    });
    Key(Qt::Key_Space);
    QVERIFY(accountTyped);
    QTRY_COMPARE(accounts->topLevelItemCount(), accountsBefore + 1);
    QCOMPARE(accounts->topLevelItem(accountsBefore)->text(0), QStringLiteral("Work"));
    QCOMPARE(accounts->topLevelItem(accountsBefore)->text(1), QStringLiteral("mail.example.org"));
    // The desktop gives the window back its activation, and the window the
    // focus to the button that opened the dialog.
    form.activateWindow();
    QTRY_VERIFY(form.isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget()->objectName(),
                 QStringLiteral("ToolButtonAddNewSearchItem"));

    QVERIFY(TabTo([](QWidget *w) { return w->objectName() == QLatin1String("ToolButton2"); }));
    bool forwardingSaved = false;
    WhenModal([&](QWidget *dialog) {
      auto *d = static_cast<TFormNotificationSettings *>(dialog);
      Type(QStringLiteral("Boss"));
      Key(Mnemonic(d->Label2->text()), Qt::AltModifier);
      Type(QStringLiteral("boss@example.org"));
      // The forwarding settings behind the "settings..." link.
      QVERIFY(TabTo([d](QWidget *w) { return w == d->Label9; }));
      WhenModal([&](QWidget *send) {
        auto *s = static_cast<TFormEMail *>(send);
        Key(Mnemonic(s->Label2->text()), Qt::AltModifier);
        Key(Qt::Key_A, Qt::ControlModifier);
        Type(QStringLiteral("me@example.org"));
        Key(Qt::Key_Return);
        forwardingSaved = true;
      });
      Key(Qt::Key_Space);
      QTRY_VERIFY(!FormEMail->isVisible());
      QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
      dialog->activateWindow(); // as the desktop does when the box above it closes
      QTRY_VERIFY(dialog->isActiveWindow());
      QTRY_VERIFY(QApplication::focusWidget());
      // Enter on the link opens it again: back to the name field, then save.
      Key(Mnemonic(d->Label5->text()), Qt::AltModifier);
      QCOMPARE(QApplication::focusWidget(), d->EditName);
      Key(Qt::Key_Return);
    });
    Key(Qt::Key_Space);
    QVERIFY(forwardingSaved);
    QTRY_COMPARE(globalItems->topLevelItemCount(), itemsBefore + 1);
    QCOMPARE(globalItems->topLevelItem(itemsBefore)->text(0), QStringLiteral("Boss"));
    QCOMPARE(globalItems->topLevelItem(itemsBefore)->text(1), QStringLiteral("boss@example.org"));
    QCOMPARE(FormEMail->EditTo->text(), QStringLiteral("me@example.org"));
    form.activateWindow();
    QTRY_VERIFY(form.isActiveWindow());
    QTRY_VERIFY(QApplication::focusWidget());

    // The check interval by its caption's mnemonic.
    auto *minutes = form.findChild<QSpinBox *>(QStringLiteral("SpinEditScanTimerMins"));
    auto *interval = form.findChild<QLabel *>(QStringLiteral("Label1"));
    QVERIFY(minutes && interval);
    Key(Mnemonic(interval->text()), Qt::AltModifier);
    QTRY_COMPARE(Standing(QApplication::focusWidget()), minutes);
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(QStringLiteral("7"));
    QCOMPARE(minutes->value(), 7);
  }
};

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString language = qEnvironmentVariable("VANDREL_TEST_LANG");
  if (!language.isEmpty() &&
      InstallTranslations(app, {language}, {QStringLiteral(VANDREL_BINARY_DIR "/translations")}) !=
          language)
    return 1;
  TestAccessibility test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_accessibility.moc"
