#pragma once
// The undo history of file operations: the operations record what they did, and undo and redo
// run the opposite or the same operation again. Undoing a copy, a link or a new item moves it to
// the trash (nothing is lost by an undo); redoing it takes it back out.
#include <giomm/file.h>
#include <glib.h>
#include <sigc++/signal.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace Vindle {

enum class UndoActionType {
  COPY,
  MOVE,
  CREATE_LINK,
  TRASH,
  RESTORE_FROM_TRASH,
  CREATE_FOLDER,
  CREATE_FILE,
  RENAME
};

struct UndoActionData {
  UndoActionType type = UndoActionType::COPY;
  std::vector<Glib::RefPtr<Gio::File>> sources;       // what was acted on
  std::vector<Glib::RefPtr<Gio::File>> destinations;  // what it became (same order)
  gint64 time = 0;  // when items were trashed (seconds), to find them in the trash again
};

class UndoManager {
 public:
  static UndoManager& get();
  static void reset_for_tests();

  void add_action(UndoActionData action);
  bool can_undo() const { return !undo_.empty() && !busy_; }
  bool can_redo() const { return !redo_.empty() && !busy_; }
  // "Undo Move of 2 items" and the like; empty when there is nothing to undo or redo.
  std::string get_undo_label() const;
  std::string get_redo_label() const;

  // Runs the undo or redo of the latest action; `done` gets whether it worked. Does nothing (and
  // calls `done` with false) when there is nothing to do or another undo or redo runs.
  void undo(std::function<void(bool)> done = {});
  void redo(std::function<void(bool)> done = {});

  // The menus should read can_undo, can_redo and the labels again.
  sigc::signal<void()>& signal_request_menu_update() { return request_menu_update_; }

 private:
  UndoManager() = default;
  void run(bool undoing, std::function<void(bool)> done);

  std::deque<UndoActionData> undo_, redo_;
  bool busy_ = false;
  sigc::signal<void()> request_menu_update_;
};

}  // namespace Vindle
