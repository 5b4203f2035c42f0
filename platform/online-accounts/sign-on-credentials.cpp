#include "platform/online-accounts/sign-on-credentials.h"

#include <libsignon-glib/signon-glib.h>

#include <giomm/error.h>

#include "common/awaiters.h"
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
  if (!session) throw Glib::Error(error);
  Glib::VariantBase data = dictionary_to_variant(parameters);
  auto result = co_await gio_c([&](GAsyncReadyCallback cb, gpointer user_data) {
    signon_auth_session_process(session.get(), const_cast<GVariant*>(data.gobj()), mechanism.c_str(),
                                cancellable ? cancellable->gobj() : nullptr, cb, user_data);
  });
  GVariant* reply = signon_auth_session_process_finish(session.get(), result->gobj(), &error);
  if (!reply) throw Glib::Error(error);
  co_return dictionary_from_variant(Glib::VariantBase(g_variant_ref_sink(reply), false));
}

Task<unsigned> SignOnCredentials::store_identity_async(
    std::string caption, std::string user, std::string secret,
    std::map<std::string, std::vector<std::string>> methods, std::vector<SecurityContext> access_control_list,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  GObjectPtr<SignonIdentity> identity(signon_identity_new());
  using Info = std::unique_ptr<SignonIdentityInfo, decltype(&signon_identity_info_free)>;
  Info info(signon_identity_info_new(), &signon_identity_info_free);
  signon_identity_info_set_caption(info.get(), caption.c_str());
  signon_identity_info_set_username(info.get(), user.c_str());
  signon_identity_info_set_secret(info.get(), secret.c_str(), TRUE);
  for (const auto& [name, mechanisms] : methods) {
    std::vector<const char*> list;
    for (const auto& m : mechanisms) list.push_back(m.c_str());
    list.push_back(nullptr);
    signon_identity_info_set_method(info.get(), name.c_str(), list.data());
  }
  for (const auto& context : access_control_list)
    signon_identity_info_add_access_control(info.get(), context.system.c_str(), context.application.c_str());
  auto result = co_await gio_c([&](GAsyncReadyCallback cb, gpointer user_data) {
    signon_identity_store_info(identity.get(), info.get(), cancellable ? cancellable->gobj() : nullptr, cb,
                               user_data);
  });
  GError* error = nullptr;
  if (!signon_identity_store_info_finish(identity.get(), result->gobj(), &error)) throw Glib::Error(error);
  co_return signon_identity_get_id(identity.get());
}

}  // namespace Halcyra::OnlineAccounts
