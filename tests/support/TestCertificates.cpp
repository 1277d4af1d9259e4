/*
 * Makes test certificates by running the openssl command line in dir, with every file name
 * relative to that folder. MakeTestCa has to run first: it writes ca.pem and ca.key, which
 * MakeServerCert, MakeBadCertificates and MakeServerCertificate all sign with. Each server
 * certificate gets its extensions from a small .ext file that the signing step reads. Any openssl
 * step that fails throws std::runtime_error with the command and its output, and files written up
 * to that point stay in dir.
 */
#include "support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace {

// Merged channels put stdout and stderr into the exception text. A 60 s timeout, a crash or a
// non-zero exit all throw.
void RunOpenssl(const QString &dir, const QStringList &args) {
  QProcess process;
  process.setWorkingDirectory(dir);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("openssl"), args);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    throw std::runtime_error("openssl " + args.join(' ').toStdString() +
                             " failed: " + process.readAll().toStdString());
}

void WriteText(const QString &path, const QByteArray &text) {
  QFile file(path);
  // A short write counts as a failure, the same as a failed open.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

void MakeServerCert(const QString &dir, const QString &name, const QByteArray &altNames) {
  // The extensions, including subjectAltName, reach the certificate only through -extfile in the
  // x509 step below.
  WriteText(dir + "/" + name + ".ext", "basicConstraints=CA:FALSE\n"
                                       "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                       "extendedKeyUsage=serverAuth\n"
                                       "subjectAltName=" +
                                           altNames + "\n");
  RunOpenssl(dir, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                   name + ".csr", "-subj",
                   "/CN=" + QString::fromLatin1(altNames.split(',').first().mid(4))});
  // -CAcreateserial creates the CA's serial file on first use, and later signings continue from
  // it.
  RunOpenssl(dir, {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                   "-CAcreateserial", "-days", "3650", "-sha256", "-out", name + ".pem", "-extfile",
                   name + ".ext"});
}

} // namespace

TBadCertificates MakeBadCertificates(const QString &dir) {
  RunOpenssl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self.key", "-out",
                   "self.pem", "-days", "3650", "-sha256", "-subj", "/CN=localhost", "-addext",
                   "subjectAltName=DNS:localhost,IP:127.0.0.1"});
  // "openssl ca" is the command that takes a start date in the past.
  WriteText(dir + "/ca.cnf", "[ca]\ndefault_ca = test\n"
                             "[test]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
                             "default_md = sha256\npolicy = any\nunique_subject = no\n"
                             "[any]\ncommonName = supplied\n");
  // An empty database and a starting serial, both named in ca.cnf. The ca command expects these
  // files to exist.
  WriteText(dir + "/index.txt", "");
  WriteText(dir + "/serial", "1000\n");
  WriteText(dir + "/expired.ext", "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                                  "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
  RunOpenssl(dir, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "expired.key", "-out",
                   "expired.csr", "-subj", "/CN=localhost"});
  // The start and end dates both lie in 2020, so the certificate, signed by the test CA, has
  // expired.
  RunOpenssl(dir, {"ca", "-batch", "-notext", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile",
                   "ca.key", "-in", "expired.csr", "-out", "expired.pem", "-startdate",
                   "20200101000000Z", "-enddate", "20201231000000Z", "-extfile", "expired.ext"});
  const QDir d(dir);
  return {d.filePath("self.pem"), d.filePath("self.key"), d.filePath("expired.pem"),
          d.filePath("expired.key")};
}

TTestCertificates MakeTestCa(const QString &dir) {
  RunOpenssl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                   "ca.pem", "-days", "3650", "-sha256", "-subj", "/CN=Vandrel Test CA", "-addext",
                   "basicConstraints=critical,CA:TRUE", "-addext",
                   "keyUsage=critical,keyCertSign,cRLSign"});
  // Covers the name and both loopback addresses, so a client can connect by name, over IPv4 or
  // over IPv6.
  MakeServerCert(dir, "localhost", "DNS:localhost,IP:127.0.0.1,IP:::1");
  // Has only other.invalid as a name, so it matches none of localhost's names.
  MakeServerCert(dir, "other", "DNS:other.invalid");
  const QDir d(dir);
  return {d.filePath("ca.pem"), d.filePath("localhost.pem"), d.filePath("localhost.key"),
          d.filePath("other.pem"), d.filePath("other.key")};
}

std::pair<QString, QString> MakeServerCertificate(const QString &dir, const QString &name,
                                                  const QStringList &dnsNames) {
  QStringList altNames;
  for (const QString &dnsName : dnsNames)
    altNames << QStringLiteral("DNS:") + dnsName;
  // For example, {"a.test", "b.test"} gives "DNS:a.test,DNS:b.test", with CN "a.test".
  MakeServerCert(dir, name, altNames.join(u',').toLatin1());
  const QDir d(dir);
  return {d.filePath(name + ".pem"), d.filePath(name + ".key")};
}
