/*
 * Keeps pins, each a certificate's DER bytes with a purpose and a peer, behind one interface with
 * two stores. The memory store searches a vector; the Gcr store sends its three operations through
 * gcr_call, which turns the library's start and finish pairs into one awaitable call. get_default
 * hands out the store in use and builds the Gcr one on first need.
 */
#include "mail/client/accounts/trust-store.h"

#include <gcr/gcr-base.h>

#include <algorithm>

#include "common/awaiters.h"

namespace Mirel {

namespace {

// Returned by reference so that get_default and set_default_for_testing change the same pointer;
// being local, it is constructed at first use.
std::shared_ptr<TrustStore>& default_store() {
  static std::shared_ptr<TrustStore> store;
  return store;
}

struct GcrCertificateHolder {
  void operator()(GcrCertificate* c) const { g_object_unref(c); }
};
using GcrCertificatePtr = std::unique_ptr<GcrCertificate, GcrCertificateHolder>;

// The library copies the bytes, so the local vector may go at return.
GcrCertificatePtr to_gcr(const Glib::RefPtr<Gio::TlsCertificate>& certificate) {
  const auto der = certificate_der(certificate);
  return GcrCertificatePtr(gcr_simple_certificate_new(der.data(), der.size()));
}

// Glib::Error takes ownership of the GError, so nothing is freed here; null means success.
void throw_if(GError* error) {
  if (error) throw Glib::Error(error);
}

}  // namespace

std::vector<unsigned char> certificate_der(const Glib::RefPtr<Gio::TlsCertificate>& certificate) {
  if (!certificate) return {};
  GByteArray* der = nullptr;
  // The property getter hands back a reference of its own, which is dropped once the bytes are
  // copied.
  g_object_get(certificate->gobj(), "certificate", &der, nullptr);
  if (!der) return {};
  std::vector<unsigned char> bytes(der->data, der->data + der->len);
  g_byte_array_unref(der);
  return bytes;
}

// The reference stays good only while this store remains the default or has another owner.
TrustStore& TrustStore::get_default() {
  auto& store = default_store();
  if (!store) store = std::make_shared<GcrTrustStore>();
  return *store;
}

// Setting null makes the next get_default build a Gcr store again.
void TrustStore::set_default_for_testing(std::shared_ptr<TrustStore> store) { default_store() = std::move(store); }

Halcyra::Task<bool> MemoryTrustStore::is_certificate_pinned_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                                  std::string purpose, std::string peer) {
  const Pin pin{certificate_der(certificate), std::move(purpose), std::move(peer)};
  // All three parts must match: a certificate pinned for "host:993" is not pinned for "host:465".
  co_return std::find(pins_.begin(), pins_.end(), pin) != pins_.end();
}

Halcyra::Task<void> MemoryTrustStore::add_pinned_certificate_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                                   std::string purpose, std::string peer) {
  Pin pin{certificate_der(certificate), std::move(purpose), std::move(peer)};
  // A pin already there is not added twice, so size() counts distinct pins.
  if (std::find(pins_.begin(), pins_.end(), pin) == pins_.end()) pins_.push_back(std::move(pin));
  co_return;
}

Halcyra::Task<void> MemoryTrustStore::remove_pinned_certificate_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                                      std::string purpose, std::string peer) {
  const Pin pin{certificate_der(certificate), std::move(purpose), std::move(peer)};
  // With no match, remove returns end() and the erase does nothing.
  pins_.erase(std::remove(pins_.begin(), pins_.end(), pin), pins_.end());
  co_return;
}

namespace {

using GcrStart = void (*)(GcrCertificate*, const gchar*, const gchar*, GCancellable*, GAsyncReadyCallback, gpointer);
using GcrFinish = gboolean (*)(GAsyncResult*, GError**);

// One of the library's pin operations on `certificate` for the purpose and peer.
Halcyra::Task<bool> gcr_call(GcrStart start, GcrFinish finish, Glib::RefPtr<Gio::TlsCertificate> certificate,
                             std::string purpose, std::string peer) {
  // The certificate and both strings live in the coroutine frame, so the pointers given to the
  // library stay valid until the operation has finished.
  auto gcr = to_gcr(certificate);
  Halcyra::GioAwaiter::CStart begin = [&](GAsyncReadyCallback callback, gpointer data) {
    start(gcr.get(), purpose.c_str(), peer.c_str(), nullptr, callback, data);
  };
  auto result = co_await Halcyra::gio_c(std::move(begin));
  GError* error = nullptr;
  const bool answer = finish(result->gobj(), &error);
  // Checked before the answer is used, since finish returns false both for "not pinned" and for a
  // failure; only the error tells them apart.
  throw_if(error);
  co_return answer;
}

}  // namespace

Halcyra::Task<bool> GcrTrustStore::is_certificate_pinned_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                               std::string purpose, std::string peer) {
  co_return co_await gcr_call(gcr_trust_is_certificate_pinned_async, gcr_trust_is_certificate_pinned_finish,
                              std::move(certificate), std::move(purpose), std::move(peer));
}

Halcyra::Task<void> GcrTrustStore::add_pinned_certificate_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                                std::string purpose, std::string peer) {
  // The boolean is dropped because a failure arrives as a thrown error.
  co_await gcr_call(gcr_trust_add_pinned_certificate_async, gcr_trust_add_pinned_certificate_finish,
                    std::move(certificate), std::move(purpose), std::move(peer));
}

Halcyra::Task<void> GcrTrustStore::remove_pinned_certificate_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                                   std::string purpose, std::string peer) {
  co_await gcr_call(gcr_trust_remove_pinned_certificate_async, gcr_trust_remove_pinned_certificate_finish,
                    std::move(certificate), std::move(purpose), std::move(peer));
}

}  // namespace Mirel
