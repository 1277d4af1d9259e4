/*
 * Drives the about card through its splash, About and licence layouts, checking layout to the
 * pixel, link clicks, hover colours and the label fader. Each test builds a fresh form with
 * MakeAbout; every form shares one recording opener, so link clicks are captured instead of
 * launched. Box() is read only after Show or ShowModal has put the card up, and Close hides the
 * card while the form keeps the window for the next Show. Modal tests look at and press the card
 * from a zero-delay timer that fires inside ShowModal's own event loop.
 */
#include "core/ProgramInfo.h"
#include "core/ShellServices.h"
#include "support/TempHome.h"
#include "ui/FormAbout.h"
#include "ui/FormAboutDefs.h"
#include "ui/Prompts.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Records what would have been opened instead of starting a program.
class TRecordingOpener : public TShellOpener {
public:
  // Always reports success, so the tests see the form's path after a successful open.
  bool Open(const QString &target) override {
    Opened << target;
    return true;
  }
  // Every target passed to Open, in call order; it outlives each test, so MakeAbout clears it.
  QStringList Opened;
};

// Shown and inside the window's client area (the licence buttons lie below
// the short card and are out of sight there).
bool SeenOnCard(const QWidget *window, const QWidget *widget) {
  // Maps the widget's top-left into the window's coordinates so it can be compared with the
  // window's own rect; the licence OK button at y 442, for example, lies wholly below a 154-pixel
  // card.
  const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
  // Both checks are needed: a hidden widget can still lie inside the rect, and a visible one can
  // sit outside it.
  return widget->isVisible() && window->rect().intersects(place);
}

// Every colour assertion here reads the WindowText role, so hover and fader changes must go
// through that role.
QColor TextColor(const QWidget *widget) {
  return widget->palette().color(QPalette::WindowText);
}

// Runs ShowModal and, once the card is up, looks at it and presses a button.
// A card that never comes up is closed after a while so the test cannot hang.
template <typename TLook>
int ShowModalAndPress(TFormAbout &about, bool asSplash, TLook look,
                      QPushButton *TFormAboutBox::*button) {
  // A zero delay queues the lambda until ShowModal's event loop runs, so the card is already up
  // when it is looked at.
  QTimer::singleShot(0, [&] {
    TFormAboutBox *box = about.Box();
    // When the card is not up, nothing is pressed and only the ten-second Close ends ShowModal.
    if (!box || !box->isVisible())
      return;
    look(*box);
    // The pointer-to-member picks which of the box's buttons to press, e.g.
    // &TFormAboutBox::ButtonOk2 for the short card.
    QTest::mouseClick(box->*button, Qt::LeftButton);
  });
  QTimer::singleShot(10000, [&] { about.Close(); });
  // Returns the modal result that the pressed button sets, e.g. mrOK for OK or mrNo for Decline.
  return about.ShowModal(asSplash);
}

} // namespace

class TestAbout : public QObject {
  Q_OBJECT

private:
  TTempHome FHome;
  TRecordingOpener FOpener;

