#pragma once

#include <QByteArray>
#include <QString>

// Stored form of login names and passwords: Base64 of AES-128-CBC (zero IV,
// PKCS#7) of the UTF-16LE text, keyed by the first 16 bytes of SHA-256 of the
// UTF-16LE pass phrase. An empty text stays empty.
// An empty pass phrase raises TAssertionError; a damaged or foreign cipher text
// raises TCryptoError.
QString EncryptString(const QString &plainText, const QString &passPhrase);
QString DecryptString(const QString &cipherText, const QString &passPhrase);

// Standard alphabet, "=" fill, no line breaks.
QString EncodeBase64(const QByteArray &bytes);
// Lenient: whole groups of four only, a trailing partial group dropped, one byte
// less per trailing "=" (up to two), characters outside the alphabet not
// rejected.
QByteArray DecodeBase64(const QString &text);
