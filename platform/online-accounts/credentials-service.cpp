#include "platform/online-accounts/credentials-service.h"

#include "platform/online-accounts/sign-on-credentials.h"

namespace Halcyra::OnlineAccounts {

namespace {
std::shared_ptr<CredentialsService>& default_slot() {
  static std::shared_ptr<CredentialsService> service;
  return service;
}
}  // namespace

std::shared_ptr<CredentialsService> CredentialsService::get_default() {
  auto& slot = default_slot();
  if (!slot) slot = std::make_shared<SignOnCredentials>();
  return slot;
}

void CredentialsService::set_default(std::shared_ptr<CredentialsService> service) {
  default_slot() = std::move(service);
}

}  // namespace Halcyra::OnlineAccounts
