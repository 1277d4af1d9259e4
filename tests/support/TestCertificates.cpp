#include "support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace {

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
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

void MakeServerCert(const QString &dir, const QString &name, const QByteArray &altNames) {
  WriteText(dir + "/" + name + ".ext", "basicConstraints=CA:FALSE\n"
                                       "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                       "extendedKeyUsage=serverAuth\n"
                                       "subjectAltName=" +
                                           altNames + "\n");
  RunOpenssl(dir, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                   name + ".csr", "-subj",
                   "/CN=" + QString::fromLatin1(altNames.split(',').first().mid(4))});
  RunOpenssl(dir, {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                   "-CAcreateserial", "-days", "3650", "-sha256", "-out", name + ".pem", "-extfile",
                   name + ".ext"});
}

} // namespace

TTestCertificates MakeTestCa(const QString &dir) {
  RunOpenssl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                   "ca.pem", "-days", "3650", "-sha256", "-subj", "/CN=Vandrel Test CA", "-addext",
                   "basicConstraints=critical,CA:TRUE", "-addext",
                   "keyUsage=critical,keyCertSign,cRLSign"});
  MakeServerCert(dir, "localhost", "DNS:localhost,IP:127.0.0.1,IP:::1");
  MakeServerCert(dir, "other", "DNS:other.invalid");
  const QDir d(dir);
  return {d.filePath("ca.pem"), d.filePath("localhost.pem"), d.filePath("localhost.key"),
          d.filePath("other.pem"), d.filePath("other.key")};
}
