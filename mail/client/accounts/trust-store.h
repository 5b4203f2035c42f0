#pragma once
// Where the user's "always trust this server" decisions are kept: server certificates pinned for a
// purpose and a peer ("host:port"). The program's store is the desktop's certificate trust store;
// tests put one in memory in its place.
#include <giomm/tlscertificate.h>

#include <memory>
#include <string>
#include <vector>

#include "common/task.h"

namespace Mirel {

namespace Nonblocking {
class Mutex;
}

class TrustStore {
 public:
  // TLS server authentication.
  static constexpr const char* kPurposeServerAuth = "1.3.6.1.5.5.7.3.1";

  virtual ~TrustStore() = default;
  // Each raises the store's error.
  virtual Halcyra::Task<bool> is_certificate_pinned_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                          const char* purpose, std::string peer) = 0;
  virtual Halcyra::Task<void> add_pinned_certificate_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                           const char* purpose, std::string peer) = 0;
  // Removing a pin that is not there succeeds.
  virtual Halcyra::Task<void> remove_pinned_certificate_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                              const char* purpose, std::string peer) = 0;

  // The desktop's store, unless a test gave another.
  static TrustStore& get_default();
  static void set_default_for_testing(std::shared_ptr<TrustStore> store);
};

// Pins held in memory for the life of the object.
class MemoryTrustStore : public TrustStore {
 public:
  Halcyra::Task<bool> is_certificate_pinned_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                  const char* purpose, std::string peer) override;
  Halcyra::Task<void> add_pinned_certificate_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                   const char* purpose, std::string peer) override;
  Halcyra::Task<void> remove_pinned_certificate_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                      const char* purpose, std::string peer) override;
  size_t size() const { return pins_.size(); }

 private:
  struct Pin {
    std::vector<unsigned char> der;
    std::string purpose, peer;
    bool operator==(const Pin&) const = default;
  };
  std::vector<Pin> pins_;
};

// The desktop's certificate trust store, through its PKCS#11 trust modules.
class GcrTrustStore : public TrustStore {
 public:
  GcrTrustStore();
  ~GcrTrustStore() override;

  Halcyra::Task<bool> is_certificate_pinned_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                  const char* purpose, std::string peer) override;
  Halcyra::Task<void> add_pinned_certificate_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                   const char* purpose, std::string peer) override;
  Halcyra::Task<void> remove_pinned_certificate_async(Glib::RefPtr<Gio::TlsCertificate> certificate,
                                                      const char* purpose, std::string peer) override;

 private:
  // Once, before the first pin operation: finds the module that keeps pins.
  Halcyra::Task<void> prepare_async();
  std::shared_ptr<Nonblocking::Mutex> prepare_lock_;
  bool prepared_ = false;
};

// The certificate's DER bytes; empty without one.
std::vector<unsigned char> certificate_der(const Glib::RefPtr<Gio::TlsCertificate>& certificate);

}  // namespace Mirel
