#pragma once
// One change the user can undo. A command is built for one user action, handed to a CommandManager,
// and from then on lives in the manager's stacks, moving between undo and redo.
#include <memory>
#include <string>

class CommandManager;

// What the undo and redo labels show of a command.
class CommandDescription {
 public:
  virtual ~CommandDescription() = default;
  // The short name that follows "Undo" or "Redo".
  virtual std::string get_name() const = 0;
  virtual std::string get_explanation() const = 0;
};

class Command : public CommandDescription {
 public:
  Command(std::string name, std::string explanation);
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Runs right before every execute, undo and redo.
  virtual void prepare() {}
  virtual void execute() = 0;
  virtual void undo() = 0;
  // Runs execute again.
  virtual void redo() { execute(); }
  // Asked of the command on top of the undo stack when `command` arrives; true when this one has
  // absorbed it (and done its work).
  virtual bool compress(Command& command);

  std::string get_name() const override { return name_; }
  std::string get_explanation() const override { return explanation_; }

  // The manager that executed the command, or null.
  std::shared_ptr<CommandManager> get_command_manager() const { return manager_.lock(); }
  // Set once by the manager that executes the command: a command runs through a manager only once.
  void internal_set_command_manager(const std::shared_ptr<CommandManager>& manager);

 private:
  std::string name_;
  std::string explanation_;
  std::weak_ptr<CommandManager> manager_;
  bool has_manager_ = false;
};
