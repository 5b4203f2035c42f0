#include "platform/files-core/core/gof-file.h"

#include <giomm/init.h>
#include <glib/gstdio.h>

#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/files-core/core/gof-preferences.h"

namespace GOF {
namespace {

// Whoever loads the library gets the GIO bindings ready; wrapping a GFile needs them.
const bool kGioReady = (Gio::init(), true);

struct GFileHash {
  size_t operator()(GFile* f) const { return g_file_hash(f); }
};
struct GFileEqual {
  bool operator()(GFile* a, GFile* b) const { return g_file_equal(a, b); }
};

// The weak table: keys are the objects' own locations, which live as long as the objects do.
// Main loop only, like every user of file objects.
std::unordered_map<GFile*, File*, GFileHash, GFileEqual>& table() {
  static auto* t = new std::unordered_map<GFile*, File*, GFileHash, GFileEqual>();
  return *t;
}

File::IconLoader& icon_loader() {
  static File::IconLoader loader;
  return loader;
}

// Descriptions come from the MIME database; one per content type is plenty.
const std::string& type_description(const std::string& ftype) {
  static std::unordered_map<std::string, std::string> cache;
  auto it = cache.find(ftype);
  if (it != cache.end()) return it->second;
  char* d = g_content_type_get_description(ftype.c_str());
  auto& slot = cache[ftype];
  slot = d ? d : ftype;
  g_free(d);
  return slot;
}

// The local time zone, read once: asking for it per date reads /etc/localtime each time.
GTimeZone* local_zone() {
  static GTimeZone* zone = g_time_zone_new_local();
  return zone;
}

std::string format_time(int64_t seconds) {
  if (seconds <= 0) return {};
  GDateTime* utc = g_date_time_new_from_unix_utc(seconds);
  if (!utc) return {};
  GDateTime* dt = g_date_time_to_timezone(utc, local_zone());
  g_date_time_unref(utc);
  if (!dt) return {};
  const std::string format = Preferences::get_default()->property_date_format().get_value();
  const char* pattern = "%Y-%m-%d %H:%M";
  if (format == "locale") {
    pattern = "%c";
  } else if (format == "informal") {
    GDateTime* now = g_date_time_new_now(local_zone());
    int days = g_date_time_get_day_of_year(now) - g_date_time_get_day_of_year(dt);
    bool same_year = g_date_time_get_year(now) == g_date_time_get_year(dt);
    g_date_time_unref(now);
    if (same_year && days == 0)
      pattern = "Today at %H:%M";
    else if (same_year && days == 1)
      pattern = "Yesterday at %H:%M";
    else
      pattern = "%a %d %b %Y %H:%M";
  }
  char* text = g_date_time_format(dt, pattern);
  g_date_time_unref(dt);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// The files of a folder come one after another: they share the folder's location object instead of
// holding one each.
Glib::RefPtr<Gio::File> shared_parent(const Glib::RefPtr<Gio::File>& location) {
  if (!location) return {};
  GFile* parent = g_file_get_parent(location->gobj());
  if (!parent) return {};
  static auto* last = new Glib::RefPtr<Gio::File>();
  if (*last && g_file_equal(parent, (*last)->gobj())) {
    g_object_unref(parent);
    return *last;
  }
  *last = Glib::wrap(parent);
  return *last;
}

struct IconHash {
  size_t operator()(GIcon* icon) const { return g_icon_hash(icon); }
};
struct IconEqual {
  bool operator()(GIcon* a, GIcon* b) const { return g_icon_equal(a, b); }
};

// GIO makes an icon object for every file it lists, while the files of one type have the same one:
// a file takes the one kept for its names. Themed icons only; they are as many as the types met.
void share_icon(GFileInfo* info) {
  GObject* icon = g_file_info_get_attribute_object(info, G_FILE_ATTRIBUTE_STANDARD_ICON);
  if (!icon || !G_IS_THEMED_ICON(icon)) return;
  static auto* kept = new std::unordered_set<GIcon*, IconHash, IconEqual>();
  auto [it, added] = kept->insert(G_ICON(icon));
  if (added)
    g_object_ref(icon);
  else if (G_OBJECT(*it) != icon)
    g_file_info_set_attribute_object(info, G_FILE_ATTRIBUTE_STANDARD_ICON, G_OBJECT(*it));
}

}  // namespace

// No access::* here: GIO answers it with three access() calls per file and a hunt for the trash
// folder, which costs a large folder more than reading it does. The rights come from the mode bits
// (see rights_from_mode); query_update() asks the file system itself.
// Of standard::*, what the views and dialogs read: the rest (a second, symbolic icon, the edit and copy
// names) would be kept with every file of a folder for nothing.
const char* const File::GIO_DEFAULT_ATTRIBUTES =
    "standard::type,standard::name,standard::display-name,standard::is-hidden,standard::is-backup,"
    "standard::is-symlink,standard::symlink-target,standard::target-uri,standard::content-type,"
    "standard::fast-content-type,standard::icon,standard::size,standard::allocated-size,time::modified,unix::mode,"
    "unix::uid,unix::gid";

File::File(const Glib::RefPtr<Gio::File>& location)
    : Glib::ObjectBase("GOFFile"),
      Glib::Object(),
      location_(location),
      directory_(shared_parent(location)),
      uri_(location ? location->get_uri() : "") {}

File::~File() {
  clear_pix();
  if (location_) {
    auto& t = table();
    auto it = t.find(location_->gobj());
    if (it != t.end() && it->second == this) t.erase(it);
  }
  destroy_.emit();
}

GType File::get_type() {
  (void)kGioReady;
  static GType type = [] {
    Glib::RefPtr<File> probe(new File(Gio::File::create_for_path("/")));
    return G_OBJECT_TYPE(probe->gobj());
  }();
  return type;
}

Glib::RefPtr<File> File::lookup(const Glib::RefPtr<Gio::File>& location) {
  if (!location) return {};
  auto& t = table();
  auto it = t.find(location->gobj());
  if (it == t.end()) return {};
  it->second->reference();
  return Glib::RefPtr<File>(it->second);
}

Glib::RefPtr<File> File::get(const Glib::RefPtr<Gio::File>& location) {
  if (!location) return {};
  if (auto found = lookup(location)) return found;
  Glib::RefPtr<File> file(new File(location));
  table().emplace(file->location_->gobj(), file.operator->());
  return file;
}

Glib::RefPtr<File> File::get_by_uri(const std::string& uri) {
  if (uri.empty()) return {};
  return get(Gio::File::create_for_uri(uri));
}

size_t File::live_count() { return table().size(); }

void File::update(const Glib::RefPtr<Gio::FileInfo>& info) {
  if (!info) return;
  info_ = info;
  GFileInfo* i = info->gobj();
  share_icon(i);
  basename_ = g_file_info_has_attribute(i, G_FILE_ATTRIBUTE_STANDARD_NAME) ? g_file_info_get_name(i) : "";
  if (basename_.empty() && location_) basename_ = location_->get_basename();
  const char* display = g_file_info_has_attribute(i, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME)
                            ? g_file_info_get_display_name(i)
                            : nullptr;
  display_name_ = display ? display : basename_;
  file_type_ = g_file_info_get_file_type(i);
  hidden_ = g_file_info_get_attribute_boolean(i, G_FILE_ATTRIBUTE_STANDARD_IS_HIDDEN) ||
            g_file_info_get_attribute_boolean(i, G_FILE_ATTRIBUTE_STANDARD_IS_BACKUP);
  symlink_ = g_file_info_get_attribute_boolean(i, G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK);
  size_ = g_file_info_get_attribute_uint64(i, G_FILE_ATTRIBUTE_STANDARD_SIZE);
  modified_ = static_cast<int64_t>(g_file_info_get_attribute_uint64(i, G_FILE_ATTRIBUTE_TIME_MODIFIED));

  const char* ftype = g_file_info_get_attribute_string(i, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE);
  if (!ftype) ftype = g_file_info_get_attribute_string(i, G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE);
  ftype_ = ftype ? ftype : "";
  formated_type_ = ftype_.empty() ? std::string() : type_description(ftype_);
  if (is_folder()) {
    format_size_.clear();
  } else {
    char* s = g_format_size(size_);
    format_size_ = s;
    g_free(s);
  }
  modified_format_ = 0;
  char* key = g_utf8_collate_key_for_filename(display_name_.c_str(), -1);
  collate_key_ = key;
  g_free(key);

  emblems_.clear();
  if (symlink_) emblems_.emplace_back("emblem-symbolic-link");
  if (!is_readable())
    emblems_.emplace_back("emblem-unreadable");
  else if (!is_writable())
    emblems_.emplace_back("emblem-readonly");

  if (const char* thumb = g_file_info_get_attribute_byte_string(i, G_FILE_ATTRIBUTE_THUMBNAIL_PATH)) {
    thumbnail_path_ = thumb;
    thumb_state_ = ThumbState::READY;
  }
  if (const char* column = g_file_info_get_attribute_string(i, "metadata::vindle-sort-column-id")) {
    static const char* names[] = {"name", "size", "type", "modified"};
    for (int k = 0; k < 4; ++k)
      if (g_strcmp0(column, names[k]) == 0) sort_column_id_ = 3 + k;
  }
  if (const char* reversed = g_file_info_get_attribute_string(i, "metadata::vindle-sort-reversed"))
    sort_reversed_ = g_strcmp0(reversed, "true") == 0;
}

Glib::RefPtr<Gio::Icon> File::get_icon() const {
  // Wrapped on demand: most files of a large folder never have their icon asked for.
  GObject* icon =
      info_ ? g_file_info_get_attribute_object(info_->gobj(), G_FILE_ATTRIBUTE_STANDARD_ICON) : nullptr;
  return icon && G_IS_ICON(icon) ? Glib::wrap(G_ICON(icon), true) : Glib::RefPtr<Gio::Icon>();
}

namespace {
// Bumped whenever the date format changes, so texts made in the old one are made again.
unsigned date_format_generation() {
  static unsigned generation = 1;
  static Preferences* watched = nullptr;
  auto prefs = Preferences::get_default();
  if (prefs.operator->() != watched) {
    // A fresh preferences object (tests make one) may hold another format.
    watched = prefs.operator->();
    ++generation;
    prefs->property_date_format().signal_changed().connect([] { ++generation; });
  }
  return generation;
}
}  // namespace

const std::string& File::get_formated_modified() const {
  const unsigned generation = date_format_generation();
  if (modified_format_ != generation) {
    formated_modified_ = format_time(modified_);
    modified_format_ = generation;
  }
  return formated_modified_;
}

std::string File::get_formated_time(const Glib::RefPtr<Gio::FileInfo>& info, const char* attribute) {
  if (!info || !info->has_attribute(attribute)) return {};
  return format_time(static_cast<int64_t>(info->get_attribute_uint64(attribute)));
}

bool File::ensure_query_info() { return info_ ? true : query_update(); }

bool File::query_update() {
  if (!location_) return false;
  try {
    std::string attributes =
        std::string(GIO_DEFAULT_ATTRIBUTES) +
        ",thumbnail::path,metadata::vindle-sort-column-id,metadata::vindle-sort-reversed";
    update(location_->query_info(attributes, Gio::FILE_QUERY_INFO_NONE));
    return true;
  } catch (const Glib::Error&) {
    return false;
  }
}

bool File::is_folder() const {
  return file_type_ == G_FILE_TYPE_DIRECTORY ||
         (file_type_ != G_FILE_TYPE_REGULAR && ftype_ == "inode/directory");
}

namespace {

bool in_group(guint32 gid) {
  static const std::vector<gid_t> groups = [] {
    std::vector<gid_t> g(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
    if (!g.empty())
      g.resize(static_cast<size_t>(std::max(getgroups(static_cast<int>(g.size()), g.data()), 0)));
    return g;
  }();
  return gid == getegid() || std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// The rights of this process from the mode bits, as the kernel checks them (ACLs aside). `bit` is
// 4 (read), 2 (write) or 1 (execute).
bool rights_from_mode(GFileInfo* info, guint32 bit) {
  const guint32 mode = g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_UNIX_MODE);
  const guint32 uid = g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_UNIX_UID);
  const guint32 gid = g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_UNIX_GID);
  static const uid_t euid = geteuid();
  if (euid == 0) return bit != 1 || (mode & 0111) != 0;
  if (uid == euid) return (mode & (bit << 6)) != 0;
  if (in_group(gid)) return (mode & (bit << 3)) != 0;
  return (mode & bit) != 0;
}

bool access_flag(const Glib::RefPtr<Gio::FileInfo>& info, const char* attribute, guint32 bit) {
  if (!info) return true;
  GFileInfo* i = info->gobj();
  if (g_file_info_has_attribute(i, attribute)) return g_file_info_get_attribute_boolean(i, attribute);
  if (g_file_info_has_attribute(i, G_FILE_ATTRIBUTE_UNIX_MODE)) return rights_from_mode(i, bit);
  // Nothing known against it; the file system refuses when it must.
  return bit != 1;
}

}  // namespace

bool File::is_executable() const {
  if (is_folder() || !access_flag(info_, G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE, 1)) return false;
  return !ftype_.empty() && g_content_type_can_be_executable(ftype_.c_str());
}
bool File::is_readable() const { return access_flag(info_, G_FILE_ATTRIBUTE_ACCESS_CAN_READ, 4); }
bool File::is_writable() const { return access_flag(info_, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE, 2); }

bool File::is_root_network_folder() const { return uri_ == "network:///" || uri_ == "smb:///"; }

bool File::is_smb_server() const {
  if (uri_.rfind("smb://", 0) != 0) return false;
  std::string rest = uri_.substr(6);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  return !rest.empty() && rest.find('/') == std::string::npos;
}

bool File::is_trashed() const { return uri_.rfind("trash://", 0) == 0; }
bool File::is_desktop_file() const { return ftype_ == "application/x-desktop"; }

Glib::RefPtr<Gio::File> File::get_target_location() const {
  if (info_) {
    const char* target =
        g_file_info_get_attribute_string(info_->gobj(), G_FILE_ATTRIBUTE_STANDARD_TARGET_URI);
    if (target && *target) return Gio::File::create_for_uri(target);
  }
  return location_;
}

std::string File::get_display_target_uri() const {
  if (info_) {
    const char* target =
        g_file_info_get_attribute_string(info_->gobj(), G_FILE_ATTRIBUTE_STANDARD_TARGET_URI);
    if (target && *target) return target;
  }
  return uri_;
}

void File::set_icon_loader(IconLoader loader) { icon_loader() = std::move(loader); }

void File::clear_pix() {
  if (pix_) g_object_unref(pix_);
  pix_ = nullptr;
}

void File::update_icon(int size) {
  if (size <= 0) return;
  auto& loader = icon_loader();
  if (!loader) return;
  GdkPixbuf* pix = loader(*this, size);
  clear_pix();
  pix_ = pix;
  pix_size_ = size;
}

void File::set_thumb_state(ThumbState state) {
  if (thumb_state_ == state) return;
  thumb_state_ = state;
  icon_changed_.emit();
}

std::string File::thumbnail_cache_path(const std::string& uri, bool large) {
  char* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1);
  std::string name = std::string(md5) + ".png";
  g_free(md5);
  char* path = g_build_filename(g_get_user_cache_dir(), "thumbnails", large ? "large" : "normal",
                                name.c_str(), nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

bool File::query_thumbnail_update(bool large) {
  std::string found;
  for (bool size_class : {large, !large}) {
    std::string path = thumbnail_cache_path(uri_, size_class);
    GStatBuf st;
    if (g_stat(path.c_str(), &st) != 0) continue;
    // A thumbnail made before the file last changed shows old content.
    if (modified_ > 0 && st.st_mtime < modified_) continue;
    found = path;
    break;
  }
  bool changed = found != thumbnail_path_;
  thumbnail_path_ = found;
  ThumbState state = found.empty() ? (thumb_state_ == ThumbState::READY ? ThumbState::UNKNOWN : thumb_state_)
                                   : ThumbState::READY;
  changed = changed || state != thumb_state_;
  thumb_state_ = state;
  if (changed) icon_changed_.emit();
  return changed;
}

bool File::thumb_can_frame() const {
  return ftype_.rfind("image/svg", 0) != 0 && ftype_ != "image/x-icon" &&
         ftype_ != "image/vnd.microsoft.icon";
}

}  // namespace GOF
