#pragma once
// A TLS server certificate made at run time with openssl for the loopback test servers, and what a
// client needs to trust it.
#include <glibmm/refptr.h>

#include <memory>
#include <string>
#include <vector>

namespace Gio {
class TlsCertificate;
class TlsDatabase;
}  // namespace Gio

namespace Halcyra::Test {

// A self-signed certificate (P-256 key, not a CA) with its key, written as PEM files that an
// unprivileged server process can read. Trusting it means trusting exactly this certificate.
class TestCertificate {
 public:
  struct Options {
    std::string common_name = "localhost";
    std::vector<std::string> dns_names = {"localhost"};
    std::vector<std::string> ip_addresses = {"127.0.0.1"};
    int days = 2;
  };

  // Makes a new certificate in `dir` (created if missing). Throws std::runtime_error with openssl's
  // output when openssl fails.
  static std::shared_ptr<const TestCertificate> create(const std::string& dir, const Options& options);
  static std::shared_ptr<const TestCertificate> create(const std::string& dir) {
    return create(dir, Options{});
  }

  // The process's one certificate for localhost and 127.0.0.1 under temp_dir(), made on first use. Every
  // fixture uses it unless told otherwise, so a test trusts one certificate for all its servers.
  static std::shared_ptr<const TestCertificate> shared();

  const std::string& cert_path() const { return cert_path_; }  // the certificate, PEM
  const std::string& key_path() const { return key_path_; }    // its private key, PEM
  const std::string& pem() const { return pem_; }              // the text of cert_path()

  // The certificate, for comparing with a peer's (Gio::TlsCertificate::is_same) or in an
  // accept-certificate handler.
  Glib::RefPtr<Gio::TlsCertificate> certificate() const;
  // A database whose only anchor is this certificate, for Gio::TlsConnection::set_database().
  Glib::RefPtr<Gio::TlsDatabase> database() const;

 private:
  TestCertificate() = default;
  std::string cert_path_;
  std::string key_path_;
  std::string pem_;
};

}  // namespace Halcyra::Test
