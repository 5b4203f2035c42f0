#pragma once
// The page of everything in the trash: photos and videos marked as trashed, which stay in the library
// until they are restored or deleted. It offers restoring the selection, deleting it with its files,
// and emptying the whole trash; whatever deletes files asks first.
#include <memory>
#include <vector>

#include "photos/pages/trash/media-bin-page.h"

// The tile of one trashed medium.
class TrashPageTrashView : public Thumbnail {
 public:
  explicit TrashPageTrashView(std::shared_ptr<MediaSource> source);
};

class TrashPage : public MediaBinPage {
 public:
  TrashPage();

  Gtk::Toolbar* get_toolbar() override;
  std::string get_view_empty_message() override;

  // Restores the selection to the library, undoably.
  void on_restore();
  // Removes the selection from the library and deletes its files, once the user agreed.
  void on_delete();

  // Asks whether to delete the media's files from disk, naming how many files that is and whether the
  // undo history goes too; true to go on.
  static bool confirm_delete_files(const MediaSourceList& media, const std::string& title, bool clears_history);
  // The files on disk that removing the media with their files deletes: each one's master, editable
  // copy and RAW developments, each file once.
  static int count_backing_files(const MediaSourceList& media);

 protected:
  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override;
  void update_actions(int selected_count, int count) override;

 private:
  void add_toolbutton_for_action(Gtk::Toolbar& toolbar, const Glib::RefPtr<Gtk::Action>& action,
                                 std::function<void()> clicked, bool destructive);
  void on_show_sidebar();

  bool toolbar_built_ = false;
  std::vector<std::unique_ptr<Gtk::Widget>> toolbar_items_;
};
