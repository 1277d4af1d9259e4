#pragma once

#include <QByteArray>

// Appends value in decimal without a temporary string: command lines are
// built in a buffer kept across commands, so that a scan of many messages
// allocates nothing per command line.
inline void AppendDecimal(QByteArray &line, qint64 value) {
  char digits[24];
  char *end = digits + sizeof digits;
  char *start = end;
  const bool negative = value < 0;
  quint64 rest = negative ? quint64(0) - quint64(value) : quint64(value);
  do {
    *--start = char('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (negative)
    *--start = '-';
  line.append(start, end - start);
}
