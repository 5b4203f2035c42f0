/*
 * Keeps finished file operations on two stacks and moves each from one to the other as it is
 * undone or redone. Both directions go through run(), which takes the latest action off its stack,
 * starts the reverse or repeated operation and gives it a callback that files the action again.
 * Between those two moments busy_ turns away further requests. A newly recorded action empties the
 * redo stack, and each change of state asks the menus to read the labels again.
 */
#include "platform/files-core/core/vindle-undo-manager.h"

#include <ctime>

#include "platform/files-core/core/vindle-file-operations.h"

namespace Vindle {
namespace {

// Beyond this many recorded actions, add_action() drops the oldest.
constexpr size_t kMaxHistory = 32;

// Returns the pointer by reference, so that get() can fill it and reset_for_tests() can clear it.
UndoManager*& manager_slot() {
  static UndoManager* m = nullptr;
  return m;
}

// One source is shown by its quoted name, three as "3 items". The two create actions ignore that
// text. The name is read only when there is exactly one source.
std::string describe(const UndoActionData& a) {
  size_t n = a.sources.size();
  std::string items = n == 1 ? "“" + a.sources[0]->get_basename() + "”" : std::to_string(n) + " items";
  switch (a.type) {
    case UndoActionType::COPY:
      return "Copy of " + items;
    case UndoActionType::MOVE:
      return "Move of " + items;
    case UndoActionType::CREATE_LINK:
      return "Create Link to " + items;
    case UndoActionType::TRASH:
      return "Trash of " + items;
    case UndoActionType::RESTORE_FROM_TRASH:
      return "Restore of " + items;
    case UndoActionType::CREATE_FOLDER:
      return "Create Folder";
    case UndoActionType::CREATE_FILE:
      return "Create File";
    case UndoActionType::RENAME:
      return "Rename of " + items;
  }
  return {};
}

}  // namespace

UndoManager& UndoManager::get() {
  auto& m = manager_slot();
  if (!m) m = new UndoManager();
  return *m;
}

// References obtained from get() before this call dangle; the next get() builds a fresh manager
// with no history.
void UndoManager::reset_for_tests() {
  delete manager_slot();
  manager_slot() = nullptr;
}

// An action without sources is ignored and leaves the redo stack alone.
void UndoManager::add_action(UndoActionData action) {
  if (action.sources.empty()) return;
  undo_.push_back(std::move(action));
  if (undo_.size() > kMaxHistory) undo_.pop_front();
  redo_.clear();
  request_menu_update_.emit();
}

std::string UndoManager::get_undo_label() const {
  return undo_.empty() ? "" : "Undo " + describe(undo_.back());
}
std::string UndoManager::get_redo_label() const {
  return redo_.empty() ? "" : "Redo " + describe(redo_.back());
}

void UndoManager::undo(std::function<void(bool)> done) { run(true, std::move(done)); }
void UndoManager::redo(std::function<void(bool)> done) { run(false, std::move(done)); }

// Picks the stack by direction. A refused call changes neither stack and sends no menu update.
void UndoManager::run(bool undoing, std::function<void(bool)> done) {
  auto& from = undoing ? undo_ : redo_;
  if (busy_ || from.empty()) {
    if (done) done(false);
    return;
  }
  // While the operation runs the action is on neither stack; only the callback below can put it
  // back.
  UndoActionData action = std::move(from.back());
  from.pop_back();
  busy_ = true;
  request_menu_update_.emit();
  namespace Ops = FileOperations::detail;
  // Taken before the operation starts, so it is not later than the deletions: started at 1000 with
  // an item trashed at 1003, a search from 1000 on still covers it.
  gint64 now = static_cast<gint64>(time(nullptr));
  // Undoing an item's creation trashes it; its redo takes it out again from that time on.
  auto finish = [this, undoing, action, now,
                 done = std::move(done)](const FileOperations::Result& r) mutable {
    // Cleared before the signal and `done`, so both see the manager idle and `done` may start the
    // next undo itself.
    busy_ = false;
    bool ok = r.success && !r.cancelled;
    if (ok) {
      bool trashed_created =
          undoing &&
          (action.type == UndoActionType::COPY || action.type == UndoActionType::CREATE_LINK ||
           action.type == UndoActionType::CREATE_FOLDER || action.type == UndoActionType::CREATE_FILE);
      if (trashed_created || (!undoing && action.type == UndoActionType::TRASH) ||
          (undoing && action.type == UndoActionType::RESTORE_FROM_TRASH))
        action.time = now;
      (undoing ? redo_ : undo_).push_back(std::move(action));
    } else if (r.cancelled) {
      (undoing ? undo_ : redo_).push_back(std::move(action));
    }
    // A failed one is dropped: tried again it would fail again and hide the actions before it.
    request_menu_update_.emit();
    if (done) done(ok);
  };
  // These refer to the local action; the callback holds its own copy, so moving the callback away
  // leaves them intact.
  const auto& src = action.sources;
  const auto& dst = action.destinations;
  switch (action.type) {
    case UndoActionType::COPY:
    case UndoActionType::CREATE_LINK:
    case UndoActionType::CREATE_FOLDER:
    case UndoActionType::CREATE_FILE:
      if (undoing)
        Ops::trash_unrecorded(dst, std::move(finish));
      else
        Ops::restore_unrecorded(dst, action.time, std::move(finish));
      break;
    // The same move with both lists swapped, which relies on their matching order.
    case UndoActionType::MOVE:
      if (undoing)
        Ops::copy_move_unrecorded(dst, src, DragAction::MOVE, std::move(finish));
      else
        Ops::copy_move_unrecorded(src, dst, DragAction::MOVE, std::move(finish));
      break;
    // Works on the sources, since those went to the trash; the creating actions above work on the
    // destinations.
    case UndoActionType::TRASH:
      if (undoing)
        Ops::restore_unrecorded(src, action.time, std::move(finish));
      else
        Ops::trash_unrecorded(src, std::move(finish));
      break;
    case UndoActionType::RESTORE_FROM_TRASH:
      if (undoing)
        Ops::trash_unrecorded(dst, std::move(finish));
      else
        Ops::restore_unrecorded(dst, action.time, std::move(finish));
      break;
    // Uses the first pair only and passes just the base name of the other side, so a rename needs
    // one source and one destination.
    case UndoActionType::RENAME:
      if (undoing)
        Ops::rename_unrecorded(dst[0], src[0]->get_basename(), std::move(finish));
      else
        Ops::rename_unrecorded(src[0], dst[0]->get_basename(), std::move(finish));
      break;
  }
}

}  // namespace Vindle
