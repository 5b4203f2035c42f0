#include "mail/client/tests/secret-service.h"

// Some of the library's headers declare no C linkage of their own.
extern "C" {
#include <gcr/gcr-base.h>
}
#include <gio/gio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace MailClientTest {

namespace {

// The value of `key` in the keyring's p11-kit module configuration.
std::string module_option(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + ":", 0) == 0) return std::string(g_strstrip(line.data() + key.size() + 1));
  return {};
}

}  // namespace

void SecretService::use_trust_store_in_this_process() {
  // p11-kit reads no user configuration for root, and the system's enables the keyring's module for a
  // few named programs only: the module is handed to the certificate library directly.
  const std::string config = "/usr/share/p11-kit/modules/gnome-keyring.module";
  std::string text;
  try {
    text = Glib::file_get_contents(config);
  } catch (const Glib::Error& e) {
    ADD_FAILURE() << config << ": " << e.what();
    return;
  }
  std::string module = module_option(text, "module");
  if (!Glib::path_is_absolute(module)) module = Glib::build_filename(P11_MODULE_PATH, module);
  GError* error = nullptr;
  if (!gcr_pkcs11_add_module_from_file(module.c_str(), nullptr, &error)) {
    ADD_FAILURE() << module << ": " << error->message;
    g_error_free(error);
    return;
  }
  gcr_pkcs11_set_trust_store_uri(module_option(text, "x-trust-store").c_str());
  const std::string lookup = module_option(text, "x-trust-lookup");
  const gchar* lookups[] = {lookup.c_str(), nullptr};
  gcr_pkcs11_set_trust_lookup_uris(lookups);
}

SecretService::SecretService(bool pkcs11) {
  try {
    keyring_ = std::make_unique<Keyring>(pkcs11);
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
  }
}

SecretService::~SecretService() = default;

void SecretService::store(const std::string& user, const std::string& password) { Keyring::store(user, password); }

std::string SecretService::lookup(const std::string& user) { return Keyring::lookup(user); }

}  // namespace MailClientTest
