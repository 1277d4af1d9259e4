#pragma once

#include <QString>
#include <optional>

class QWidget;

enum TMsgDlgType { mtInformation, mtWarning, mtError, mtConfirmation };
// Buttons of a message box; combine with |.
enum TMsgDlgBtn { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
enum TModalResult { mrNone, mrOK, mrCancel, mrYes, mrNo };

// Every message box and file chooser of the program goes through here, so
// that a test can answer them.
class TPrompts {
public:
  virtual ~TPrompts() = default;
  // A modal box of the given type, centred on the screen; the button pressed
  // (mrCancel or mrNo when the box was closed otherwise).
  virtual TModalResult MessageDlg(const QString &text, TMsgDlgType type, int buttons) = 0;
  // An open-file chooser; nothing when cancelled.
  virtual std::optional<QString> OpenFileName(QWidget *owner, const QString &title,
                                              const QString &filter,
                                              const QString &initialFile) = 0;
};

// The prompts in use: the real boxes unless a test set others.
TPrompts &Prompts();
// nullptr restores the real boxes. The caller keeps ownership.
void SetPrompts(TPrompts *prompts);

// The general error report: shows an error's own text in an error box.
void ShowErrorReport(const QString &message);
