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

#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace MailClientTest {

namespace {
constexpr const char* kSchema = "org.gnome.keyring.NetworkPassword";
}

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
  // The unlock password comes on standard input; the daemon makes the login collection with it.
  Halcyra::Test::ChildProcess::Options options;
  options.output_path = Halcyra::Test::temp_dir() + "/keyring.log";
  daemon_ = std::make_unique<Halcyra::Test::ChildProcess>(
      std::vector<std::string>{"sh", "-c",
                               std::string("printf unlock | exec gnome-keyring-daemon --foreground --unlock "
                                           "--components=") +
                                   (pkcs11 ? "secrets,pkcs11" : "secrets")},
      options);
  bool owned = false;
  const guint watch = g_bus_watch_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.secrets", G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer owned) { *static_cast<bool*>(owned) = true; },
      nullptr, &owned, nullptr);
  const bool up = Halcyra::Test::run_until([&] { return owned; });
  g_bus_unwatch_name(watch);
  if (!up) ADD_FAILURE() << "the keyring daemon did not take its bus name";
}

SecretService::~SecretService() { daemon_->stop(); }

void SecretService::store(const std::string& user, const std::string& password) {
  Halcyra::Test::run_checked({"secret-tool", "store", "--label=" + user, "xdg:schema", kSchema, "user", user},
                             password);
}

std::string SecretService::lookup(const std::string& user) {
  auto r = Halcyra::Test::run_command({"secret-tool", "lookup", "xdg:schema", kSchema, "user", user});
  return r.exit_status == 0 ? r.out : std::string();
}

}  // namespace MailClientTest
