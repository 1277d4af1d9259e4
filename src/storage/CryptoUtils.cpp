/*
 * Stores secret text: the text becomes UTF-16LE bytes, goes through AES under a key hashed from
 * the pass phrase, and the result is written as Base64; decryption runs the same steps backwards.
 * Both entry points check the pass phrase first. Decryption also checks the byte length before the
 * cipher runs and again after it, so damaged input raises TCryptoError at any of these points. The
 * Base64 decoder is written here by hand so that odd input is read leniently rather than rejected.
 */
#include "storage/CryptoUtils.h"

#include "core/Error.h"

#include <QtEndian>
#include <memory>
#include <openssl/evp.h>

namespace {

// Frees the context when the owning pointer goes, also when a cipher step throws.
struct TCipherCtxFree {
  void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxFree>;

QByteArray ToUtf16Le(const QString &text) {
  // Two bytes per UTF-16 code unit, low byte first; "ab" gives 61 00 62 00, and a surrogate pair
  // stays two units.
  QByteArray bytes(text.size() * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i)
    qToLittleEndian<quint16>(text[i].unicode(), bytes.data() + 2 * i);
  return bytes;
}

QString FromUtf16Le(const QByteArray &bytes) {
  // Halving drops an odd last byte; DecryptString rejects odd lengths before calling this.
  QString text(bytes.size() / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i)
    text[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
  return text;
}

void RequirePassPhrase(const QString &passPhrase) {
  if (passPhrase.isEmpty())
    throw TAssertionError(QStringLiteral("Assertion failure (CryptoUtils: empty pass phrase)"));
}

// AES-128 key: the first half of SHA-256 over the pass phrase's UTF-16LE bytes.
QByteArray DeriveAesKey(const QString &passPhrase) {
  QByteArray data = ToUtf16Le(passPhrase);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.constData(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw TCryptoError(QStringLiteral("Unable to hash the pass phrase"));
  return QByteArray(reinterpret_cast<const char *>(digest), 16);
}

QByteArray RunCipher(const QByteArray &input, const QString &passPhrase, bool encrypt) {
  const QByteArray key = DeriveAesKey(passPhrase);
  const unsigned char iv[16] = {};
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                                reinterpret_cast<const unsigned char *>(key.constData()), iv,
                                encrypt ? 1 : 0) != 1)
    throw TCryptoError(QStringLiteral("Unable to set up the cipher"));
  // Padding adds at most one 16-byte block when encrypting, and decrypting never grows the data,
  // so input size plus 16 is always enough; 10 bytes encrypt to 16.
  QByteArray output(input.size() + 16, Qt::Uninitialized);
  int part = 0;
  int final = 0;
  auto *out = reinterpret_cast<unsigned char *>(output.data());
  bool ok = EVP_CipherUpdate(ctx.get(), out, &part,
                             reinterpret_cast<const unsigned char *>(input.constData()),
                             static_cast<int>(input.size())) == 1 &&
            EVP_CipherFinal_ex(ctx.get(), out + part, &final) == 1;
  if (!ok) {
    if (encrypt)
      throw TCryptoError(QStringLiteral("Unable to encrypt the text"));
    throw TCryptoError(QStringLiteral(
        "The stored text cannot be decrypted: it is damaged or was made with another pass phrase"));
  }
  // Keeps only what the cipher wrote; an 11-character text is 22 bytes, padded to 32, and decrypts
  // back to 22.
  output.truncate(part + final);
  return output;
}

// The 6-bit value of one character of the standard alphabet.
int Base64Value(QChar c) {
  char16_t u = c.unicode();
  if (u >= u'A' && u <= u'Z')
    return u - u'A';
  if (u >= u'a' && u <= u'z')
    return u - u'a' + 26;
  if (u >= u'0' && u <= u'9')
    return u - u'0' + 52;
  if (u == u'+')
    return 62;
  if (u == u'/')
    return 63;
  return 0; // "=" and strangers count as zero bits rather than failing
}

} // namespace

QString EncryptString(const QString &plainText, const QString &passPhrase) {
  RequirePassPhrase(passPhrase);
  if (plainText.isEmpty())
    return {};
  return EncodeBase64(RunCipher(ToUtf16Le(plainText), passPhrase, true));
}

QString DecryptString(const QString &cipherText, const QString &passPhrase) {
  RequirePassPhrase(passPhrase);
  if (cipherText.isEmpty())
    return {};
  QByteArray bytes = DecodeBase64(cipherText);
  // Cipher output always comes in whole 16-byte blocks.
  if (bytes.isEmpty() || bytes.size() % 16 != 0)
    throw TCryptoError(
        QStringLiteral(
            "The stored text cannot be decrypted: its length does not fit the cipher (%1 bytes)")
            .arg(bytes.size()));
  QByteArray plain = RunCipher(bytes, passPhrase, false);
  // UTF-16LE text always has an even byte count, so an odd one cannot be text that EncryptString
  // made.
  if (plain.size() % 2 != 0)
    throw TCryptoError(QStringLiteral(
        "The stored text cannot be decrypted: it is damaged or was made with another pass phrase"));
  return FromUtf16Le(plain);
}

QString EncodeBase64(const QByteArray &bytes) {
  return QString::fromLatin1(bytes.toBase64());
}

QByteArray DecodeBase64(const QString &text) {
  // Only whole groups of four are read; 10 characters read as 8.
  const qsizetype whole = text.size() / 4 * 4;
  QByteArray bytes;
  bytes.reserve(whole / 4 * 3);
  for (qsizetype i = 0; i < whole; i += 4) {
    quint32 group = 0;
    for (int j = 0; j < 4; ++j)
      group = (group << 6) | Base64Value(text[i + j]);
    bytes.append(char(group >> 16)).append(char(group >> 8)).append(char(group));
  }
  int pad = 0;
  // Each "=" decoded as zero bits, so a trailing one marks a filler byte; "QQ==" gives 41 00 00,
  // and dropping two bytes leaves 41.
  while (pad < 2 && whole - pad > 0 && text[whole - 1 - pad] == u'=')
    ++pad;
  bytes.chop(pad);
  return bytes;
}
