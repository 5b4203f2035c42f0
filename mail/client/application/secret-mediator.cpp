/*
 * Keeps account passwords in the desktop's secret service through libsecret and asks the user for
 * them with dialogs. Free coroutines wrap the library's search, store and clear calls and turn a
 * GError into a thrown Glib::Error; the class builds the item keys and decides the order in which
 * they are tried. A read goes through the current key first, then older forms, moving what it
 * finds there to the current key. Look-ups started ahead share a map with the later get, store and
 * clear calls, which take entries out of it, so each entry answers at most one get.
 */
#include "mail/client/application/secret-mediator.h"

#include <gtk/gtk.h>
#include <libsecret/secret.h>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/client/application/application.h"
#include "mail/client/application/controller.h"
#include "mail/client/components/main-window.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/client/dialogs/password-dialog.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/nonblocking/semaphore.h"

using Mirel::AccountInformation;
using Mirel::Service;
using Mirel::ServiceFlag;

namespace {

// Store, search and clear have to agree on the schema and on its "user" attribute, which here
// carries the whole item key and not a bare login name.
const SecretSchema* schema() { return SECRET_SCHEMA_COMPAT_NETWORK; }

// Takes over the GError, which the wrapper frees. What is thrown is a plain Glib::Error whatever
// the domain, so callers catch that type and not a subclass such as Gio::Error.
[[noreturn]] void throw_error(GError* error) {
  Glib::Error e(error);
  throw e;
}

std::string email_of(const AccountInformation& account) { return account.get_email().value_or(""); }

std::string login_of(Service service, const AccountInformation& account) {
  const auto& credentials =
      service == Service::IMAP ? account.get_imap_credentials() : account.get_smtp_credentials();
  return credentials ? credentials->get_user().value_or("") : "";
}

std::string password_of(Service service, const AccountInformation& account) {
  const auto& credentials =
      service == Service::IMAP ? account.get_imap_credentials() : account.get_smtp_credentials();
  return credentials ? credentials->get_pass().value_or("") : "";
}

// Through a search for the first item, unlocked and with its secret: the library's password look-up
// keeps the D-Bus reply of each look-up that finds an item for the life of the process.
Halcyra::Task<std::optional<std::string>> lookup(std::string key, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The lambda captures by reference. That holds across the suspension because key and cancellable
  // are by-value parameters, kept in the coroutine's own frame; as references they could dangle.
  Halcyra::GioAwaiter::CStart start = [&](GAsyncReadyCallback cb, gpointer data) {
    GHashTable* attributes = secret_attributes_build(schema(), "user", key.c_str(), nullptr);
    // Without the flag for all matches the search yields one item at most. Unlocking may make the
    // service prompt the user, and loading the secrets here lets the value be read below without
    // another call.
    secret_service_search(nullptr, schema(), attributes,
                          static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                          cancellable ? cancellable->gobj() : nullptr, cb, data);
    g_hash_table_unref(attributes);
  };
  auto res = co_await Halcyra::gio_c(std::move(start));
  GError* error = nullptr;
  GList* items = secret_service_search_finish(nullptr, res->gobj(), &error);
  if (error) throw_error(error);
  std::optional<std::string> password;
  if (items) {
    // An item can come back with no secret, for instance when it stayed locked, and a secret can
    // be something other than text. Both end as "no password", not as an error.
    if (SecretValue* value = secret_item_get_secret(SECRET_ITEM(items->data))) {
      if (const gchar* text = secret_value_get_text(value)) password = text;
      secret_value_unref(value);
    }
  }
  // The finish call hands over the list and a reference on each item, so both are released. An
  // empty result is a null list, which this accepts.
  g_list_free_full(items, g_object_unref);
  co_return password;
}

// False when the service returned without storing.
Halcyra::Task<bool> store(std::string key, std::string password, Glib::RefPtr<Gio::Cancellable> cancellable) {
  Halcyra::GioAwaiter::CStart start = [&](GAsyncReadyCallback cb, gpointer data) {
    // The key serves twice: as the label a keyring program shows and as the attribute that
    // look-ups match. Storing again under the same key updates the existing item instead of adding
    // a second.
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, key.c_str(), password.c_str(),
                          cancellable ? cancellable->gobj() : nullptr, cb, data, "user", key.c_str(), nullptr);
  };
  auto res = co_await Halcyra::gio_c(std::move(start));
  GError* error = nullptr;
  const gboolean stored = secret_password_store_finish(res->gobj(), &error);
  if (error) throw_error(error);
  co_return stored != FALSE;
}

Halcyra::Task<void> clear(std::string key, Glib::RefPtr<Gio::Cancellable> cancellable) {
  Halcyra::GioAwaiter::CStart start = [&](GAsyncReadyCallback cb, gpointer data) {
    secret_password_clear(schema(), cancellable ? cancellable->gobj() : nullptr, cb, data, "user", key.c_str(),
                          nullptr);
  };
  auto res = co_await Halcyra::gio_c(std::move(start));
  GError* error = nullptr;
  // The returned flag only tells whether something was removed. It is ignored, so clearing a key
  // that has no item succeeds.
  secret_password_clear_finish(res->gobj(), &error);
  if (error) throw_error(error);
}

}  // namespace

