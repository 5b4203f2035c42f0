#pragma once
// One file object per location: what the views, renderers and dialogs know about a file.
//
// File objects are GObjects because they sit in tree-model columns and are bound to renderer
// properties. The library keeps one per location in a weak table, so identity stands for the
// location: get() hands out the live object when there is one, and an object leaves the table when
// its last reference goes.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <giomm/appinfo.h>
#include <giomm/applaunchcontext.h>
#include <giomm/file.h>
#include <giomm/fileinfo.h>
#include <giomm/icon.h>
#include <glibmm/object.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace GOF {

// Thumbnail state of a file.
enum class ThumbState { UNKNOWN = 0, NONE = 1, READY = 2, LOADING = 3 };

class File : public Glib::Object {
 public:
  // The attributes a folder load asks for; enough for every column and the icons.
  static const char* const GIO_DEFAULT_ATTRIBUTES;

  ~File() override;

  // The file object of `location` (one per location), created when there is none yet.
  static Glib::RefPtr<File> get(const Glib::RefPtr<Gio::File>& location);
  static Glib::RefPtr<File> get_by_uri(const std::string& uri);
  // The live object of `location`, or null; never creates one.
  static Glib::RefPtr<File> lookup(const Glib::RefPtr<Gio::File>& location);
  // The number of live file objects (lifetime tests).
  static size_t live_count();

  // The GType of file objects, for model columns and property specs.
  static GType get_type();

  const Glib::RefPtr<Gio::File>& get_location() const { return location_; }
  const std::string& get_uri() const { return uri_; }
  // The folder holding the file, null for a root.
  Glib::RefPtr<Gio::File> get_directory() const { return directory_; }
  const Glib::RefPtr<Gio::FileInfo>& get_info() const { return info_; }
  bool has_info() const { return static_cast<bool>(info_); }

  // Takes the information of a query or an enumeration and refreshes every derived field.
  void update(const Glib::RefPtr<Gio::FileInfo>& info);
  // Queries the information synchronously (GIO_DEFAULT_ATTRIBUTES); false when the file cannot be read.
  bool ensure_query_info();
  // The same, always asking the file system again.
  bool query_update();

  // Derived fields, valid once the file has its information.
  const std::string& get_basename() const { return basename_; }
  const std::string& get_display_name() const { return display_name_; }
  // The content type, empty when unknown.
  const std::string& get_ftype() const { return ftype_; }
  const std::string& get_formated_type() const { return formated_type_; }
  const std::string& get_format_size() const { return format_size_; }
  // Made when first asked for: formatting dates is much of what showing a large folder costs.
  const std::string& get_formated_modified() const;
  // A time attribute ("time::created", "time::access") of `info` in the date format the user chose;
  // empty when the attribute is absent.
  static std::string get_formated_time(const Glib::RefPtr<Gio::FileInfo>& info, const char* attribute);
  // The name's key in the file manager's name order (numbers by value, the locale's collation).
  const std::string& get_collate_key() const { return collate_key_; }
  uint64_t get_size() const { return size_; }
  int64_t get_modified() const { return modified_; }
  GFileType get_file_type() const { return file_type_; }

  bool is_folder() const;
  bool is_hidden() const { return hidden_; }
  bool is_symlink() const { return symlink_; }
  bool is_executable() const;
  bool is_readable() const;
  bool is_writable() const;
  bool is_mountable() const { return file_type_ == G_FILE_TYPE_MOUNTABLE; }
  bool is_root_network_folder() const;
  bool is_smb_server() const;
  bool is_trashed() const;
  bool is_desktop_file() const;

  // Where the file leads: the target of a shortcut or a mountable, else the file itself.
  Glib::RefPtr<Gio::File> get_target_location() const;
  // The URI shown for the target (the recent-files and trash entries point elsewhere).
  std::string get_display_target_uri() const;

  // What a drop of `files` on this file may do (drag action bits, Vindle::DragAction values):
  // `actions` gets the actions it accepts among `offered`, the result is the one to suggest given
  // the source's `suggested` one. 0 when it accepts nothing: not a writable folder, one of the
  // files itself or a folder holding it, or all the files already in it.
  int accepts_drop(const std::vector<Glib::RefPtr<Gio::File>>& files, int offered, int suggested,
                   int* actions);

  // Launching. The launch context carries the screen and start-up notification (the toolkit layer
  // makes one for a screen); null launches without one. Each reports its own failure through the
  // file operations' error handler and returns whether the launch started.
  //
  // The application GIO gives for the content type, asking for one that takes URIs when the file
  // has no local path; null when there is none or the type is unknown.
  Glib::RefPtr<Gio::AppInfo> get_default_handler() const;
  // Opens the file with `app`.
  bool launch(const Glib::RefPtr<Gio::AppLaunchContext>& context, const Glib::RefPtr<Gio::AppInfo>& app);
  // Opens the file with `app`, or with its default handler when `app` is null.
  bool open_single(const Glib::RefPtr<Gio::AppLaunchContext>& context,
                   const Glib::RefPtr<Gio::AppInfo>& app = {});
  // Runs the file as a program: a desktop entry starts what it describes, any other executable runs
  // itself. Only files with the execute right are run, desktop entries included, so an entry that
  // merely arrived in a folder starts nothing.
  bool execute(const Glib::RefPtr<Gio::AppLaunchContext>& context);

