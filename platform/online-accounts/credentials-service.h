#pragma once
// The desktop's sign-on service, which keeps the secrets of the online accounts apart from their
// settings. The process's one instance talks to the real service (SignOnCredentials); tests put one
// of their own in its place.
#include <giomm/cancellable.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/task.h"
#include "platform/online-accounts/dictionary.h"

namespace Halcyra::OnlineAccounts {

// Who may use a stored identity: a system context (an executable's path, "*" for any) and an
// application context within it ("*" for any).
struct SecurityContext {
  std::string system;
  std::string application;
};

class CredentialsService {
 public:
  virtual ~CredentialsService() = default;

  // Runs an authentication session of `method` and `mechanism` on the stored identity
  // `credentials_id` and returns the service's reply (for the password method, "UserName" and
  // "Secret"). Raises the service's errors.
  virtual Task<Dictionary> authenticate_async(unsigned credentials_id, std::string method,
                                              std::string mechanism, Dictionary parameters,
                                              Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  // Stores a new identity with that user name and secret, usable with the methods named (each with
  // the mechanisms allowed) by the programs in `access_control_list` (empty: the service's default, the
  // storing program alone); returns its id.
  virtual Task<unsigned> store_identity_async(std::string caption, std::string user, std::string secret,
                                              std::map<std::string, std::vector<std::string>> methods,
                                              std::vector<SecurityContext> access_control_list,
                                              Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;

  // The sign-on service, made on first use, unless set_default() put another in its place.
  static std::shared_ptr<CredentialsService> get_default();
  // Null goes back to the sign-on service.
  static void set_default(std::shared_ptr<CredentialsService> service);
};

}  // namespace Halcyra::OnlineAccounts
