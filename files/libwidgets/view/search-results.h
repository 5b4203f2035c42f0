#pragma once
// The popup under the location entry that lists what a search term finds, in three categories: "In
// This Folder" (a walk of the folder and the folders below it, on a worker thread), "Bookmarks" and
// "Everywhere Else" (the activity log's full-text index). Each request cancels the running search or
// waits until its sources have stopped; rows are held back 150 ms; the walk stops after 10 matches
// and 5 folder levels; the popup shows once every source has ended.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <giomm/icon.h>
#include <gtkmm/frame.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treemodelfilter.h>
#include <gtkmm/treerowreference.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/libwidgets/view/searchable.h"

namespace Vindle::View::Chrome {

// One found entry as it travels from a search source to the list.
struct SearchMatch {
  std::string name;
  std::string mime;
  std::string path_string;
  Glib::RefPtr<Gio::Icon> icon;
  // None for the "..." that closes a list cut at its limit.
  Glib::RefPtr<Gio::File> file;

  static SearchMatch from_info(const Glib::RefPtr<Gio::FileInfo>& info, const std::string& path,
                               const Glib::RefPtr<Gio::File>& parent);
  static SearchMatch ellipsis() { return {"...", "", "", {}, {}}; }
};
using SearchBatch = std::vector<SearchMatch>;

class SearchResults : public Gtk::Window, public Searchable {
 public:
  enum Category { HERE = 0, BOOKMARKS = 1, ELSEWHERE = 2 };

  // `anchor` is the entry the popup drops down from and hands the keys it does not use to.
  explicit SearchResults(Gtk::Widget& anchor);
  ~SearchResults() override;

  void cancel() override { popdown(); }
  void search(const std::string& term, const Glib::RefPtr<Gio::File>& folder) override;
  void set_search_current_directory_only(bool on) override { current_directory_only = on; }
  void set_begins_with_only(bool on) override { begins_with_only = on; }
  bool has_popped_up() override { return pointer_grabbed_; }

  bool current_directory_only = false;
  bool begins_with_only = false;

  bool get_working() const { return working_; }
  int get_n_results() const { return n_results_; }
  sigc::signal<void()>& signal_working_changed() { return working_changed_; }

  // Whether `name` matches the folded `term`: by its beginning or anywhere.
  static bool term_matches(const std::string& term, const std::string& name, bool begins_with_only);
  static std::string fold(const std::string& text);

  // Removes every match row; the popup refits.
  void clear();
  bool list_empty();
  // The rows as shown: each category with matches, then its rows' names, in order.
  std::vector<std::string> shown_rows();
  Gtk::TreeView& get_view() { return view_; }

  // How long rows are held back after a search starts; the time seam scales it.
  unsigned reveal_delay_ms = 150;

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_button_press_event(GdkEventButton* event) override;

 private:
  struct Columns : Gtk::TreeModelColumnRecord {
    Columns() {
      add(name);
      add(icon);
      add(path);
      add(uri);
      add(is_match);
    }
    Gtk::TreeModelColumn<Glib::ustring> name;
    Gtk::TreeModelColumn<Glib::RefPtr<Gdk::Pixbuf>> icon;
    Gtk::TreeModelColumn<Glib::ustring> path;
    // The match's file as a URI; empty on category and "..." rows.
    Gtk::TreeModelColumn<std::string> uri;
    Gtk::TreeModelColumn<bool> is_match;
  };
  struct WalkJob;

  void start_search(const std::string& term, const Glib::RefPtr<Gio::File>& folder);
  static void walk(const std::shared_ptr<WalkJob>& job, std::weak_ptr<SearchResults*> receiver);
  void walk_ended(uint64_t job_id);
  void add_results(SearchBatch batch, Category category);
  void insert_batch(const SearchBatch& batch, Category category);
  void send_search_finished();
  void reveal();
  void get_zg_results(const std::string& term);
  void zg_results_arrived(uint64_t job_id, const std::vector<std::string>& uris);
  void set_working(bool working);

  void resize_popup();
  void popdown();
  void accept(const Gtk::TreeModel::iterator* row, bool activate);
  void select_iter(const Gtk::TreeModel::iterator& row);
  Gtk::TreeModel::iterator get_iter_at_cursor();
  void select_first();
  void select_last();
  // Selects the last match of the nearest category with matches before `category`; false when none.
  bool select_last_before(Gtk::TreeModel::iterator category);
  void select_adjacent(bool up);
  void follow_cursor(bool on);
  Glib::RefPtr<Gio::File> file_of(const Gtk::TreeModel::iterator& row) const;
  Gtk::TreeModel::iterator category_row(Category category) const;
  std::string grey_attribute();

  Gtk::Widget* anchor_;
  Columns columns_;
  Glib::RefPtr<Gtk::TreeStore> store_;
  Glib::RefPtr<Gtk::TreeModelFilter> filter_;
  Gtk::Frame frame_;
  Gtk::ScrolledWindow scroll_;
  Gtk::TreeView view_;
  Gtk::CellRendererPixbuf icon_cell_;
  Gtk::CellRendererText name_cell_;
  Gtk::CellRendererText path_cell_;
  std::array<Gtk::TreeRowReference, 3> categories_;
  sigc::connection cursor_connection_;
  bool pointer_grabbed_ = false;
  GdkDevice* grab_device_ = nullptr;

  std::string folded_term_;
  Glib::RefPtr<Gio::File> search_root_;
  std::array<std::vector<SearchBatch>, 3> pending_batches_;
  sigc::connection reveal_timer_;
  bool rows_revealed_ = false;
  Glib::RefPtr<Gio::Cancellable> search_cancellable_;
  Glib::RefPtr<Gio::Cancellable> walk_cancellable_;
  gulong walk_link_ = 0;
  bool walk_done_ = true;
  bool recent_done_ = true;
  bool working_ = false;
  int n_results_ = 0;
  sigc::connection deferred_search_;
  sigc::signal<void()> working_changed_;
  // The search whose hand-backs are still wanted; older ones are dropped when they arrive.
  uint64_t job_id_ = 0;
  std::map<uint64_t, std::thread> workers_;
  // Hand-backs from the worker and the activity log reach this popup only while it lives.
  std::shared_ptr<SearchResults*> receiver_;
};

}  // namespace Vindle::View::Chrome
