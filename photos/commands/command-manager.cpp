#include "photos/commands/command-manager.h"

#include "common/log.h"

std::shared_ptr<CommandManager> CommandManager::create(int depth) {
  if (depth <= 0) HLOG_FATAL("assertion failed: depth > 0");
  return std::shared_ptr<CommandManager>(new CommandManager(depth));
}

void CommandManager::reset() {
  // The stacks are emptied before the commands go, so a command's destructor sees a clean manager.
  Stack undo = std::move(undo_stack_), redo = std::move(redo_stack_);
  undo_stack_.clear();
  redo_stack_.clear();
  notify_altered();
}

std::shared_ptr<const CommandDescription> CommandManager::get_undo_description() const {
  return undo_stack_.empty() ? nullptr : undo_stack_.back();
}

std::shared_ptr<const CommandDescription> CommandManager::get_redo_description() const {
  return redo_stack_.empty() ? nullptr : redo_stack_.back();
}

std::shared_ptr<Command> CommandManager::pop(Stack& stack) {
  if (stack.empty()) return nullptr;
  std::shared_ptr<Command> top = std::move(stack.back());
  stack.pop_back();
  return top;
}

void CommandManager::push(Stack& stack, std::shared_ptr<Command> command) {
  stack.push_back(std::move(command));
  while (stack.size() >= static_cast<size_t>(depth_)) stack.erase(stack.begin());
}

void CommandManager::execute(const std::shared_ptr<Command>& command) {
  if (!command) return;
  command->internal_set_command_manager(shared_from_this());
  const bool had_redo = can_redo();
  redo_stack_.clear();
  if (!undo_stack_.empty() && undo_stack_.back()->compress(*command)) {
    // The top command absorbed this one, but the redo stack is gone all the same: a Redo label left
    // standing would offer what can no longer be redone.
    if (had_redo) notify_altered();
    return;
  }
  push(undo_stack_, command);
  command->prepare();
  command->execute();
  notify_altered();
}

void CommandManager::withdraw(const Command& command) {
  if (!undo_stack_.empty() && undo_stack_.back().get() == &command) undo_stack_.pop_back();
}

bool CommandManager::undo() { return move_top(undo_stack_, redo_stack_, &Command::undo); }

bool CommandManager::redo() { return move_top(redo_stack_, undo_stack_, &Command::redo); }

// The entry moves before the command runs, so a command being undone or redone is already on the
// other stack.
bool CommandManager::move_top(Stack& from, Stack& to, void (Command::*run)()) {
  std::shared_ptr<Command> command = pop(from);
  if (!command) return false;
  push(to, command);
  command->prepare();
  ((*command).*run)();
  notify_altered();
  return true;
}
