#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One message as the SMTP server received it.
struct TReceivedMail {
  QString MailFrom;
  QStringList RcptTos;
  QByteArray Data; // the DATA bytes, dot stuffing undone
  bool Authenticated = false;
  QString Login; // the login name that authenticated, if any
};

struct TSmtpSinkOptions {
  // Implicit TLS with this PEM certificate and key when CertFile is set.
  QString CertFile;
  QString KeyFile;
  // AUTH LOGIN (and PLAIN) offered and required when User is set.
  QString User;
  QString Password;
  // With CertFile set: a plain listener that requires STARTTLS instead.
  bool StartTls = false;
  // XOAUTH2 and OAUTHBEARER offered and required, each token checked at
  // this introspection address, when set.
  QString Introspection = {};
};

// A real SMTP server (aiosmtpd under the system Python) on a free loopback
// port that stores every message it receives.
class TSmtpSink {
public:
  TSmtpSink() = default;
  ~TSmtpSink();
  TSmtpSink(const TSmtpSink &) = delete;
  TSmtpSink &operator=(const TSmtpSink &) = delete;

  // False (see ErrorString) when the server did not come up.
  bool Start(const TSmtpSinkOptions &options = {});
  void Stop();
  quint16 Port() const { return FPort; }
  QString ErrorString() const { return FError; }

  // Waits until at least count messages have arrived; false at the deadline.
  bool WaitForMessages(int count, int timeoutMs = 10000) const;
  // The messages received so far, in order of arrival.
  QList<TReceivedMail> Messages() const;

private:
  int MessageCount() const;
  QString ErrorLog() const;

  QTemporaryDir FFolder;
  QProcess FProcess;
  quint16 FPort = 0;
  QString FError;
};
