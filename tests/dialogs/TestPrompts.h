#pragma once

#include "core/Error.h"
#include "ui/Prompts.h"

#include <QApplication>
#include <QCursor>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

// Answers the message boxes and file choosers in place of a user and records
// them, with whether the busy cursor was still up when each box came.
class TTestPrompts : public TPrompts {
public:
  struct TBox {
    QString Text;
    TMsgDlgType Type;
    int Buttons;
    bool BusyCursor;
  };
  std::vector<TBox> Boxes;
  QStringList Filters;
  QStringList FileAnswers; // taken in order; "" or none left: the chooser is cancelled
  TModalResult BoxAnswer = mrOK;

  TModalResult MessageDlg(const QString &text, TMsgDlgType type, int buttons) override {
    Boxes.push_back({text, type, buttons, QApplication::overrideCursor() != nullptr});
    return BoxAnswer;
  }
  std::optional<QString> OpenFileName(QWidget *, const QString &, const QString &filter,
                                      const QString &) override {
    Filters << filter;
    const QString answer = FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
    if (answer.isEmpty())
      return std::nullopt;
    return answer;
  }
};

// Installs a recording prompts object for one test.
class TPromptsScope {
public:
  explicit TPromptsScope(TTestPrompts &prompts) { SetPrompts(&prompts); }
  ~TPromptsScope() { SetPrompts(nullptr); }
};

// The application object of the tray program does the same: an error that
// escapes an event handler goes to the general error report.
class TReportingApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject *receiver, QEvent *event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const TError &error) {
      ShowErrorReport(error.Message());
    } catch (const std::exception &error) {
      ShowErrorReport(QString::fromUtf8(error.what()));
    }
    return false;
  }
};

// Runs act on the next modal dialog of type T once it is up (while the
// caller's exec() waits). Returns a flag that is set when act ran.
template <class T> std::shared_ptr<bool> WhenModal(std::function<void(T *)> act) {
  auto ran = std::make_shared<bool>(false);
  auto *timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, ran, tries] {
    if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      *ran = true;
      act(dialog);
    } else if (++*tries > 500) { // 5 s: give up, the caller's check fails
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
  return ran;
}
