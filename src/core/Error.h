#pragma once

#include <QString>
#include <stdexcept>

// The one error type family of the program: every failure is an exception that
// carries a message text meant for the user.
class TError : public std::runtime_error {
public:
  explicit TError(const QString &message)
      : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString &Message() const { return FMessage; }

private:
  QString FMessage;
};

// A text that should hold a value of some type did not (for example a GUID).
class TConvertError : public TError {
public:
  using TError::TError;
};

// The file system refused a write.
class TWriteError : public TError {
public:
  using TError::TError;
};

// A programming error detected at run time ("Assertion failure").
class TAssertionError : public TError {
public:
  using TError::TError;
};

// Encryption or decryption failed.
class TCryptoError : public TError {
public:
  using TError::TError;
};

// What went wrong in a mail conversation, as far as the user can act on it.
enum TMailErrorKind {
  mkOther,        // anything else: the message says it
  mkNotFound,     // the host name does not resolve
  mkRefused,      // nothing listens on the port
  mkTimeout,      // the server stopped answering (Detail: the seconds waited)
  mkCertificate,  // the certificate failed verification (Detail: the reason)
  mkLogin,        // the server refused the login (Detail: its text, masked)
  mkTooLong,      // the whole conversation ran past its overall limit
  mkCancelled,    // the program ended the conversation
  mkTemporary,    // the server could not decide just now (Detail: its text); try again later
  mkSignInExpired // the provider refused the stored sign-in: the user must sign in again
};

// A mail server conversation failed (network, TLS, protocol, negative reply).
class TMailError : public TError {
public:
  explicit TMailError(const QString &message, TMailErrorKind kind = mkOther,
                      const QString &detail = QString())
      : TError(message), FKind(kind), FDetail(detail) {}
  TMailErrorKind Kind() const { return FKind; }
  const QString &Detail() const { return FDetail; }

private:
  TMailErrorKind FKind;
  QString FDetail;
};

// The text of any exception: ours carry it as a QString, others in the
// local encoding.
inline QString ErrorText(const std::exception &error) {
  if (const auto *own = dynamic_cast<const TError *>(&error))
    return own->Message();
  return QString::fromLocal8Bit(error.what());
}
