#pragma once
// The page of everything in the trash: photos and videos marked as trashed, which stay in the library
// until they are restored or deleted. It follows the trash of the photo and video collections, and
// offers restoring the selection, deleting it with its files, and emptying the whole trash; whatever
// deletes files asks first.
#include <gtkmm/toolitem.h>

#include <memory>
#include <vector>

#include "common/connections.h"
#include "photos/media/media-source.h"
#include "photos/pages/checkerboard/checkerboard-page.h"
#include "photos/pages/checkerboard/media-view-tracker.h"
#include "photos/pages/checkerboard/thumbnail.h"

// The tile of one trashed medium.
class TrashPageTrashView : public Thumbnail {
 public:
  explicit TrashPageTrashView(std::shared_ptr<MediaSource> source);
};

class TrashPageTrashSearchViewFilter : public DefaultSearchViewFilter {
 public:
  int get_criteria() override {
    return SEARCH_FILTER_CRITERIA_TEXT | SEARCH_FILTER_CRITERIA_FLAG | SEARCH_FILTER_CRITERIA_MEDIA |
           SEARCH_FILTER_CRITERIA_RATING;
  }
};

class TrashPage : public CheckerboardPage {
 public:
  TrashPage();
  ~TrashPage() override;

  Gtk::Toolbar* get_toolbar() override;
  std::string get_view_empty_message() override;
  void switched_to() override;
  std::shared_ptr<SearchViewFilter> get_search_view_filter() override { return search_filter_; }
  Core::ViewTracker* get_view_tracker() override { return &tracker_; }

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
  // Another page may have left the window's welcome page up; a page with tiles takes it down.
  void hide_welcome_when_filled();
  void on_trashcan_contents_altered(const DataSourceList* added, const DataSourceList* removed);
  void add_toolbutton_for_action(Gtk::Toolbar& toolbar, const Glib::RefPtr<Gtk::Action>& action,
                                 std::function<void()> clicked, bool destructive);
  void on_show_sidebar();
  MediaSourceList selected_media() const;

  std::shared_ptr<TrashPageTrashSearchViewFilter> search_filter_ = std::make_shared<TrashPageTrashSearchViewFilter>();
  MediaViewTracker tracker_;
  bool toolbar_built_ = false;
  std::vector<std::unique_ptr<Gtk::Widget>> toolbar_items_;
  Halcyra::Connections connections_;
};
