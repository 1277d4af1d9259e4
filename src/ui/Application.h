#pragma once

#include <QApplication>

// The application object with the general error report: an exception that
// escapes an event handler is shown in an error box with its own text and the
// program goes on; none crosses the event loop.
class TApplication : public QApplication {
public:
  TApplication(int &argc, char **argv);
  bool notify(QObject *receiver, QEvent *event) override;
};
