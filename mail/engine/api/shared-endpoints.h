#pragma once
// One endpoint object per server, shared by every account that uses it, so that they share its
// socket client and the user's trust decision. Two accounts share only when they would connect the
// same way: same service, host, port and TLS flags. Sharing by host and port alone would let the
// first account's flags win, and an account set up for TLS could then connect in clear.
#include <memory>
#include <string>
#include <unordered_map>

#include "mail/engine/api/endpoint.h"

namespace Mirel {

class SharedEndpoints {
 public:
  // The endpoint already kept for `made`'s server and TLS flags under `service_label`, or else `made`,
  // which is kept from now on.
  std::shared_ptr<Endpoint> get_shared_endpoint(const std::string& service_label,
                                                std::shared_ptr<Endpoint> made);

  // "label/host:port" followed by the TLS flags, the key under which an endpoint is shared.
  static std::string key_of(const std::string& service_label, const Endpoint& endpoint);

 private:
  std::unordered_map<std::string, std::shared_ptr<Endpoint>> endpoints_;
};

}  // namespace Mirel
