/*
 * Builds tips and fills the TTrayInfo record that every TTrayArea call takes. Text is cut to
 * UTF-16 limits without splitting surrogate pairs, and balloon calls switch the record's flags
 * only for their own call.
 */
#include "alerts/TrayIcon.h"

#include "core/Translations.h"

#include <QCoreApplication>

namespace {

TTrayTip TipFrom(const QString &text, int units) {
  // Zero-initialised, so every unit past the cut text stays 0.
  TTrayTip tip{};
  const QString cut = CutUtf16(text, units);
  for (int i = 0; i < cut.size(); ++i)
    tip[static_cast<size_t>(i)] = cut.at(i).unicode();
  return tip;
}

} // namespace

QString CutUtf16(const QString &text, int max) {
  if (text.size() <= max)
    return text;
  // With max 3, "ab" followed by an emoji is 4 units; left(3) ends in the high surrogate, which is
  // chopped, giving "ab".
  QString cut = text.left(max);
  // Half a pair would show as a broken character.
  if (!cut.isEmpty() && cut.back().isHighSurrogate())
    cut.chop(1);
  return cut;
}

TTrayTip MakeTrayTip(const QString &text) {
  return TipFrom(text, TrayTipLength);
}

TTrayTip CopyTextToTip(const QString &text) {
  return TipFrom(text, TrayTipLength - 1);
}

QString TrayTipText(const TTrayTip &tip) {
  QString text;
  // A full 64-unit tip without a zero is read to its end.
  for (char16_t c : tip) {
    if (c == 0)
      break;
    text.append(QChar(c));
  }
  return text;
}

void InitTrayInfo(TTrayInfo &info, const void *wnd, unsigned callbackMessage) {
  info.cbSize = TrayInfoSize;
  info.Wnd = wnd;
  info.uID = 0;
  info.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  info.uCallbackMessage = callbackMessage;
}

void SetTrayIcon(TTrayArea &area, TTrayInfo &info, const QIcon &icon, const TTrayTip &tip,
                 TTrayAction action) {
  info.hIcon = icon;
  info.szTip = TrayTipText(tip);
  area.NotifyIcon(action, info);
}

void ShowTrayBalloon(TTrayArea &area, TTrayInfo &info, const QString &title, const QString &text,
                     quint32 timeout) {
  // Only NIF_INFO is set for this call, so the modify shows the balloon and leaves icon and tip
  // alone. The saved flags are restored for later icon calls.
  const quint32 savedFlags = info.uFlags;
  info.cbSize = TrayInfoSize;
  info.uFlags = NIF_INFO;
  info.szInfo = CutUtf16(text, BalloonTextMax);
  info.uTimeout = timeout;
  info.szInfoTitle = CutUtf16(title, BalloonTitleMax);
  info.dwInfoFlags = NIIF_INFO;
  area.NotifyIcon(taModify, info);
  info.uFlags = savedFlags;
}

QString PlainBalloonText(const QString &text) {
  QString plain = text;
  // CR LF is replaced before a lone CR; otherwise it would become two line breaks.
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  while (plain.endsWith(QLatin1Char('\n')))
    plain.chop(1);
  return plain;
}

QString NewEmailTip(int count) {
  // Zero has its own wording; other counts go through the plural translation.
  if (count == 0)
    return QCoreApplication::translate("TTrayLogic", "No new e-mails.");
  return TranslatePlural("TTrayLogic", QT_TRANSLATE_N_NOOP("TTrayLogic", "%n new e-mail(s)."),
                         count);
}
