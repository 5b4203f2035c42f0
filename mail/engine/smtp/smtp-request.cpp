#include "mail/engine/smtp/smtp-request.h"

#include <glib.h>

#include "common/printf.h"
#include "mail/engine/smtp/smtp-error.h"

namespace Mirel::Smtp {

namespace {
std::string literal(const Glib::RefPtr<Gio::InetAddress>& address) {
  return Halcyra::format("[%s]", address->to_string().c_str());
}
}  // namespace

Request::Request(Command cmd, std::vector<std::string> args) : cmd_(cmd), args_(std::move(args)) {
  for (const auto& arg : args_) {
    if (arg.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) continue;
    // Shown escaped so the error text cannot carry the line breaks on.
    gchar* shown = g_strescape(std::string(arg.c_str()).c_str(), nullptr);
    std::string text =
        Halcyra::format("Line break or NUL in %s argument: %s", Smtp::serialize(cmd).c_str(), shown);
    g_free(shown);
    raise(Error::MALFORMED, text);
  }
}

std::string Request::serialize() const {
  std::string line = Smtp::serialize(cmd_);
  for (const auto& arg : args_) {
    line += ' ';
    line += arg;
  }
  return line;
}

HeloRequest HeloRequest::for_local_address(const Glib::RefPtr<Gio::InetAddress>& address) {
  return HeloRequest(literal(address));
}

EhloRequest EhloRequest::for_local_address(const Glib::RefPtr<Gio::InetAddress>& address) {
  return EhloRequest(literal(address));
}

}  // namespace Mirel::Smtp
