#pragma once
// The user's bookmarks, in order, kept in the GTK bookmarks file (~/.config/gtk-3.0/bookmarks:
// one "URI[ label]" per line) and shared with every program that reads it. Each change is written
// at once (atomically) and followed by "contents-changed"; a change made by another program is read
// back and announced the same way.
#include <giomm/file.h>
#include <giomm/filemonitor.h>
#include <giomm/icon.h>
#include <sigc++/signal.h>

#include <memory>
#include <string>
#include <vector>

namespace Vindle {

class BookmarkList;

class Bookmark {
 public:
  explicit Bookmark(Glib::RefPtr<Gio::File> location, std::string label = {});

  // The label given, or the location's display name when none is.
  std::string get_label() const;
  bool has_custom_label() const { return !label_.empty(); }
  // Relabels; an empty label goes back to the display name. The list writes it out.
  void set_label(const std::string& label);
  const Glib::RefPtr<Gio::File>& get_location() const { return location_; }
  std::string get_uri() const { return location_->get_uri(); }
  std::string get_parse_name() const { return location_->get_parse_name(); }
  Glib::RefPtr<Gio::Icon> get_icon() const;
  // A local location that is not there (remote ones are not looked at).
  bool uri_known_not_to_exist() const;

 private:
  friend class BookmarkList;
  Glib::RefPtr<Gio::File> location_;
  std::string label_;
  BookmarkList* list_ = nullptr;
};

class BookmarkList {
 public:
  static BookmarkList& get_instance();
  static void reset_for_tests();
  // The file the bookmarks live in.
  static std::string bookmarks_path();

  size_t length() const { return bookmarks_.size(); }
  // Null past the end.
  std::shared_ptr<Bookmark> item_at(size_t index) const;

  // A URI with a space or a control character in it, or without a scheme, is refused (the file
  // could not hold it); a label's line breaks become spaces.
  void insert_uri_at_end(const std::string& uri, const std::string& label = {});
  // Inserts the URIs at `index` (at the end when past it), in the given order.
  void insert_uris(const std::vector<std::string>& uris, size_t index);
  // Moves the bookmark at `from` to `to` (the end when past it); nothing when `from` is past the end.
  void move_item(size_t from, size_t to);
  void delete_item_at(size_t index);
  void delete_items_with_uri(const std::string& uri);
  bool contains(const std::string& uri) const;

  sigc::signal<void()>& signal_contents_changed() { return contents_changed_; }

 private:
  friend class Bookmark;
  BookmarkList();
  void load();
  void save();
  void changed();
  std::shared_ptr<Bookmark> make(const std::string& uri, const std::string& label);

  std::vector<std::shared_ptr<Bookmark>> bookmarks_;
  std::string last_written_;
  Glib::RefPtr<Gio::FileMonitor> monitor_;
  sigc::signal<void()> contents_changed_;
};

}  // namespace Vindle
