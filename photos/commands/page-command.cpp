/*
 * Ties a command to the page that was current at its construction and gives it a way to empty the
 * undo history. prepare goes back to that page before the base class prepares, and the
 * single-source variant resets the history through the manager when its source is destroyed.
 */
#include "photos/commands/page-command.h"

#include "common/log.h"
#include "photos/commands/command-manager.h"
#include "photos/core/data-source.h"

PageCommand::PageCommand(std::string name, std::string explanation)
    : Command(std::move(name), std::move(explanation)), page_(CommandHost::get().remember_current_page()) {}

void PageCommand::prepare() {
  if (auto_return_) return_to_page();
  Command::prepare();
}

void PageCommand::return_to_page() {
  if (page_) page_->return_to_page();
}

void PageCommand::reset_command_manager() {
  if (auto manager = get_command_manager())
    manager->reset();
  else
    HLOG_WARNING("command_manager_reset: assertion 'self != NULL' failed");
}

SingleDataSourceCommand::SingleDataSourceCommand(std::shared_ptr<DataSource> source, std::string name,
                                                 std::string explanation)
    : PageCommand(std::move(name), std::move(explanation)), source_(std::move(source)) {
  // source_ keeps the object in memory, so it is this signal, not a dangling pointer, that tells
  // the command its source is gone.
  destroyed_ = source_->signal_destroyed().connect([this] { reset_command_manager(); });
}
