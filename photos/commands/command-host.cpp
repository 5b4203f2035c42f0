#include "photos/commands/command-host.h"

#include <glibmm/error.h>

#include "common/log.h"

namespace {

std::shared_ptr<CommandHost>& installed() {
  static std::shared_ptr<CommandHost> host = std::make_shared<CommandHost>();
  return host;
}

}  // namespace

CommandHost& CommandHost::get() { return *installed(); }

void CommandHost::install(std::shared_ptr<CommandHost> host) {
  installed() = host ? std::move(host) : std::make_shared<CommandHost>();
}

void CommandHost::database_error(const Glib::Error& error) {
  HLOG_CRITICAL("database error in a command: %s", error.what().c_str());
}