// State shared by a running look-up and the get that takes it. password and failed are to be read
// only after done was notified; failed separates a look-up that threw from one that ended without
// finding anything. The get may begin its wait after the notification.
struct SecretMediator::Prefetch {
  std::shared_ptr<Mirel::Nonblocking::Semaphore> done = Mirel::Nonblocking::Semaphore::create();
  std::optional<std::string> password;
  bool failed = false;
};

SecretMediator::SecretMediator()
    : dialog_mutex_(Mirel::Nonblocking::Mutex::create()), prefetch_cancellable_(Gio::Cancellable::create()) {}

// Nobody waits for either request, and the ping's reply is dropped. A null bus skips only the
// ping; the library still makes its own connection.
void SecretMediator::connect_in_background(GDBusConnection* bus) {
  // A message to the service's name has the bus start it at once. The library's own connection below
  // goes a step at a time on the main loop, which is busy until the window is built: alone, it would
  // only ask for the start then.
  if (bus)
    g_dbus_connection_call(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer",
                           "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  // The library keeps the service it made for the lookups that follow; a failure here is theirs to report.
  secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr,
                     [](GObject*, GAsyncResult* result, gpointer) {
                       GError* error = nullptr;
                       SecretService* service = secret_service_get_finish(result, &error);
                       if (service) g_object_unref(service);
                       if (error) {
                         HLOG_DEBUG("Secret service not reached ahead: %s", error->message);
                         g_error_free(error);
                       }
                     },
                     nullptr);
}
// Cancelling is enough: run_prefetch is static and holds its own references, so it can wind down
// after the mediator is gone.
SecretMediator::~SecretMediator() { prefetch_cancellable_->cancel(); }

std::string SecretMediator::current_key(Service service, const std::string& email) {
  return per_service_key(service, email);
}

// The text is what existing items are stored under, so changing a prefix would leave them unfound.
// IMAP with user "ann" gives "org.halcyra.mail imap_username:ann".
std::string SecretMediator::per_service_key(Service service, const std::string& user) {
  return std::string(service == Service::IMAP ? "org.halcyra.mail imap_username:"
                                              : "org.halcyra.mail smtp_username:") +
         user;
}

std::string SecretMediator::oldest_key(const std::string& user) { return "org.halcyra.mail username:" + user; }

// Both keys are references, so the caller must keep them alive until the task ends, as
// find_password does with its locals. They must not name the same stored item: the store followed
// by the clear would then remove it. If the store returns false, the old item stays and the
// password is still returned, so the next look-up tries the move again.
Halcyra::Task<std::optional<std::string>> SecretMediator::migrate_async(const std::string& old_key,
                                                                        const std::string& key,
                                                                        Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto password = co_await lookup(old_key, cancellable);
  if (!password) co_return std::nullopt;
  // The old item goes only once the new one surely holds the password.
  if (co_await store(key, *password, cancellable)) co_await clear(old_key, cancellable);
  co_return password;
}

Halcyra::Task<std::optional<std::string>> SecretMediator::find_password(Service service,
                                                                        std::shared_ptr<AccountInformation> account,
                                                                        Glib::RefPtr<Gio::Cancellable> cancellable) {
  const std::string key = current_key(service, email_of(*account));
  // This look-up must come first. When login and address are equal, the older key is the same
  // string as the current one, and it reaches migrate_async only after it was found to have no
  // item.
  if (auto password = co_await lookup(key, cancellable)) co_return password;
  const std::string login = login_of(service, *account);
  const std::string older = per_service_key(service, login);
  if (auto password = co_await migrate_async(older, key, cancellable)) co_return password;
  const std::string oldest = oldest_key(login);
  if (auto password = co_await migrate_async(oldest, key, cancellable)) co_return password;
  co_return std::nullopt;
}

void SecretMediator::prefetch_password(Service service, std::shared_ptr<AccountInformation> account) {
  auto& slot = prefetched_[current_key(service, email_of(*account))];
  // A filled slot is a look-up still running or finished but not yet taken, so repeated calls
  // start nothing new. Once a get has removed the entry, another call can start a fresh one.
  if (slot) return;
  slot = std::make_shared<Prefetch>();
  Halcyra::spawn(run_prefetch(slot, service, std::move(account), prefetch_cancellable_), "password look-up ahead");
}

Halcyra::Task<void> SecretMediator::run_prefetch(std::shared_ptr<Prefetch> prefetch, Service service,
                                                 std::shared_ptr<AccountInformation> account,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable) {
  try {
    prefetch->password = co_await find_password(service, account, cancellable);
  } catch (const Glib::Error& e) {
    // Cancellation is the expected end when the mediator goes, so it is not logged.
    if (!cancellable->is_cancelled())
      HLOG_DEBUG("Password look-up ahead for %s failed: %s", email_of(*account).c_str(), e.what().c_str());
    prefetch->failed = true;
  }
  // Comes last, after success and failure alike: the waiting get reads password and failed as soon
  // as it wakes, and without the notification it would keep waiting.
  prefetch->done->blind_notify();
}

