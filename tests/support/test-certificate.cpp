/*
 * Makes a self-signed server certificate with the openssl command and offers it to both sides of a
 * TLS test. create() writes the certificate and key as PEM files, whose paths a server can be
 * given; certificate() and database() load the same certificate file into GIO objects for the
 * client side. As the certificate is its own issuer, a database holding just that file is enough
 * to trust the server.
 */
#include "tests/support/test-certificate.h"

#include <gio/gio.h>
#include <giomm/init.h>
#include <giomm/tlscertificate.h>
#include <giomm/tlsdatabase.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/wrap.h>

#include <stdexcept>

#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace Halcyra::Test {

std::shared_ptr<const TestCertificate> TestCertificate::create(const std::string& dir,
                                                               const Options& options) {
  // An existing folder is accepted. The mode given here is reduced by the umask (077 would leave
  // 0700), so the chmod below sets it again.
  if (g_mkdir_with_parents(dir.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + dir);
  // Server processes run as another user: they must reach and read these files.
  g_chmod(dir.c_str(), 0755);
  std::shared_ptr<TestCertificate> cert(new TestCertificate);
  cert->cert_path_ = dir + "/cert.pem";
  cert->key_path_ = dir + "/key.pem";
  std::string san;
  for (const auto& name : options.dns_names) san += (san.empty() ? "" : ",") + ("DNS:" + name);
  for (const auto& ip : options.ip_addresses) san += (san.empty() ? "" : ",") + ("IP:" + ip);
  // "-nodes" leaves the key unencrypted, so neither openssl nor a server reading it asks for a
  // passphrase.
  std::vector<std::string> argv = {"openssl",
                                   "req",
                                   "-x509",
                                   "-newkey",
                                   "ec",
                                   "-pkeyopt",
                                   "ec_paramgen_curve:prime256v1",
                                   "-nodes",
                                   "-keyout",
                                   cert->key_path_,
                                   "-out",
                                   cert->cert_path_,
                                   "-days",
                                   std::to_string(options.days),
                                   "-subj",
                                   "/CN=" + options.common_name,
                                   "-addext",
                                   "basicConstraints=critical,CA:FALSE",
                                   "-addext",
                                   "keyUsage=critical,digitalSignature",
                                   "-addext",
                                   "extendedKeyUsage=serverAuth"};
  if (!san.empty()) {
    argv.push_back("-addext");
    argv.push_back("subjectAltName=" + san);
  }
  // Throws when openssl fails, so the steps below run only after it has reported success.
  run_checked(argv);
  g_chmod(cert->cert_path_.c_str(), 0644);
  g_chmod(cert->key_path_.c_str(), 0644);  // a throw-away key in a throw-away folder
  cert->pem_ = Glib::file_get_contents(cert->cert_path_);
  return cert;
}

std::shared_ptr<const TestCertificate> TestCertificate::shared() {
  // Created on the first call and then shared by the whole process. If create() throws, the static
  // stays uninitialised and the next call tries again.
  static const std::shared_ptr<const TestCertificate> cert = create(process_temp_dir() + "/test-certificate");
  return cert;
}

Glib::RefPtr<Gio::TlsCertificate> TestCertificate::certificate() const {
  // giomm must be initialised before its wrapper types are used; repeated calls do no harm.
  Gio::init();
  return Gio::TlsCertificate::create(cert_path_);
}

Glib::RefPtr<Gio::TlsDatabase> TestCertificate::database() const {
  Gio::init();
  GError* error = nullptr;
  GTlsDatabase* db = g_tls_file_database_new(cert_path_.c_str(), &error);
  if (!db) {
    // The text is copied before g_clear_error() frees the error that owns it.
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("cannot load " + cert_path_ + ": " + message);
  }
  // The wrapper takes over the reference from g_tls_file_database_new(), so no unref is needed
  // here.
  return Glib::wrap(db);
}

}  // namespace Halcyra::Test
