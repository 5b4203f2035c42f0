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

// A stored identity as the service describes it (the secret never comes back).
struct IdentityInfo {
  std::string caption;
  std::string user;
  std::string secret;
  bool store_secret = true;
  // The service's identity types: 1 application, 2 web, 4 network.
  int type = 0;
  std::map<std::string, std::vector<std::string>> methods;
  std::vector<SecurityContext> access_control_list;
  std::vector<std::string> realms;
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

  // Stores a new identity described in full; returns its id. The base drops what
  // store_identity_async() cannot carry (type, realms, the store flag).
  virtual Task<unsigned> store_identity_info_async(IdentityInfo info,
                                                   Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The stored description of identity `credentials_id`; raises the service's error for an unknown
  // one. The base raises Gio::Error NOT_SUPPORTED.
  virtual Task<IdentityInfo> query_identity_async(unsigned credentials_id,
                                                  Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Asks the service to remove identity `credentials_id`, without waiting for it; a failure is only
  // logged. The base does nothing.
  virtual void remove_identity(unsigned credentials_id);

  // The sign-on service, made on first use, unless set_default() put another in its place.
  static std::shared_ptr<CredentialsService> get_default();
  // Null goes back to the sign-on service. The choice is process-wide, shared by every module that
  // carries a copy of this layer (the online-accounts library and the plug-ins it loads).
  static void set_default(std::shared_ptr<CredentialsService> service);
};

}  // namespace Halcyra::OnlineAccounts
