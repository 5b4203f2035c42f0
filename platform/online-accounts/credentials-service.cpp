#include "platform/online-accounts/credentials-service.h"

#include <giomm/error.h>
#include <giomm/init.h>
#include <glib-object.h>

#include "platform/online-accounts/sign-on-credentials.h"

namespace Halcyra::OnlineAccounts {

namespace {
// The online-accounts library and each plug-in it loads carry their own copy of this layer, with
// hidden symbols; the slot lives on a type the whole process shares, so one choice reaches them all.
std::shared_ptr<CredentialsService>& default_slot() {
  static const GQuark key = g_quark_from_static_string("halcyra-online-accounts-credentials-service");
  auto* slot = static_cast<std::shared_ptr<CredentialsService>*>(g_type_get_qdata(G_TYPE_OBJECT, key));
  if (!slot) {
    slot = new std::shared_ptr<CredentialsService>();  // lives as long as the process
    g_type_set_qdata(G_TYPE_OBJECT, key, slot);
  }
  return *slot;
}
}  // namespace

std::shared_ptr<CredentialsService> CredentialsService::get_default() {
  // A host written in C never initialised the bindings that the sign-on calls wrap their results in.
  Gio::init();
  auto& slot = default_slot();
  if (!slot) slot = std::make_shared<SignOnCredentials>();
  return slot;
}

void CredentialsService::set_default(std::shared_ptr<CredentialsService> service) {
  default_slot() = std::move(service);
}

Task<unsigned> CredentialsService::store_identity_info_async(IdentityInfo info,
                                                             Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_return co_await store_identity_async(std::move(info.caption), std::move(info.user),
                                          std::move(info.secret), std::move(info.methods),
                                          std::move(info.access_control_list), std::move(cancellable));
}

Task<IdentityInfo> CredentialsService::query_identity_async(unsigned, Glib::RefPtr<Gio::Cancellable>) {
  throw Gio::Error(Gio::Error::NOT_SUPPORTED, "This credentials service cannot describe its identities");
  co_return IdentityInfo{};
}

void CredentialsService::remove_identity(unsigned) {}

}  // namespace Halcyra::OnlineAccounts
