/*
 * Keeps the user's bookmarks in memory and in step with the GTK bookmarks file, one "URI label"
 * line each. Edits to the list or to a bookmark's label end in changed(), which writes the whole
 * file and then emits the signal. A file monitor covers the other direction: it reloads the list
 * and emits only when the text differs from last_written_. Each bookmark points back to its list
 * through list_, which is null once it has been dropped.
 */
#include "platform/files-core/core/vindle-bookmark-list.h"

#include <giomm/themedicon.h>
#include <glib/gstdio.h>

#include <algorithm>

#include "common/log.h"

namespace Vindle {
namespace {

BookmarkList*& list_slot() {
  static BookmarkList* l = nullptr;
  return l;
}

// A label is the rest of its line in the file: a line break in it would start another bookmark.
std::string one_line(std::string label) {
  std::replace(label.begin(), label.end(), '\n', ' ');
  std::replace(label.begin(), label.end(), '\r', ' ');
  return label;
}

// What the file can hold as a bookmark's URI: a scheme, and nothing that ends the URI early (a
// space starts the label) or breaks the line.
bool storable_uri(const std::string& uri) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would count as
  // control characters.
  if (std::any_of(uri.begin(), uri.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b <= 0x20 || b == 0x7f;
      }))
    return false;
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  if (!scheme) return false;
  g_free(scheme);
  return true;
}

}  // namespace

Bookmark::Bookmark(Glib::RefPtr<Gio::File> location, std::string label)
    : location_(std::move(location)), label_(std::move(label)) {}

// A custom label wins. A local file name need not be valid UTF-8, so it is converted for display;
// a remote root has no useful base name and shows its whole URI.
std::string Bookmark::get_label() const {
  if (!label_.empty()) return label_;
  std::string base = location_->get_basename();
  if (location_->is_native() && !base.empty()) {
    gchar* display = g_filename_display_name(base.c_str());
    std::string out(display);
    g_free(display);
    return out;
  }
  std::string uri = location_->get_uri();
  return base.empty() || base == "/" ? uri : base;
}

// An empty label brings back the derived name. A bookmark no longer in a list still takes the
// label, but nothing is saved.
void Bookmark::set_label(const std::string& label) {
  std::string clean = one_line(label);
  if (clean == label_) return;
  label_ = clean;
  if (list_) list_->changed();
}

Glib::RefPtr<Gio::Icon> Bookmark::get_icon() const {
  if (!location_->is_native()) return Gio::ThemedIcon::create("folder-remote");
  if (location_->get_path() == g_get_home_dir()) return Gio::ThemedIcon::create("user-home");
  return Gio::ThemedIcon::create("folder");
}

// False means "exists or cannot tell": remote places are not probed. A symbolic link whose target
// is gone counts as missing.
bool Bookmark::uri_known_not_to_exist() const {
  if (!location_->is_native()) return false;
  return !g_file_test(location_->get_path().c_str(), G_FILE_TEST_EXISTS);
}

BookmarkList& BookmarkList::get_instance() {
  auto& l = list_slot();
  if (!l) l = new BookmarkList();
  return *l;
}

void BookmarkList::reset_for_tests() {
  delete list_slot();
  list_slot() = nullptr;
}

std::string BookmarkList::bookmarks_path() {
  return std::string(g_get_user_config_dir()) + "/gtk-3.0/bookmarks";
}

BookmarkList::BookmarkList() {
  load();
  auto file = Gio::File::create_for_path(bookmarks_path());
  monitor_ = file->monitor_file();
  monitor_->signal_changed().connect(
      [this](const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&, Gio::FileMonitorEvent event) {
        // Plain CHANGED events are passed over, as they can arrive while a writer is still busy;
        // the done hint follows them.
        if (event != Gio::FILE_MONITOR_EVENT_CHANGES_DONE_HINT && event != Gio::FILE_MONITOR_EVENT_CREATED &&
            event != Gio::FILE_MONITOR_EVENT_DELETED && event != Gio::FILE_MONITOR_EVENT_MOVED_IN &&
            event != Gio::FILE_MONITOR_EVENT_RENAMED)
          return;
        std::string before = last_written_;
        load();
        // Our own writes come back through the monitor too; only another program's change is news.
        if (last_written_ != before) contents_changed_.emit();
      });
}

std::shared_ptr<Bookmark> BookmarkList::make(const std::string& uri, const std::string& label) {
  auto b = std::make_shared<Bookmark>(Gio::File::create_for_uri(uri), label);
  b->list_ = this;
  return b;
}

