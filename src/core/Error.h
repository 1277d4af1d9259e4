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

// A mail server conversation failed (network, TLS, protocol, negative reply).
class TMailError : public TError {
public:
  using TError::TError;
};
