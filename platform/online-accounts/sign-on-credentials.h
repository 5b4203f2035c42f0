/*
 * Declares the CredentialsService implementation whose operations are coroutines, giving their
 * result once the service has replied and throwing a Glib::Error on failure.
 */
#pragma once
// Credentials from the desktop's sign-on service on the session bus (libsignon-glib).
#include "platform/online-accounts/credentials-service.h"

namespace Halcyra::OnlineAccounts {

class SignOnCredentials : public CredentialsService {
 public:
  // Arguments are taken by value so that the coroutine frame owns them while it is suspended;
  // references could dangle by then.
  Task<Dictionary> authenticate_async(unsigned credentials_id, std::string method, std::string mechanism,
                                      Dictionary parameters,
                                      Glib::RefPtr<Gio::Cancellable> cancellable) override;
  Task<unsigned> store_identity_async(std::string caption, std::string user, std::string secret,
                                      std::map<std::string, std::vector<std::string>> methods,
                                      std::vector<SecurityContext> access_control_list,
                                      Glib::RefPtr<Gio::Cancellable> cancellable) override;
};

}  // namespace Halcyra::OnlineAccounts
