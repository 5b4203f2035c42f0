/*
 * Bridges the desktop's sign-on service to coroutines: it authenticates with a stored identity,
 * and stores, reads back or removes identities. The calls that wait for the service share one
 * path: GLib objects are built in the coroutine frame, a start lambda goes to gio_c, and the
 * awaited result is passed to the matching finish function. A GError from the library leaves as a
 * thrown Glib::Error. store_identity_async only packs its arguments for store_identity_info_async,
 * while remove_identity does not wait and reports failure to the log alone.
 */
#include "platform/online-accounts/sign-on-credentials.h"

#include <libsignon-glib/signon-glib.h>

#include <giomm/error.h>

#include "common/awaiters.h"
#include "common/log.h"
#include "platform/online-accounts/detail/gobject-ptr.h"

namespace Halcyra::OnlineAccounts {

using detail::GObjectPtr;

Task<Dictionary> SignOnCredentials::authenticate_async(unsigned credentials_id, std::string method,
                                                       std::string mechanism, Dictionary parameters,
                                                       Glib::RefPtr<Gio::Cancellable> cancellable) {
  GObjectPtr<SignonIdentity> identity(signon_identity_new_from_db(credentials_id));
  if (!identity) throw Gio::Error(Gio::Error::FAILED, "The sign-on service is not available");
  GError* error = nullptr;
  GObjectPtr<SignonAuthSession> session(
      signon_identity_create_session(identity.get(), method.c_str(), &error));
  // Glib::Error takes ownership of the GError, so the throwing paths in these methods do not free
  // it themselves.
  if (!session) throw Glib::Error(error);
  Glib::VariantBase data = dictionary_to_variant(parameters);
  // The lambda captures by reference. That works because the locals and the by-value parameters
  // live in the coroutine frame, which stays alive while the co_await below is suspended.
  GioAwaiter::CStart start = [&](GAsyncReadyCallback cb, gpointer user_data) {
    signon_auth_session_process(session.get(), const_cast<GVariant*>(data.gobj()), mechanism.c_str(),
                                cancellable ? cancellable->gobj() : nullptr, cb, user_data);
  };
  auto result = co_await gio_c(std::move(start));
  GVariant* reply = signon_auth_session_process_finish(session.get(), result->gobj(), &error);
  if (!reply) throw Glib::Error(error);
  co_return dictionary_from_variant(Glib::VariantBase(g_variant_ref_sink(reply), false));
}

Task<unsigned> SignOnCredentials::store_identity_async(
    std::string caption, std::string user, std::string secret,
    std::map<std::string, std::vector<std::string>> methods, std::vector<SecurityContext> access_control_list,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Only these five fields are filled in; store_secret, type and realms keep the defaults of
  // IdentityInfo.
  IdentityInfo info;
  info.caption = std::move(caption);
  info.user = std::move(user);
  info.secret = std::move(secret);
  info.methods = std::move(methods);
  info.access_control_list = std::move(access_control_list);
  co_return co_await store_identity_info_async(std::move(info), std::move(cancellable));
}

namespace {
using InfoPtr = std::unique_ptr<SignonIdentityInfo, decltype(&signon_identity_info_free)>;

// Builds the null-terminated array that the C setters expect. The pointers borrow from the strings
// in list, so the result must not outlive it or be used after it changes. {"password"} gives one
// pointer followed by nullptr, and an empty list gives just nullptr, so data() still points at a
// valid, empty array.
std::vector<const char*> c_list(const std::vector<std::string>& list) {
  std::vector<const char*> out;
  for (const auto& item : list) out.push_back(item.c_str());
  out.push_back(nullptr);
  return out;
}
}  // namespace

Task<unsigned> SignOnCredentials::store_identity_info_async(IdentityInfo description,
                                                            Glib::RefPtr<Gio::Cancellable> cancellable) {
  GObjectPtr<SignonIdentity> identity(signon_identity_new());
  InfoPtr info(signon_identity_info_new(), &signon_identity_info_free);
  signon_identity_info_set_caption(info.get(), description.caption.c_str());
  // An empty user name is left unset on the identity instead of being stored as an empty string.
  if (!description.user.empty()) signon_identity_info_set_username(info.get(), description.user.c_str());
  signon_identity_info_set_secret(info.get(), description.secret.c_str(), description.store_secret);
  // A type of zero is not passed on, which leaves the new identity's own default in place.
  if (description.type)
    signon_identity_info_set_identity_type(info.get(), SignonIdentityType(description.type));
  // The temporary vector from c_list lives until the end of the full expression, so its data()
  // stays valid for the whole call but must not be kept in a pointer beyond it.
  for (const auto& [name, mechanisms] : description.methods)
    signon_identity_info_set_method(info.get(), name.c_str(), c_list(mechanisms).data());
  for (const auto& context : description.access_control_list)
    signon_identity_info_add_access_control(info.get(), context.system.c_str(), context.application.c_str());
  if (!description.realms.empty())
    signon_identity_info_set_realms(info.get(), c_list(description.realms).data());
  GioAwaiter::CStart start = [&](GAsyncReadyCallback cb, gpointer user_data) {
    signon_identity_store_info(identity.get(), info.get(), cancellable ? cancellable->gobj() : nullptr, cb,
                               user_data);
  };
  auto result = co_await gio_c(std::move(start));
  GError* error = nullptr;
  if (!signon_identity_store_info_finish(identity.get(), result->gobj(), &error)) throw Glib::Error(error);
  // The id is read only after the store has finished, because a new identity gets its id from the
  // service.
  co_return signon_identity_get_id(identity.get());
}

// Copies the service's description into an IdentityInfo, so nothing in the result points into the
// library's object, which is freed on return. The secret is not filled in: only the flag telling
// whether it is stored comes back.
Task<IdentityInfo> SignOnCredentials::query_identity_async(unsigned credentials_id,
                                                           Glib::RefPtr<Gio::Cancellable> cancellable) {
  GObjectPtr<SignonIdentity> identity(signon_identity_new_from_db(credentials_id));
  if (!identity) throw Gio::Error(Gio::Error::FAILED, "The sign-on service is not available");
  GioAwaiter::CStart start = [&](GAsyncReadyCallback cb, gpointer user_data) {
    signon_identity_query_info(identity.get(), cancellable ? cancellable->gobj() : nullptr, cb, user_data);
  };
  auto result = co_await gio_c(std::move(start));
  GError* error = nullptr;
  InfoPtr info(signon_identity_query_info_finish(identity.get(), result->gobj(), &error),
               &signon_identity_info_free);
  if (!info) throw Glib::Error(error);
  IdentityInfo out;
  // The getters may give null, and building a std::string from null is undefined, so absent text
  // leaves the field at its default.
  if (const char* caption = signon_identity_info_get_caption(info.get())) out.caption = caption;
  if (const char* user = signon_identity_info_get_username(info.get())) out.user = user;
  out.store_secret = signon_identity_info_get_storing_secret(info.get());
  out.type = signon_identity_info_get_identity_type(info.get());
  if (auto* methods = const_cast<GHashTable*>(signon_identity_info_get_methods(info.get()))) {
    GHashTableIter iter;
    gpointer key, value;
    g_hash_table_iter_init(&iter, methods);
    while (g_hash_table_iter_next(&iter, &key, &value)) {
      // Indexing creates the map entry before the mechanisms are read, so a method with a null or
      // empty list still appears in the result, with no mechanisms.
      auto& mechanisms = out.methods[static_cast<const char*>(key)];
      for (auto** m = static_cast<char**>(value); m && *m; ++m) mechanisms.push_back(*m);
    }
  }
  for (GList* l = signon_identity_info_get_access_control_list(info.get()); l; l = l->next) {
    auto* context = static_cast<SignonSecurityContext*>(l->data);
    const char* system = signon_security_context_get_system_context(context);
    const char* application = signon_security_context_get_application_context(context);
    out.access_control_list.push_back({system ? system : "", application ? application : ""});
  }
  for (auto* const* r = signon_identity_info_get_realms(info.get()); r && *r; ++r) out.realms.push_back(*r);
  co_return out;
}

// Returns before the service has answered, and does nothing when no identity object can be made.
// Callers cannot learn from it whether the removal succeeded.
void SignOnCredentials::remove_identity(unsigned credentials_id) {
  SignonIdentity* identity = signon_identity_new_from_db(credentials_id);
  if (!identity) return;
  // The callback owns the identity until the service answers.
  signon_identity_remove(
      identity, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        // Nothing is thrown here, since an exception must not pass through the C main loop that
        // runs this callback; the error is therefore logged and freed by hand.
        GError* error = nullptr;
        if (!signon_identity_remove_finish(SIGNON_IDENTITY(source), result, &error)) {
          HLOG_WARNING("Unable to remove sign-on identity: %s", error->message);
          g_error_free(error);
        }
        g_object_unref(source);
      },
      nullptr);
}

}  // namespace Halcyra::OnlineAccounts
