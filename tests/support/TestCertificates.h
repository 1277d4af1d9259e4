#pragma once

#include <QString>
#include <QStringList>
#include <utility>

// A throwaway certificate authority and two server certificates signed by it,
// made with the openssl command line. Keys are unencrypted PEM files.
struct TTestCertificates {
  QString CaFile;     // the CA certificate (trust this one)
  QString ServerCert; // CN and SAN "localhost" (also IP 127.0.0.1 and ::1)
  QString ServerKey;
  QString OtherCert; // for "other.invalid": must fail a host name check for localhost
  QString OtherKey;
};

// Writes the files into dir (which must exist). Raises std::runtime_error when
// the openssl command fails.
TTestCertificates MakeTestCa(const QString &dir);

// Certificates for "localhost" that must fail verification for other reasons.
struct TBadCertificates {
  QString SelfSignedCert; // signed by its own key, trusted by nobody
  QString SelfSignedKey;
  QString ExpiredCert; // signed by the test CA, valid only in 2020
  QString ExpiredKey;
};

// Writes them into the dir that MakeTestCa filled.
TBadCertificates MakeBadCertificates(const QString &dir);

// One more server certificate signed by the CA that MakeTestCa wrote into
// dir, for the given DNS names (the first is also the CN); returns the PEM
// certificate and key paths.
std::pair<QString, QString> MakeServerCertificate(const QString &dir, const QString &name,
                                                  const QStringList &dnsNames);
