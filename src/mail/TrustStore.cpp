#include "mail/TrustStore.h"

#include "core/Error.h"
#include "mail/MailStream.h"

#include <cstdlib>
#include <memory>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace {

[[noreturn]] void Fail(const QString &text) {
  throw TMailError(text);
}

QString &ExtraCaFile() {
  static QString path;
  return path;
}

} // namespace

namespace {

struct TX509StoreFree {
  void operator()(X509_STORE *store) const { X509_STORE_free(store); }
};

// Loading the whole bundle of system roots costs more than a whole check, so
// they are looked up by hash as needed; one store serves every context.
std::unique_ptr<X509_STORE, TX509StoreFree> &TrustStoreSlot() {
  static std::unique_ptr<X509_STORE, TX509StoreFree> store;
  return store;
}

} // namespace

X509_STORE *SharedTrustStore() {
  auto &store = TrustStoreSlot();
  if (store)
    return store.get();
  std::unique_ptr<X509_STORE, TX509StoreFree> loaded(X509_STORE_new());
  X509_LOOKUP *byHash =
      loaded ? X509_STORE_add_lookup(loaded.get(), X509_LOOKUP_hash_dir()) : nullptr;
  const char *folder = std::getenv(X509_get_default_cert_dir_env());
  if (!byHash ||
      X509_LOOKUP_add_dir(byHash, folder && *folder ? folder : X509_get_default_cert_dir(),
                          X509_FILETYPE_PEM) != 1)
    Fail(QStringLiteral("Cannot load the system's trusted certificates: ") + OpenSslErrorText());
  const QString extra = ExtraCaFile();
  if (!extra.isEmpty() && X509_STORE_load_file(loaded.get(), extra.toLocal8Bit().constData()) != 1)
    Fail(QStringLiteral("Cannot load the CA file %1: %2").arg(extra, OpenSslErrorText()));
  store = std::move(loaded);
  return store.get();
}

void SetExtraTrustedCaFile(const QString &path) {
  ExtraCaFile() = path;
  TrustStoreSlot().reset(); // loaded again, with the new file, on next use
}
