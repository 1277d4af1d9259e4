#pragma once

#include <QObject>
#include <QString>
#include <QTest>

// The one child of root of type T named name: windows keep their controls to
// themselves, so tests reach them as a user's tools do, by name. A missing or
// ambiguous name is recorded as a failure and gives null.
template <typename T> T *FindControl(const QObject &root, const QString &name) {
  const QList<T *> found = root.findChildren<T *>(name);
  if (found.size() != 1) {
    QTest::qFail(qPrintable(QStringLiteral("%1 controls named \"%2\" of the type asked for")
                                .arg(found.size())
                                .arg(name)),
                 __FILE__, __LINE__);
    return nullptr;
  }
  return found.first();
}

// Control<T>(root, "Name"): the control; without exactly one the failure is
// recorded and the test goes no further (the exception ends it).
struct TMissingControl {};

template <typename T> T &Control(const QObject &root, const QString &name) {
  T *control = FindControl<T>(root, name);
  if (!control)
    throw TMissingControl{};
  return *control;
}
