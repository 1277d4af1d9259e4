#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Starts one of the test servers written in Python under the system Python
// (Debian's modules, such as aiosmtpd, belong to it, not to whatever python3
// comes first on PATH), ending with the test. Its standard error goes to
// errorFile, or to the test's own when empty. Returns the first line the
// script prints, which names its ports once it accepts connections; empty
// when it did not start in time (error says why).
QByteArray StartPythonServer(QProcess &process, const QStringList &arguments,
                             const QString &errorFile, QString &error);
