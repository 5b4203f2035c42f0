#pragma once
// Which of an account's two servers is meant, and sets of them.
#include <string>

namespace Mirel {

enum class Service { IMAP = 0, SMTP = 1 };
// "imap", "smtp".
std::string to_string(Service service);
// "IMAP" or "SMTP", translated; also names the server in the keys under which endpoints are shared.
std::string user_label(Service service);

enum class ServiceFlag : unsigned { NONE = 0, IMAP = 1, SMTP = 2 };
constexpr ServiceFlag operator|(ServiceFlag a, ServiceFlag b) {
  return ServiceFlag(unsigned(a) | unsigned(b));
}
constexpr ServiceFlag operator&(ServiceFlag a, ServiceFlag b) {
  return ServiceFlag(unsigned(a) & unsigned(b));
}
constexpr bool has_imap(ServiceFlag flags) { return (unsigned(flags) & unsigned(ServiceFlag::IMAP)) != 0; }
constexpr bool has_smtp(ServiceFlag flags) { return (unsigned(flags) & unsigned(ServiceFlag::SMTP)) != 0; }

}  // namespace Mirel
