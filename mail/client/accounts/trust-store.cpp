#include "mail/client/accounts/trust-store.h"

// Some of the library's headers declare no C linkage of their own.
extern "C" {
#include <gcr/gcr-base.h>
}

#include <algorithm>
#include <sstream>

#include "common/awaiters.h"
#include "common/log.h"
#include "mail/engine/nonblocking/mutex.h"

namespace Mirel {

namespace {

std::shared_ptr<TrustStore>& default_store() {
  static std::shared_ptr<TrustStore> store;
  return store;
}

struct GcrCertificateHolder {
  void operator()(GcrCertificate* c) const { g_object_unref(c); }
};
using GcrCertificatePtr = std::unique_ptr<GcrCertificate, GcrCertificateHolder>;

GcrCertificatePtr to_gcr(const Glib::RefPtr<Gio::TlsCertificate>& certificate) {
  const auto der = certificate_der(certificate);
  return GcrCertificatePtr(gcr_simple_certificate_new(der.data(), der.size()));
}

void throw_if(GError* error) {
  if (error) throw Glib::Error(error);
}

}  // namespace

std::vector<unsigned char> certificate_der(const Glib::RefPtr<Gio::TlsCertificate>& certificate) {
  if (!certificate) return {};
  GByteArray* der = nullptr;
  g_object_get(certificate->gobj(), "certificate", &der, nullptr);
  if (!der) return {};
  std::vector<unsigned char> bytes(der->data, der->data + der->len);
  g_byte_array_unref(der);
  return bytes;
}

TrustStore& TrustStore::get_default() {
  auto& store = default_store();
  if (!store) store = std::make_shared<GcrTrustStore>();
  return *store;
}

void TrustStore::set_default_for_testing(std::shared_ptr<TrustStore> store) { default_store() = std::move(store); }

Halcyra::Task<bool> MemoryTrustStore::is_certificate_pinned_async(
    Glib::RefPtr<Gio::TlsCertificate> certificate, const char* purpose, std::string peer) {
  const Pin pin{certificate_der(certificate), purpose, std::move(peer)};
  co_return std::find(pins_.begin(), pins_.end(), pin) != pins_.end();
}

Halcyra::Task<void> MemoryTrustStore::add_pinned_certificate_async(
    Glib::RefPtr<Gio::TlsCertificate> certificate, const char* purpose, std::string peer) {
  Pin pin{certificate_der(certificate), purpose, std::move(peer)};
  if (std::find(pins_.begin(), pins_.end(), pin) == pins_.end()) pins_.push_back(std::move(pin));
  co_return;
}

Halcyra::Task<void> MemoryTrustStore::remove_pinned_certificate_async(
    Glib::RefPtr<Gio::TlsCertificate> certificate, const char* purpose, std::string peer) {
  const Pin pin{certificate_der(certificate), purpose, std::move(peer)};
  pins_.erase(std::remove(pins_.begin(), pins_.end(), pin), pins_.end());
  co_return;
}

namespace {

using GcrStart = void (*)(GcrCertificate*, const gchar*, const gchar*, GCancellable*, GAsyncReadyCallback, gpointer);
using GcrFinish = gboolean (*)(GAsyncResult*, GError**);

// The value of `key` in a p11-kit module configuration; empty when it has none.
std::string module_option(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + ":", 0) == 0) return std::string(g_strstrip(line.data() + key.size() + 1));
  return {};
}

