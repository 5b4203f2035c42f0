#pragma once
// What the location bar sees of its search popup: start and stop a search, its two limits, and the
// signals by which the user's choice comes back.
#include <giomm/file.h>
#include <sigc++/signal.h>

#include <string>

namespace Vindle::View::Chrome {

class Searchable {
 public:
  virtual ~Searchable() = default;
  // Closes the popup and stops the running search.
  virtual void cancel() = 0;
  virtual void search(const std::string& term, const Glib::RefPtr<Gio::File>& folder) = 0;
  // Only the folder itself: no sub-folders, bookmarks or recent files.
  virtual void set_search_current_directory_only(bool on) = 0;
  // Names match by their beginning instead of anywhere.
  virtual void set_begins_with_only(bool on) = 0;
  // Whether the popup holds its pointer grab.
  virtual bool has_popped_up() = 0;

  using FileSignal = sigc::signal<void(Glib::RefPtr<Gio::File>)>;
  FileSignal& signal_file_selected() { return file_selected_; }
  FileSignal& signal_file_activated() { return file_activated_; }
  // None when the cursor rests on a row without a file.
  FileSignal& signal_cursor_changed() { return cursor_changed_; }
  // The first row of "In This Folder"; none when a finished search found nothing.
  FileSignal& signal_first_match_found() { return first_match_found_; }
  // Left with Escape (true) or Ctrl+L (false).
  sigc::signal<void(bool)>& signal_exit() { return exit_; }

 private:
  FileSignal file_selected_, file_activated_, cursor_changed_, first_match_found_;
  sigc::signal<void(bool)> exit_;
};

}  // namespace Vindle::View::Chrome
