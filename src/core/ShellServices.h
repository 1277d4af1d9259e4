#pragma once

#include <QString>

// The shell "open" action: a program, document, folder, web address or mailto
// link, passed as one file name, never split into arguments. Returns whether
// something was started; callers that must not report failures ignore it.
class TShellOpener {
public:
  virtual ~TShellOpener() = default;
  virtual bool Open(const QString &target) = 0;
};