void BookmarkList::load() {
  gchar* contents = nullptr;
  gsize length = 0;
  std::string text;
  if (g_file_get_contents(bookmarks_path().c_str(), &contents, &length, nullptr)) {
    text.assign(contents, length);
    g_free(contents);
  }
  // Callers may still hold these objects; cutting the link keeps a later set_label() on them from
  // saving a list they have left.
  for (auto& b : bookmarks_) b->list_ = nullptr;
  bookmarks_.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto space = line.find(' ');
    std::string uri = line.substr(0, space);
    std::string label = space == std::string::npos ? "" : line.substr(space + 1);
    // A line that is no URI (a stray path, say) is skipped rather than turned into a wrong place.
    gchar* scheme = g_uri_parse_scheme(uri.c_str());
    if (!scheme) continue;
    g_free(scheme);
    bookmarks_.push_back(make(uri, label));
  }
  // Keeps the raw text, skipped lines included, because the monitor handler compares file contents
  // and not bookmarks.
  last_written_ = text;
}

void BookmarkList::save() {
  std::string text;
  for (const auto& b : bookmarks_) {
    text += b->get_uri();
    // Only custom labels are written, so derived names keep following the location.
    if (b->has_custom_label()) text += " " + b->label_;
    text += "\n";
  }
  std::string path = bookmarks_path();
  gchar* dir = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  GError* error = nullptr;
  if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
    HLOG_WARNING("Unable to save bookmarks: %s", error->message);
    g_error_free(error);
    return;
  }
  // Reached only after a successful write, so last_written_ keeps matching what this list last
  // read or stored.
  last_written_ = text;
}

void BookmarkList::changed() {
  save();
  contents_changed_.emit();
}

std::shared_ptr<Bookmark> BookmarkList::item_at(size_t index) const {
  return index < bookmarks_.size() ? bookmarks_[index] : nullptr;
}

bool BookmarkList::contains(const std::string& uri) const {
  return std::any_of(bookmarks_.begin(), bookmarks_.end(),
                     [&](const auto& b) { return b->get_uri() == uri; });
}

void BookmarkList::insert_uri_at_end(const std::string& uri, const std::string& label) {
  if (!storable_uri(uri)) return;
  auto b = make(uri, {});
  // GIO may spell the URI differently from the argument, and save() writes GIO's form, so that one
  // has to pass too.
  if (!storable_uri(b->get_uri())) return;
  // Set directly, since set_label() would save and signal before the bookmark is in the list.
  b->label_ = one_line(label);
  bookmarks_.push_back(b);
  changed();
}

void BookmarkList::insert_uris(const std::vector<std::string>& uris, size_t index) {
  index = std::min(index, bookmarks_.size());
  bool any = false;
  for (const auto& uri : uris) {
    if (!storable_uri(uri)) continue;
    auto b = make(uri, {});
    if (!storable_uri(b->get_uri())) continue;
    // Advancing the index keeps the given order: X and Y inserted at 1 into A, B give A, X, Y, B.
    // The file is written once, after the loop.
    bookmarks_.insert(bookmarks_.begin() + static_cast<std::ptrdiff_t>(index++), b);
    any = true;
  }
  if (any) changed();
}

// `to` is the position the item ends up at: moving 0 to 2 in A, B, C first leaves B, C and then
// gives B, C, A. A larger `to` means the last place.
void BookmarkList::move_item(size_t from, size_t to) {
  if (from >= bookmarks_.size()) return;
  to = std::min(to, bookmarks_.size() - 1);
  if (from == to) return;
  auto b = bookmarks_[from];
  bookmarks_.erase(bookmarks_.begin() + static_cast<std::ptrdiff_t>(from));
  bookmarks_.insert(bookmarks_.begin() + static_cast<std::ptrdiff_t>(to), b);
  changed();
}

void BookmarkList::delete_item_at(size_t index) {
  if (index >= bookmarks_.size()) return;
  bookmarks_[index]->list_ = nullptr;
  bookmarks_.erase(bookmarks_.begin() + static_cast<std::ptrdiff_t>(index));
  changed();
}

// Removes every duplicate of the URI, and saves and signals once, or not at all when nothing
// matched.
void BookmarkList::delete_items_with_uri(const std::string& uri) {
  size_t before = bookmarks_.size();
  std::erase_if(bookmarks_, [&](const auto& b) {
    if (b->get_uri() != uri) return false;
    b->list_ = nullptr;
    return true;
  });
  if (bookmarks_.size() != before) changed();
}

}  // namespace Vindle
