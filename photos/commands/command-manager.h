#pragma once
// The undo and redo stacks of the program's commands. Each stack keeps at most depth - 1 commands:
// a push that reaches the depth drops the oldest. "altered" follows every change the manager makes,
// with whether undo and redo are possible then, so that the window can relabel its actions.
#include <sigc++/signal.h>

#include <memory>
#include <vector>

#include "photos/commands/command.h"

class CommandManager : public std::enable_shared_from_this<CommandManager> {
 public:
  // A depth below 1 is a programming error that ends the program.
  static std::shared_ptr<CommandManager> create(int depth);
  CommandManager(const CommandManager&) = delete;
  CommandManager& operator=(const CommandManager&) = delete;

  int get_depth() const { return depth_; }

  // Empties both stacks and emits "altered"(false, false), also when they were empty.
  void reset();
  bool can_undo() const { return !undo_stack_.empty(); }
  bool can_redo() const { return !redo_stack_.empty(); }
  // The top command of the stack, or null.
  std::shared_ptr<const CommandDescription> get_undo_description() const;
  std::shared_ptr<const CommandDescription> get_redo_description() const;

  // Runs the command and keeps it for undo; the redo stack is emptied. When the top command
  // compresses the new one, the new one neither runs nor is kept.
  void execute(const std::shared_ptr<Command>& command);
  // False, with nothing emitted, when there is nothing to undo (redo).
  bool undo();
  bool redo();
  // Takes the command off the top of the undo stack, from inside its first execute: one that did
  // nothing (a refused rename) leaves no entry. Anything else is left alone.
  void withdraw(const Command& command);

  sigc::signal<void(bool, bool)>& signal_altered() { return altered_; }

 private:
  explicit CommandManager(int depth) : depth_(depth) {}

  using Stack = std::vector<std::shared_ptr<Command>>;
  static std::shared_ptr<Command> pop(Stack& stack);
  void push(Stack& stack, std::shared_ptr<Command> command);
  bool move_top(Stack& from, Stack& to, void (Command::*run)());
  void notify_altered() { altered_.emit(can_undo(), can_redo()); }

  const int depth_;
  Stack undo_stack_;
  Stack redo_stack_;
  sigc::signal<void(bool, bool)> altered_;
};