Halcyra::Task<std::optional<std::string>> SecretMediator::get_password_async(
    Service service, std::shared_ptr<AccountInformation> account, Glib::RefPtr<Gio::Cancellable> cancellable) {
  std::shared_ptr<Prefetch> ahead;
  if (auto entry = prefetched_.find(current_key(service, email_of(*account))); entry != prefetched_.end()) {
    // The entry leaves the map before the first suspension, since other calls may change the map
    // meanwhile. A second get for the same key then makes its own look-up.
    ahead = std::move(entry->second);
    prefetched_.erase(entry);
  }
  std::optional<std::string> password;
  bool found = false;
  if (ahead) {
    // The caller's cancellable ends only this wait; the look-up itself runs under the mediator's
    // own.
    co_await ahead->done->wait_async(cancellable);
    // True also when the look-up ended without a password: that is a full answer, and the service
    // is not searched again. Only a failed look-up leads to the second search below.
    found = !ahead->failed;
    password = std::move(ahead->password);
  }
  if (!found) password = co_await find_password(service, account, cancellable);
  if (!password) HLOG_DEBUG("Unable to fetch password in libsecret keyring for %s", email_of(*account).c_str());
  co_return password;
}

Halcyra::Task<void> SecretMediator::set_password_async(Service service, std::shared_ptr<AccountInformation> account,
                                                       Glib::RefPtr<Gio::Cancellable> cancellable) {
  const std::string key = current_key(service, email_of(*account));
  // Dropped before the store, so that a get coming later does not receive the password looked up
  // before this change.
  prefetched_.erase(key);
  // A password the caller believes kept but that is not would be asked for again at every start.
  std::string password = password_of(service, *account);
  // A false return becomes an exception too, so a caller that gets past the await knows the
  // password was stored.
  if (!co_await store(key, std::move(password), cancellable))
    throw Glib::Error(G_IO_ERROR, G_IO_ERROR_FAILED,
                      Halcyra::format("Unable to store password for \"%s\" in libsecret keyring", key.c_str()));
}

Halcyra::Task<void> SecretMediator::clear_password_async(Service service,
                                                         std::shared_ptr<AccountInformation> account,
                                                         Glib::RefPtr<Gio::Cancellable> cancellable) {
  // All three key forms have to go. If an older item were left, the next find_password would come
  // upon it and store it again under the current key, bringing back the cleared password.
  const std::string login = login_of(service, *account);
  std::string current = current_key(service, email_of(*account));
  prefetched_.erase(current);
  co_await clear(std::move(current), cancellable);
  std::string older = per_service_key(service, login);
  co_await clear(std::move(older), cancellable);
  std::string oldest = oldest_key(login);
  co_await clear(std::move(oldest), cancellable);
}

// password and remember are written only after the user confirms, and must live until the task
// ends, since the dialog runs in between.
Halcyra::Task<bool> SecretMediator::prompt_one_async(Service service, std::shared_ptr<AccountInformation> account,
                                                     std::string& password, bool& remember) {
  const bool smtp = service == Service::SMTP;
  int token = co_await dialog_mutex_->claim_async();
  MainWindow* window = nullptr;
  if (auto* app = Mirel::Application::get_instance(); app && app->get_controller())
    window = app->get_controller()->get_main_window();
  // A hidden window is shown first, so that the dialog has a visible parent. Without a controller
  // the window stays null and the dialog is built with no parent.
  if (window && !window->get_visible()) {
    window->show_all();
    window->present(0);
  }
  auto dialog = std::make_unique<PasswordDialog>(window, smtp, account, smtp ? ServiceFlag::SMTP : ServiceFlag::IMAP);
  dialog_mutex_->release(token);
  const int response = co_await Dialogs::run(*dialog);
  // Any response other than OK, closing the dialog included, counts as a refusal.
  if (response != GTK_RESPONSE_OK) co_return false;
  password = dialog->get_password();
  remember = dialog->get_remember_password();
  co_return true;
}

Halcyra::Task<Mirel::CredentialsMediator::PromptResult> SecretMediator::prompt_passwords_async(
    ServiceFlag services, std::shared_ptr<AccountInformation> account) {
  PromptResult result;
  // The dialog asks for one password at a time: both services are asked in turn.
  for (Service service : {Service::IMAP, Service::SMTP}) {
    if (!(service == Service::IMAP ? Mirel::has_imap(services) : Mirel::has_smtp(services))) continue;
    std::string password;
    bool remember = false;
    // Returns a fresh result, not the partly filled one: if IMAP was confirmed and SMTP then
    // cancelled, the IMAP password already typed is discarded.
    if (!co_await prompt_one_async(service, account, password, remember)) co_return PromptResult{};
    (service == Service::IMAP ? result.imap_password : result.smtp_password) = password;
    (service == Service::IMAP ? result.imap_remember : result.smtp_remember) = remember;
  }
  // Reached only when no prompt was refused, which includes the case where services names neither
  // of the two and nothing was asked.
  result.accepted = true;
  co_return result;
}
