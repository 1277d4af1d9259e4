/*
 * Implements the program's message boxes and file chooser with QMessageBox and QFileDialog.
 * Prompts() returns the object set by SetPrompts, or this built-in one while none is set, so
 * ShowErrorReport and every other caller can be answered by a test.
 */
#include "ui/Prompts.h"

#include "ui/WindowSystem.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

class TQtPrompts : public TPrompts {
public:
  TModalResult MessageDlg(const QString &text, TMsgDlgType type, int buttons) override {
    QMessageBox box;
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setText(text);
    // Plain text keeps message text from being read as markup.
    box.setTextFormat(Qt::PlainText);
    switch (type) {
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    }
    struct TButtonMap {
      TMsgDlgBtn Button;
      QMessageBox::StandardButton Standard;
      TModalResult Result;
    };
    static const TButtonMap map[] = {{mbYes, QMessageBox::Yes, mrYes},
                                     {mbNo, QMessageBox::No, mrNo},
                                     {mbOK, QMessageBox::Ok, mrOK},
                                     {mbCancel, QMessageBox::Cancel, mrCancel}};
    // Buttons are added in table order whatever order the flags name them, so mbYes | mbCancel
    // shows Yes, then Cancel.
    for (const TButtonMap &m : map)
      if (buttons & m.Button)
        box.addButton(m.Standard);
    // The box is sized first so that rect() gives its final size for the centring.
    box.adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
      PlaceTopLevel(&box, screen->geometry().center() - box.rect().center());
    const int pressed = box.exec();
    for (const TButtonMap &m : map)
      if (pressed == m.Standard)
        return m.Result;
    // A result that matches no listed button counts as Cancel when Cancel was offered, otherwise
    // as No.
    return (buttons & mbCancel) ? mrCancel : mrNo;
  }

  std::optional<QString> OpenFileName(QWidget *owner, const QString &title, const QString &filter,
                                      const QString &initialFile) override {
    const QString chosen = QFileDialog::getOpenFileName(owner, title, initialFile, filter);
    // QFileDialog returns an empty string on cancel.
    if (chosen.isEmpty())
      return std::nullopt;
    return chosen;
  }
};

TQtPrompts QtPrompts;
TPrompts *Current = nullptr;

} // namespace

TPrompts &Prompts() { return Current ? *Current : QtPrompts; }

void SetPrompts(TPrompts *prompts) { Current = prompts; }

void ShowErrorReport(const QString &message) { Prompts().MessageDlg(message, mtError, mbOK); }
