#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>

// The desktop's notification service: the balloon of a check, with a click
// ("default") and two named actions where the service offers actions.
class TDesktopNotifier {
public:
  enum TNotifyAction { naDefault, naOpenMailProgram, naStopSound };
  using TActionHandler = std::function<void(TNotifyAction)>;

  virtual ~TDesktopNotifier() = default;
  // Shows title and text (plain text, lines separated by "\n"), replacing
  // the previous notification of the program. Calls fallback, possibly later,
  // when no service takes it, so that the caller can show it another way.
  virtual void Notify(const QString &title, const QString &text,
                      std::function<void()> fallback) = 0;
  // Where the user's answers to a notification go.
  virtual void SetActionHandler(TActionHandler handler) = 0;
  // A notice of the program's own, beside the mail notifications (it
  // replaces none of them): its click and its one named action (caption)
  // call onAction. done tells whether a service took it.
  virtual void Announce(const QString &title, const QString &text, const QString &caption,
                        std::function<void()> onAction, std::function<void(bool shown)> done) = 0;
};

// The action captions the program offers beside the click.
inline QString NotifyActionCaption(TDesktopNotifier::TNotifyAction action) {
  switch (action) {
  case TDesktopNotifier::naOpenMailProgram:
    return QCoreApplication::translate("TDesktopNotifier", "Open mail program");
  case TDesktopNotifier::naStopSound:
    return QCoreApplication::translate("TDesktopNotifier", "Stop sound");
  default:
    return QCoreApplication::translate("TDesktopNotifier", "Open");
  }
}
