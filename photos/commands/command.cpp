#include "photos/commands/command.h"

#include "common/log.h"

Command::Command(std::string name, std::string explanation)
    : name_(std::move(name)), explanation_(std::move(explanation)) {}

bool Command::compress(Command&) { return false; }

void Command::internal_set_command_manager(const std::shared_ptr<CommandManager>& manager) {
  if (!manager) HLOG_FATAL("assertion failed: manager != null");
  if (has_manager_) HLOG_FATAL("assertion failed: this.manager == null");
  manager_ = manager;
  has_manager_ = true;
}
