#include "mail/transport/TrustStore.h"

#include "core/Error.h"
#include "mail/transport/MailStream.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace {

[[noreturn]] void Fail(const QString &text) {
  throw TMailError(text);
}

} // namespace

namespace {

struct TX509StoreFree {
  void operator()(X509_STORE *store) const { X509_STORE_free(store); }
};

} // namespace

// Loading the whole bundle of system roots costs more than a whole check, so
// they are looked up by hash as needed; one store per extra file serves every
// connection. The mutex guards the cache only.
X509_STORE *SharedTrustStore(const QString &extraCaFile) {
  static std::mutex mutex;
  static std::map<QString, std::unique_ptr<X509_STORE, TX509StoreFree>> stores;
  std::lock_guard lock(mutex);
  auto &store = stores[extraCaFile];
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
  const QString &extra = extraCaFile;
  if (!extra.isEmpty() && X509_STORE_load_file(loaded.get(), extra.toLocal8Bit().constData()) != 1)
    Fail(QStringLiteral("Cannot load the CA file %1: %2").arg(extra, OpenSslErrorText()));
  store = std::move(loaded);
  return store.get();
}
