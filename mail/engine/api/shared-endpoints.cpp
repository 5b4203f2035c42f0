/*
 * Keeps the first endpoint seen for each key of label, host, port and TLS flags.
 */
#include "mail/engine/api/shared-endpoints.h"

#include "common/printf.h"

namespace Mirel {

std::string SharedEndpoints::key_of(const std::string& service_label, const Endpoint& endpoint) {
  const auto& address = endpoint.get_remote_address();
  // Other flags are masked out, so endpoints that differ only in those still share.
  auto tls = endpoint.get_flags() & (EndpointFlags::SSL | EndpointFlags::STARTTLS);
  return Halcyra::format("%s/%s:%u", service_label.c_str(), address->get_hostname().c_str(),
                         unsigned(address->get_port())) +
         Halcyra::format("/tls=%u", unsigned(tls));
}

std::shared_ptr<Endpoint> SharedEndpoints::get_shared_endpoint(const std::string& service_label,
                                                               std::shared_ptr<Endpoint> made) {
  // try_emplace leaves an existing entry alone: a second `made` with the same key is not kept, and
  // the caller gets the first.
  auto [it, inserted] = endpoints_.try_emplace(key_of(service_label, *made), made);
  return it->second;
}

}  // namespace Mirel
