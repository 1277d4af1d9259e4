#pragma once

#include <QIcon>
#include <QPoint>
#include <QString>
#include <array>
#include <functional>

class QMenu;

// The message number under which the tray area reports mouse events.
constexpr unsigned TrayCallbackMessage = 1135;

// Event codes the tray area reports with TrayCallbackMessage.
enum TTrayEvent : int {
  teLeftButtonDown = 513,
  teLeftDoubleClick = 515,
  teRightButtonDown = 516,
  teBalloonUserClick = 1029,
};

enum TTrayAction : int { taAdd = 0, taModify = 1, taDelete = 2 };

// uFlags bits.
constexpr quint32 NIF_MESSAGE = 1;
constexpr quint32 NIF_ICON = 2;
constexpr quint32 NIF_TIP = 4;
constexpr quint32 NIF_INFO = 16;
constexpr quint32 NIIF_INFO = 1;

constexpr quint32 TrayInfoSize = 936;
constexpr int TrayTipLength = 64;
constexpr int BalloonTitleMax = 62;
constexpr int BalloonTextMax = 254;

// A tip as handed to SetTrayIcon: zero-padded UTF-16, read up to the first zero.
using TTrayTip = std::array<char16_t, TrayTipLength>;

// The one record every tray-area call takes.
struct TTrayInfo {
  quint32 cbSize = 0;
  const void *Wnd = nullptr; // the object that receives the callbacks
  quint32 uID = 0;
  quint32 uFlags = 0;
  quint32 uCallbackMessage = 0;
  QIcon hIcon;
  QString szTip;
  QString szInfo;
  quint32 uTimeout = 0;
  QString szInfoTitle;
  quint32 dwInfoFlags = 0;
};

// The desktop's notification area, one icon per program.
class TTrayArea {
public:
  // message is TrayCallbackMessage, code one of TTrayEvent (or another code).
  using TCallback = std::function<void(unsigned message, int code)>;

  virtual ~TTrayArea() = default;
  // Adds, changes or removes the icon. With uFlags == NIF_INFO a modify shows
  // the balloon szInfoTitle / szInfo and leaves icon and tip alone. The
  // result is of no interest to the program.
  virtual void NotifyIcon(TTrayAction action, const TTrayInfo &info) = 0;
  virtual QPoint CursorPos() const = 0;
  // The tray menu, owned by the caller.
  virtual void SetPopupMenu(QMenu *menu) = 0;
  virtual void PopupMenuAt(const QPoint &point) = 0;
  virtual void SetCallback(TCallback callback) = 0;
  // Whether the desktop has a notification area now; the icon docks by
  // itself when one appears later.
  virtual bool Available() const = 0;
  // While blinking, areas with an attention state of their own show it with
  // the given picture; the alternating pictures still come as modify calls,
  // for areas without one.
  virtual void SetAttention(bool on, const QIcon &attentionIcon) {
    (void)on;
    (void)attentionIcon;
  }
};

// Constant tips: the text zero-padded (cut at 64 units, so possibly without a zero).
TTrayTip MakeTrayTip(const QString &text);
// A computed tip: cut to 63 UTF-16 units so that it always ends in a zero.
TTrayTip CopyTextToTip(const QString &text);
// The text of a tip up to its first zero.
QString TrayTipText(const TTrayTip &tip);

// Cuts text to at most max UTF-16 units without leaving half a surrogate pair.
QString CutUtf16(const QString &text, int max);

void InitTrayInfo(TTrayInfo &info, const void *wnd, unsigned callbackMessage);
void SetTrayIcon(TTrayArea &area, TTrayInfo &info, const QIcon &icon, const TTrayTip &tip,
                 TTrayAction action);
void ShowTrayBalloon(TTrayArea &area, TTrayInfo &info, const QString &title, const QString &text,
                     quint32 timeout);

// Balloon text as every target shows it: plain text, lines separated by "\n"
// (CR LF and CR become LF), no line break at the end.
QString PlainBalloonText(const QString &text);

// The tip of the blink step: "No new e-mails.", "1 new e-mail.", "12 new e-mails.".
QString NewEmailTip(int count);
