#pragma once
// The bases of the commands made on a page: each remembers the page current when it was made and
// goes back there before it runs again, and a command on one source drops the whole undo history when
// that source is destroyed, so that nothing runs on something that is gone.
#include <memory>

#include "common/connections.h"
#include "photos/commands/command-host.h"
#include "photos/commands/command.h"

class DataSource;

class PageCommand : public Command {
 public:
  // Goes back to the page of origin first, unless auto return was turned off.
  void prepare() override;
  void set_auto_return_to_page(bool auto_return) { auto_return_ = auto_return; }
  void return_to_page();

 protected:
  PageCommand(std::string name, std::string explanation);
  // Empties both stacks of the manager that ran this command; nothing before it ran.
  void reset_command_manager();

 private:
  std::shared_ptr<PageMemento> page_;
  bool auto_return_ = true;
};

class SingleDataSourceCommand : public PageCommand {
 public:
  const std::shared_ptr<DataSource>& get_source() const { return source_; }

 protected:
  SingleDataSourceCommand(std::shared_ptr<DataSource> source, std::string name, std::string explanation);

  std::shared_ptr<DataSource> source_;

 private:
  Halcyra::ScopedConnection destroyed_;
};