// Where pins are kept is a PKCS#11 module that p11-kit may enable for a few named programs only (the
// desktop keyring's is one): when none of the modules p11-kit gave this program can store trust, the
// first configured module that names a trust store is loaded by hand. Runs on a worker: the modules
// talk to their daemons.
void prepare_trust_store(GTask* task, gpointer, gpointer, GCancellable*) {
  GError* error = nullptr;
  if (!gcr_pkcs11_initialize(nullptr, &error)) {
    g_task_return_error(task, error);
    return;
  }
  if (GckSlot* slot = gcr_pkcs11_get_trust_store_slot()) {
    g_object_unref(slot);
    g_task_return_boolean(task, TRUE);
    return;
  }
  GDir* dir = g_dir_open(HALCYRA_P11_MODULE_CONFIGS, 0, nullptr);
  std::vector<std::string> names;
  for (const char* name = dir ? g_dir_read_name(dir) : nullptr; name; name = g_dir_read_name(dir))
    if (g_str_has_suffix(name, ".module")) names.emplace_back(name);
  if (dir) g_dir_close(dir);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    gchar* contents = nullptr;
    const std::string config = std::string(HALCYRA_P11_MODULE_CONFIGS) + "/" + name;
    if (!g_file_get_contents(config.c_str(), &contents, nullptr, nullptr)) continue;
    const std::string text = contents;
    g_free(contents);
    const std::string store = module_option(text, "x-trust-store");
    std::string module = module_option(text, "module");
    if (store.empty() || module.empty()) continue;
    if (!g_path_is_absolute(module.c_str())) module = std::string(HALCYRA_P11_MODULE_PATH) + "/" + module;
    if (!gcr_pkcs11_add_module_from_file(module.c_str(), nullptr, &error)) {
      HLOG_MESSAGE("Unable to load the trust store module %s: %s", module.c_str(), error->message);
      g_clear_error(&error);
      continue;
    }
    gcr_pkcs11_set_trust_store_uri(store.c_str());
    std::vector<const gchar*> lookups;
    for (const gchar** uri = gcr_pkcs11_get_trust_lookup_uris(); uri && *uri; ++uri) lookups.push_back(*uri);
    // Copied: setting the list frees the one read.
    std::vector<std::string> kept(lookups.begin(), lookups.end());
    const std::string lookup = module_option(text, "x-trust-lookup");
    if (!lookup.empty()) kept.push_back(lookup);
    lookups.clear();
    for (const auto& uri : kept) lookups.push_back(uri.c_str());
    lookups.push_back(nullptr);
    gcr_pkcs11_set_trust_lookup_uris(lookups.data());
    HLOG_DEBUG("Server certificates are pinned through %s", module.c_str());
    break;
  }
  g_task_return_boolean(task, TRUE);
}

void start_prepare_trust_store(GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(nullptr, nullptr, callback, data);
  g_task_run_in_thread(task, prepare_trust_store);
  g_object_unref(task);
}

// One of the library's pin operations on `certificate` for the purpose and peer.
Halcyra::Task<bool> gcr_call(GcrStart start, GcrFinish finish, Glib::RefPtr<Gio::TlsCertificate> certificate,
                             const char* purpose, std::string peer) {
  auto gcr = to_gcr(certificate);
  Halcyra::GioAwaiter::CStart begin = [&](GAsyncReadyCallback callback, gpointer data) {
    start(gcr.get(), purpose, peer.c_str(), nullptr, callback, data);
  };
  auto result = co_await Halcyra::gio_c(std::move(begin));
  GError* error = nullptr;
  const bool answer = finish(result->gobj(), &error);
  throw_if(error);
  co_return answer;
}

}  // namespace

GcrTrustStore::GcrTrustStore() : prepare_lock_(Nonblocking::Mutex::create()) {}
GcrTrustStore::~GcrTrustStore() = default;

Halcyra::Task<void> GcrTrustStore::prepare_async() {
  auto lock = prepare_lock_;
  int token = co_await lock->claim_async();
  if (!prepared_) {
    Halcyra::GioAwaiter::CStart begin = start_prepare_trust_store;
    auto result = co_await Halcyra::gio_c(std::move(begin));
    GError* error = nullptr;
    if (!g_task_propagate_boolean(G_TASK(result->gobj()), &error)) {
      // The pin operations then raise the library's error themselves.
      HLOG_MESSAGE("Unable to prepare the certificate trust store: %s", error->message);
      g_error_free(error);
    }
    prepared_ = true;
  }
  lock->release(token);
}

Halcyra::Task<bool> GcrTrustStore::is_certificate_pinned_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                               const char* purpose, std::string peer) {
  co_await prepare_async();
  co_return co_await gcr_call(gcr_trust_is_certificate_pinned_async, gcr_trust_is_certificate_pinned_finish,
                              std::move(certificate), purpose, std::move(peer));
}

Halcyra::Task<void> GcrTrustStore::add_pinned_certificate_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                                const char* purpose, std::string peer) {
  co_await prepare_async();
  co_await gcr_call(gcr_trust_add_pinned_certificate_async, gcr_trust_add_pinned_certificate_finish,
                    std::move(certificate), purpose, std::move(peer));
}

Halcyra::Task<void> GcrTrustStore::remove_pinned_certificate_async(
    Glib::RefPtr<Gio::TlsCertificate> certificate, const char* purpose, std::string peer) {
  co_await prepare_async();
  co_await gcr_call(gcr_trust_remove_pinned_certificate_async, gcr_trust_remove_pinned_certificate_finish,
                    std::move(certificate), purpose, std::move(peer));
}

}  // namespace Mirel
