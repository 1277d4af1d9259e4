/*
 * Catches exceptions thrown during event delivery and shows their text in the error report; that
 * event then counts as unhandled.
 */
#include "ui/Application.h"

#include "core/Error.h"
#include "ui/Prompts.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const TError &e) {
    ShowErrorReport(e.Message());
  } catch (const std::exception &e) {
    ShowErrorReport(QString::fromLocal8Bit(e.what()));
  }
  return false;
}