  // Owner and group, from the unix attributes; -1 when unknown.
  int64_t get_uid() const;
  int64_t get_gid() const;
  // Their names (the number as text when it has no name), empty when unknown.
  std::string get_owner() const;
  std::string get_group() const;
  // What the running user may change: the owner only as root; the group and the permissions as root
  // or as the file's owner.
  bool can_set_owner() const;
  bool can_set_group() const;
  bool can_set_permissions() const;
  // The groups the file may be given: every group for root, the user's own groups for the owner,
  // none otherwise; sorted.
  std::vector<std::string> get_settable_group_names() const;

  // The themed icon the information gives, or null.
  Glib::RefPtr<Gio::Icon> get_icon() const;
  // The icon picture last made by update_icon(), or null; owned by the file.
  GdkPixbuf* get_icon_pixbuf() const { return pix_; }
  int get_pix_size() const { return pix_size_; }
  // Makes the icon picture for `size` pixels: the thumbnail when it is ready, else the themed icon.
  // Needs an icon loader (the toolkit layer installs one); without it there is no picture.
  void update_icon(int size);
  using IconLoader = std::function<GdkPixbuf*(File& file, int size)>;
  static void set_icon_loader(IconLoader loader);

  // Thumbnails, from the freedesktop thumbnail cache.
  ThumbState get_thumb_state() const { return thumb_state_; }
  void set_thumb_state(ThumbState state);
  // The cached thumbnail's path when there is one (found by query_thumbnail_update()).
  const std::string& get_thumbnail_path() const { return thumbnail_path_; }
  // Looks the thumbnail up in the cache: "large" when `large`, "normal" otherwise, the other size as a
  // fallback. A thumbnail older than the file counts as missing. Sets the state and path, and emits
  // icon_changed when they changed; returns whether they did.
  bool query_thumbnail_update(bool large = false);
  // Whether a frame may be drawn around the thumbnail (not for pictures that are icons themselves).
  bool thumb_can_frame() const;
  // The cache path a thumbnail of `uri` has in the freedesktop cache, "normal" or "large".
  static std::string thumbnail_cache_path(const std::string& uri, bool large);

  bool get_expanded() const { return expanded_; }
  void set_expanded(bool expanded) { expanded_ = expanded; }
  bool get_dimmed() const { return dimmed_; }
  void set_dimmed(bool dimmed) { dimmed_ = dimmed; }
  const std::vector<std::string>& get_emblems() const { return emblems_; }
  // The colour tag's background colour, empty for none.
  const std::string& get_color() const { return color_; }

  // The folder's sort order read from its metadata (column id 3..6, -1 unknown; reversed).
  int get_sort_column_id() const { return sort_column_id_; }
  bool get_sort_reversed() const { return sort_reversed_; }
  void set_sort_order(int column_id, bool reversed) {
    sort_column_id_ = column_id;
    sort_reversed_ = reversed;
  }

  // Whether the file lies on a mounted file system (local files always do); set by a folder load
  // that failed, to tell a server that went away from one never reached.
  bool is_mounted = true;

  // Pixel size of an image: 0 not yet known, -1 cannot be determined; readers write them.
  int width = 0;
  int height = 0;

  // Emitted when the icon or thumbnail changed, and when the object goes away.
  sigc::signal<void()>& signal_icon_changed() { return icon_changed_; }
  sigc::signal<void()>& signal_destroy() { return destroy_; }

 private:
  explicit File(const Glib::RefPtr<Gio::File>& location);
  // The name messages give the file.
  std::string shown_name() const;
  void clear_pix();

  Glib::RefPtr<Gio::File> location_;
  Glib::RefPtr<Gio::File> directory_;
  std::string uri_;
  Glib::RefPtr<Gio::FileInfo> info_;
  std::string basename_, display_name_, ftype_, formated_type_, format_size_, collate_key_;
  mutable std::string formated_modified_;
  mutable unsigned modified_format_ = 0;  // the date-format generation it was made in; 0 none
  std::string thumbnail_path_, color_;
  std::vector<std::string> emblems_;
  GdkPixbuf* pix_ = nullptr;
  int pix_size_ = 0;
  uint64_t size_ = 0;
  int64_t modified_ = 0;
  GFileType file_type_ = G_FILE_TYPE_UNKNOWN;
  ThumbState thumb_state_ = ThumbState::UNKNOWN;
  int sort_column_id_ = -1;
  bool sort_reversed_ = false;
  bool hidden_ = false, symlink_ = false, expanded_ = false, dimmed_ = false;
  sigc::signal<void()> icon_changed_;
  sigc::signal<void()> destroy_;
};

}  // namespace GOF