  // The program's own configuration, with addresses a test can click.
  std::unique_ptr<TFormAbout> MakeAbout() {
    // The form gets the shared opener and hands it any link the OnOpenURL handler allows.
    auto about = std::make_unique<TFormAbout>(nullptr, FOpener);
    ConfigureProgramAbout(*about);
    about->HomePage = QStringLiteral("https://vandrel.example/");
    about->Email = QStringLiteral("someone+tag@example.org");
    // Cleared here because FOpener lives across tests, so one test's clicks would otherwise show
    // up in the next.
    FOpener.Opened.clear();
    return about;
  }

private slots:
  void BuildVersionHasFourNumbers() {
    // The version read at run time must equal the one the build was given.
    QCOMPARE(ReadFileVersionText(), QStringLiteral(BUILD_VERSION));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                .match(ReadFileVersionText())
                .hasMatch());
    QCOMPARE(ReadFileDescriptionText(), QStringLiteral(BUILD_DESCRIPTION));
  }

  void SplashShowsTheCardWithoutButtons() {
    auto about = MakeAbout();
    about->Show(true);
    TFormAboutBox *box = about->Box();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    // Show(true) leaves the card non-modal, frameless and always on top.
    QVERIFY(!box->isModal());
    QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(box->size(), QSize(404, 154));
    const std::initializer_list<QWidget *> hidden = {
        box->ButtonOk,   box->ButtonOk2,        box->ButtonDecline,
        box->PanelBotom, box->LabelProgramName, box->LabelProgramNameShadow};
    // Each widget must be hidden or off the card; the class name in the message identifies the one
    // that fails.
    for (QWidget *widget : hidden)
      QVERIFY2(!SeenOnCard(box, widget), qPrintable(widget->metaObject()->className()));

    // Top right, right-aligned on x 396; the version under them on x 389.
    struct {
      QLabel *Label;
      QString Text;
      int RightEdge;
      int Y;
    } const rightAligned[] = {{box->LabelCopyright, ProgramCopyright(), 396, 2},
                              {box->LabelHomePage, about->HomePage, 396, 15},
                              {box->LabelEmail, about->Email, 396, 28},
                              {box->LabelVersion, QStringLiteral(BUILD_VERSION), 389, 84}};
    for (const auto &row : rightAligned) {
      QCOMPARE(row.Label->text(), row.Text);
      QCOMPARE(row.Label->geometry().x() + row.Label->geometry().width(), row.RightEdge);
      QCOMPARE(row.Label->y(), row.Y);
      QVERIFY(row.Label->width() > 0);
      QCOMPARE(TextColor(row.Label), QColor(Qt::black));
    }
    const QStringList credits = ProgramCreditLines();
    QLabel *additional[] = {box->LabelAdditional1, box->LabelAdditional2, box->LabelAdditional3};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(additional[i]->text(), credits[i]);
      // Credit lines step 14 pixels down: y 106, 120 and 134.
      QCOMPARE(additional[i]->pos(), QPoint(6, 106 + 14 * i));
      QCOMPARE(TextColor(additional[i]), QColor(Qt::black));
    }

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the primary screen with integer division; on a 1920×1080 screen at the origin the
    // card sits at (758, 463).
    QCOMPARE(box->pos(), QPoint(screen.x() + (screen.width() - 404) / 2,
                                screen.y() + (screen.height() - 154) / 2));
    about->Close();
    // Close hides the window, but the box pointer stays usable because the form keeps the window.
    QVERIFY(!box->isVisible());
  }

  void ProgramNameWhenShown() {
    auto about = MakeAbout();
    about->DisplayProgramName = true;
    about->Show(true);
    TFormAboutBox *box = about->Box();
    QVERIFY(box->LabelProgramName->isVisible());
    QCOMPARE(box->LabelProgramName->text(), QStringLiteral("Vandrel"));
    // A pixel size keeps the name's height fixed in pixels, whatever the screen DPI.
    QCOMPARE(box->LabelProgramName->font().pixelSize(), 19);
    QCOMPARE(TextColor(box->LabelProgramName), QColor(192, 192, 192));
    QCOMPARE(box->LabelProgramNameShadow->text(), QStringLiteral("Vandrel"));
    QCOMPARE(TextColor(box->LabelProgramNameShadow), QColor(Qt::black));
    // The black shadow sits one pixel right of and one pixel below the grey name.
    QCOMPARE(box->LabelProgramNameShadow->pos() - box->LabelProgramName->pos(), QPoint(1, 1));
    about->Close();

    // Without a name of its own the card takes the build's description.
    about->ProgramName.clear();
    about->Show(true);
    // The reused window reads the name again at each Show, so clearing ProgramName takes effect.
    QCOMPARE(box->LabelProgramName->text(), QStringLiteral(BUILD_DESCRIPTION));
    about->Close();
  }

  void LogoIsCopiedWhenTheWindowIsMade() {
    auto about = MakeAbout();
    QPixmap logo(400, 150);
    logo.fill(Qt::darkCyan);
    // Set before the first Show, which builds the window and its logo.
    about->Logo400x150 = logo;
    about->Show(true);
    const QImage shown = about->Box()->ImageLogo->pixmap().toImage();
    QCOMPARE(shown.size(), QSize(400, 150));
    // The centre pixel checks the content, not just the size.
    QCOMPARE(shown.pixelColor(200, 75), QColor(Qt::darkCyan));
    QCOMPARE(about->Box()->ImageLogo->geometry(), QRect(1, 1, 400, 150));
    about->Close();
  }

  void AboutBoxHasOkOnTheCard() {
    auto about = MakeAbout();
    QSize size;
    bool okVisible = false, modal = false;
    const int result = ShowModalAndPress(
        *about, false,
        [&](TFormAboutBox &box) {
          size = box.size();
          // Only the short card's OK may be seen; the licence OK and Decline must be hidden or off
          // the card, and the bottom panel hidden.
          okVisible = SeenOnCard(&box, box.ButtonOk2) && !SeenOnCard(&box, box.ButtonOk) &&
                      !SeenOnCard(&box, box.ButtonDecline) && !box.PanelBotom->isVisible();
          modal = box.isModal();
        },
        &TFormAboutBox::ButtonOk2);
    // ButtonOk2 ends ShowModal with mrOK.
    QCOMPARE(result, int(mrOK));
    QCOMPARE(size, QSize(404, 154));
    QVERIFY(okVisible);
    QVERIFY(modal);
    QCOMPARE(about->Box()->ButtonOk2->geometry(), QRect(324, 123, 72, 23));
    // Pressing OK closes the card as well as ending ShowModal.
    QVERIFY(!about->Box()->isVisible());
  }

  void LicenseLayout_data() {
    QTest::addColumn<bool>("displayDecline");
    QTest::addColumn<bool>("pressDecline");
    QTest::addColumn<int>("result");
    // Rows: Decline shown and pressed, Decline shown with OK pressed, and Decline not shown with
    // OK pressed.
    QTest::newRow("decline") << true << true << int(mrNo);
    QTest::newRow("accept") << true << false << int(mrOK);
    QTest::newRow("no decline button") << false << false << int(mrOK);
  }

  void LicenseLayout() {
    QFETCH(bool, displayDecline);
    QFETCH(bool, pressDecline);
    QFETCH(int, result);
    auto about = MakeAbout();
    // The empty middle entry becomes a blank line, since the memo joins the entries with line
    // breaks.
    about->LicenseText = {QStringLiteral("Terms of use"), QString(), QStringLiteral("Line 3")};
    about->DisplayDeclineButton = displayDecline;
    int declines = 0;
    // Expected once, with the box as sender, when Decline is pressed; pressing OK must not call
    // it.
    about->OnDecline = [&](QObject *sender) {
      QCOMPARE(sender, about->Box());
      ++declines;
    };
    QSize size;
    QString memo;
    // ok2Visible starts true and the others false, so a lambda that never runs fails the checks
    // below.
    bool declineVisible = false, okVisible = false, ok2Visible = true, panelVisible = false;
    const int shown = ShowModalAndPress(
        *about, false,
        [&](TFormAboutBox &box) {
          size = box.size();
          memo = box.MemoLicense->toPlainText();
          declineVisible = box.ButtonDecline->isVisible();
          okVisible = box.ButtonOk->isVisible();
          ok2Visible = box.ButtonOk2->isVisible();
          panelVisible = box.PanelBotom->isVisible();
        },
        pressDecline ? &TFormAboutBox::ButtonDecline : &TFormAboutBox::ButtonOk);
    QCOMPARE(shown, result);
    // The licence layout grows the card from 154 to 472 pixels high for the memo and the bottom
    // panel.
    QCOMPARE(size, QSize(404, 472));
    QCOMPARE(memo, QStringLiteral("Terms of use\n\nLine 3"));
    QCOMPARE(declineVisible, displayDecline);
    QVERIFY(okVisible);
    QVERIFY(!ok2Visible);
    QVERIFY(panelVisible);
    QCOMPARE(declines, pressDecline ? 1 : 0);
    TFormAboutBox *box = about->Box();
    QVERIFY(!box->isVisible());
    // Decline is on the left and OK on the right, both at y 442; 442 plus 23 leaves 7 pixels above
    // the 472-pixel bottom.
    QCOMPARE(box->ButtonDecline->geometry(), QRect(8, 442, 72, 23));
    QCOMPARE(box->ButtonOk->geometry(), QRect(324, 442, 72, 23));
    QCOMPARE(box->MemoLicense->geometry(), QRect(6, 6, 392, 272));
    QVERIFY(box->MemoLicense->isReadOnly());
  }

  void AboutCommandWhileTheSplashShows() {
    auto about = MakeAbout();
    about->Show(true);
    TFormAboutBox *box = about->Box();
    QVERIFY(!box->ButtonOk2->isVisible());
    // Not shown a second time: the open card takes the About layout and
    // stays non-modal.
    QCOMPARE(about->ShowModal(false), 0);
    QVERIFY(box->isVisible());
    QVERIFY(!box->isModal());
    QVERIFY(box->ButtonOk2->isVisible());
    QTest::mouseClick(box->ButtonOk2, Qt::LeftButton);
    QVERIFY(!box->isVisible());
    // The card still holds mrOK from the button, although ShowModal itself returned 0.
    QCOMPARE(box->result(), int(mrOK));
    // Closing a closed card does nothing; the window is kept for reuse.
    about->Close();
    about->Show(true);
    // The same pointer shows the first window was reused, not rebuilt.
    QCOMPARE(about->Box(), box);
    QVERIFY(box->isVisible());
    about->Close();
  }

  void LinkClicks_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("allow");
    QTest::addColumn<QString>("url");
    // The mail link carries the description and version as its subject and an empty body.
    const QString mail = QStringLiteral("mailto:someone+tag@example.org?subject=") +
                         QStringLiteral(BUILD_DESCRIPTION " " BUILD_VERSION) +
                         QStringLiteral("&body=");
    QTest::newRow("home page") << "home" << true << "https://vandrel.example/";
    QTest::newRow("home page vetoed") << "home" << false << "https://vandrel.example/";
    QTest::newRow("e-mail") << "email" << true << mail;
    QTest::newRow("e-mail vetoed") << "email" << false << mail;
    QTest::newRow("additional line") << "line2" << true << "https://line2.example/";
    QTest::newRow("additional line vetoed") << "line2" << false << "https://line2.example/";
  }

  void LinkClicks() {
    QFETCH(QString, which);
    QFETCH(bool, allow);
    QFETCH(QString, url);
    auto about = MakeAbout();
    about->AdditionalURL2 = QStringLiteral("https://line2.example/");
    QStringList asked;
    // allowed arrives true; setting it false stops the form from passing the link to the opener.
    about->OnOpenURL = [&](QObject *sender, const QString &link, bool &allowed) {
      QCOMPARE(sender, about->Box());
      QVERIFY(allowed);
      asked << link;
      allowed = allow;
    };
    about->Show(false);
    TFormAboutBox *box = about->Box();
    QLabel *label = which == "home"    ? box->LabelHomePage
                    : which == "email" ? box->LabelEmail
                                       : box->LabelAdditional2;
    QTest::mouseClick(label, Qt::LeftButton);
    // Exactly one query per click, carrying the full address.
    QCOMPARE(asked, QStringList{url});
    // The opener sees the address only when the handler left allowed true.
    QCOMPARE(FOpener.Opened, allow ? QStringList{url} : QStringList());
    about->Close();
  }

  void PlainLinesAreNoLinks() {
    auto about = MakeAbout();
    int asked = 0;
    about->OnOpenURL = [&](QObject *, const QString &, bool &) { ++asked; };
    about->Show(true);
    TFormAboutBox *box = about->Box();
    for (QLabel *label : {box->LabelCopyright, box->LabelAdditional1, box->LabelVersion})
      QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(asked, 0);
    QVERIFY(FOpener.Opened.isEmpty());
    // No cursor was set on a plain line, while the home-page label has a pointing hand.
    QVERIFY(!box->LabelAdditional1->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(box->LabelHomePage->cursor().shape(), Qt::PointingHandCursor);
    about->Close();
  }

  void HoverColour_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("hot");
    QTest::newRow("home page") << "home" << true;
    QTest::newRow("e-mail") << "email" << true;
    QTest::newRow("line with URL") << "line3" << true;
    QTest::newRow("line without URL") << "line1" << false;
    QTest::newRow("copyright") << "copyright" << false;
  }

  void HoverColour() {
    QFETCH(QString, which);
    QFETCH(bool, hot);
    auto about = MakeAbout();
    about->AdditionalURL3 = QStringLiteral("https://line3.example/");
    // A hot colour other than black, so any change shows.
    about->FontLinksColorHot = QColor(200, 0, 0);
    about->Show(true);
    TFormAboutBox *box = about->Box();
    QLabel *label = which == "home"    ? box->LabelHomePage
                    : which == "email" ? box->LabelEmail
                    : which == "line3" ? box->LabelAdditional3
                    : which == "line1" ? box->LabelAdditional1
                                       : box->LabelCopyright;
    // The enter event is built by hand with local, window and global positions and sent straight
    // to the label, so no real pointer has to move.
    QEnterEvent enter(QPointF(1, 1), label->mapTo(box, QPointF(1, 1)),
                      label->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(label, &enter);
    QCOMPARE(TextColor(label), hot ? QColor(200, 0, 0) : QColor(Qt::black));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    QCOMPARE(TextColor(label), QColor(Qt::black));

    // A close while the pointer is on a link gives it the link colour back.
    QApplication::sendEvent(label, &enter);
    about->Close();
    QCOMPARE(TextColor(label), QColor(Qt::black));
  }

  void LabelTimerBrightensDarkerLinks() {
    auto about = MakeAbout();
    about->FontLinksColor = QColor(192, 192, 192);
    about->Show(true);
    TFormAboutBox *box = about->Box();
    QCOMPARE(TextColor(box->LabelCopyright), QColor(192, 192, 192));
    // A label left darker than the link colour is stepped back up to it,
    // never past full brightness.
    QPalette dark = box->LabelEmail->palette();
    // Red 250 is above the link colour's 192, while green and blue at 100 are below it.
    dark.setColor(QPalette::WindowText, QColor(250, 100, 100));
    box->LabelEmail->setPalette(dark);
    // Polls while the fader runs: green and blue climb from 100 to 204, and red ends at 255.
    QTRY_COMPARE(TextColor(box->LabelEmail), QColor(255, 204, 204));
    // Reaching that colour took at least six timer steps.
    QVERIFY(box->fxCounter >= 6);
    about->Close();
    // Close also stops the fader.
    QVERIFY(!box->TimerFader->isActive());
  }
};

int main(int argc, char **argv) {
  // Without a display the tests run offscreen; a platform already chosen in the environment is
  // kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TestAbout test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_about.moc"
