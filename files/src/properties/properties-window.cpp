/*
 * Builds and fills a dialog about a selection of files, with a rename entry as its title when the
 * selection is one writable file. build() lays out what is known at once, starts background counts
 * for folders and leaves the slower rows to fill_later. Finished counts arrive in
 * on_folder_counted, and when none is left update_size_value writes the final figures. Work that
 * waits can end after the window has gone, so it holds a weak alive_ and checks it before touching
 * members again. goffile_, the front of files_, stands for the whole selection, and the two must
 * change together.
 */
#include "files/src/properties/properties-window.h"

#include <glib/gi18n-lib.h>
#include <gdkmm/pixbuf.h>
#include <giomm/themedicon.h>
#include <glibmm/miscutils.h>

#include <algorithm>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "platform/files-core/core/file-utils.h"

namespace Vindle::View {
namespace {

// g_format_size returns a string the caller must free; the text is copied into the result before
// the unique_ptr releases it. Units go by thousands, so 1500000 reads as 1.5 MB.
Glib::ustring format_size(uint64_t size) {
  std::unique_ptr<char, decltype(&g_free)> text(g_format_size(size), &g_free);
  return text.get();
}

// The search goes on behind the inserted text, so a replacement that contains what it replaces
// does not loop. The text looked for must not be empty.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The extra attributes the page shows beyond what a folder load asks for.
constexpr const char* EXTRA_ATTRIBUTES = "time::created,time::access,trash::deletion-date,trash::orig-path";

}  // namespace

PropertiesWindow* PropertiesWindow::create(const std::vector<Glib::RefPtr<GOF::File>>& files,
                                           FM::AbstractDirectoryView& view, Gtk::Window& parent) {
  return new PropertiesWindow(files, view, parent);
}

PropertiesWindow::PropertiesWindow(const std::vector<Glib::RefPtr<GOF::File>>& files, FM::AbstractDirectoryView& view,
                                   Gtk::Window& parent)
    : AbstractPropertiesDialog(_("Properties"), parent), view_(view) {
  // Reversed, so the last file passed in becomes the representative one: a, b, c is kept as c, b,
  // a and goffile_ will be c.
  files_.assign(files.rbegin(), files.rend());
  // Without build() the window has no rows, no counts and no running task. An empty list has no
  // front for goffile_.
  if (files_.empty()) {
    HLOG_CRITICAL("Properties Window constructor called with empty file list");
    return;
  }
  // build() and the handlers use each entry without testing it, so a single null one rules out the
  // whole list.
  if (std::any_of(files_.begin(), files_.end(), [](const auto& f) { return !f; })) {
    HLOG_CRITICAL("Properties Window constructor called with invalid file data (2)");
    return;
  }
  build();
}

// Closing may already have run; a second pass finds the lists empty and does no harm. The timer's
// callback holds this object's bare address, so it must not outlive it.
PropertiesWindow::~PropertiesWindow() {
  on_closing();
  apply_timer_.disconnect();
}

void PropertiesWindow::on_closing() {
  *alive_ = false;
  // Ends the queries that fill_later may be waiting for. The flag cleared above covers the time in
  // which the window is closed but its object still exists; an expired pointer covers the time
  // after.
  lifetime_->cancel();
  // Goes before the counts are cancelled: on_folder_counted erases from deep_counts_, which must
  // not happen while the loop below walks it.
  count_connections_.clear();
  for (auto& count : deep_counts_) count->cancel();
  deep_counts_.clear();
}

// The space a file takes when that is less than its length, as with a sparse file: a length of
// 1000000 with 4096 allocated gives 4096. With a length of 100 and 4096 allocated the result is
// 100. Folders, and files that report 0 allocated, keep their length.
uint64_t PropertiesWindow::file_real_size(const Glib::RefPtr<GOF::File>& file) {
  if (!file) {
    HLOG_CRITICAL("file_real_size: assertion 'gof != NULL' failed");
    return 0;
  }
  const uint64_t size = file->get_size();
  const auto& info = file->get_info();
  if (!info || !info->has_attribute("standard::allocated-size")) return size;
  const uint64_t allocated = info->get_attribute_uint64("standard::allocated-size");
  return allocated > 0 && allocated < size && !file->is_folder() ? allocated : size;
}

// A single number can leave its plural to ngettext; with two numbers in one sentence each
// combination has its own string. One folder and three files give "4 selected items (1 folder and
// 3 files)", and an empty selection gives an empty text.
Glib::ustring PropertiesWindow::selection_text(unsigned folders, unsigned files) {
  if (folders == 0) {
    if (files == 0) return {};
    return Halcyra::format(ngettext("%u file", "%u files", files), files);
  }
  if (files == 0) return Halcyra::format(ngettext("%u folder", "%u folders", folders), folders);
  if (folders == 1)
    return files == 1 ? Halcyra::format(_("%u selected items (%u folder and %u file)"), 2u, 1u, 1u)
                      : Halcyra::format(_("%u selected items (%u folder and %u files)"), 1 + files, 1u, files);
  return files == 1 ? Halcyra::format(_("%u selected items (%u folders and %u file)"), folders + 1, folders, 1u)
                    : Halcyra::format(_("%u selected items (%u folders and %u files)"), folders + files, folders, files);
}

// What was found inside the selected folders, worded like the selection's text but without a
// total. Nothing found gives an empty text, which makes update_contents_row hide the row.
Glib::ustring PropertiesWindow::contents_text(unsigned folders, unsigned files) {
  if (folders == 0) {
    if (files == 0) return {};
    return Halcyra::format(ngettext("%u file", "%u files", files), files);
  }
  if (folders == 1) {
    if (files == 0) return Halcyra::format(_("%u folder"), 1u);
    return files == 1 ? Halcyra::format(_("%u subfolder and %u file"), 1u, 1u)
                      : Halcyra::format(_("%u subfolder and %u files"), 1u, files);
  }
  if (files == 0) return Halcyra::format(_("%u subfolders"), folders);
  return files == 1 ? Halcyra::format(_("%u subfolders and %u file"), folders, 1u)
                    : Halcyra::format(_("%u subfolders and %u files"), folders, files);
}

void PropertiesWindow::build() {
  for (const auto& file : files_) {
    const auto& type = file->get_ftype();
    // Each type is kept once, in the order met; files without a type add nothing.
    if (!type.empty() && std::find(mimes_.begin(), mimes_.end(), type) == mimes_.end()) mimes_.push_back(type);
    if (file->is_folder()) folder_in_selection_ = true;
  }
  // One distinct type isn't enough, because files without a type left no trace in mimes_: a
  // text/plain file beside an untyped one gives one entry, yet ftype_ stays unset.
  if (mimes_.size() == 1 &&
      std::all_of(files_.begin(), files_.end(), [](const auto& f) { return !f->get_ftype().empty(); }))
    ftype_ = mimes_.front();
  goffile_ = files_.front();
  // Creates the size, type and contents labels that the code below writes to, so it comes first.
  construct_info_panel();

  for (const auto& file : files_) {
    if (file->is_root_network_folder()) {
      size_value_->set_markup(_("unknown"));
      continue;
    }
    if (file->is_folder()) {
      ++uncounted_folders_;
      ++selected_folders_;
      auto count = DeepCount::create(file->get_location());
      deep_counts_.push_back(count);
      // The count owns the signal and the signal owns this lambda, so a strong pointer here would
      // keep the count alive forever. deep_counts_ holds it while it runs.
      count_connections_ += count->signal_finished().connect([this, weak = std::weak_ptr<DeepCount>(count)] {
        if (auto c = weak.lock()) on_folder_counted(c);
      });
    } else {
      ++selected_files_;
    }
    // A folder adds its own size here; what lies inside follows in on_folder_counted.
    total_size_ += file_real_size(file);
  }
  if (uncounted_folders_ == 0) {
    update_size_value();
  } else {
    spinner_.start();
    // Runs after each folder that finishes and acts just on the last: with two folders it sees 1,
    // then 0.
    uncounted_folders_changed_.connect([this] {
      if (uncounted_folders_ != 0) return;
      spinner_.hide();
      spinner_.stop();
      update_size_value();
    });
  }

  auto icon = goffile_->get_icon();
  if (!icon) icon = Gio::ThemedIcon::create(goffile_->is_folder() ? "folder" : "text-x-generic");
  gtk_image_set_from_gicon(icon_.gobj(), icon->gobj(), GTK_ICON_SIZE_DIALOG);
  // Takes precedence over the named icon size given above.
  icon_.set_pixel_size(48);
  overlay_emblems(icon_, goffile_->get_emblems());

  if (files_.size() == 1 && goffile_->is_writable()) {
    entry_ = make<Gtk::Entry>();
    // The view holds the name to go back to; reset_entry_text copies it from there into the entry.
    view_.name_before_editing = goffile_->get_info() ? goffile_->get_info()->get_name() : goffile_->get_basename();
    reset_entry_text();
    entry_->signal_activate().connect([this] { rename_file(goffile_, entry_->get_text()); });
    // Leaving the entry renames as Enter does. Connected ahead of the entry's default handler, and
    // returning false lets that handler still do its own work. goffile_ is read at the time of the
    // event, so after a rename it is the new file.
    entry_->signal_focus_out_event().connect(
        [this](GdkEventFocus*) {
          rename_file(goffile_, entry_->get_text());
          return false;
        },
        false);
    header_title = entry_;
  } else {
    auto* label = make<Gtk::Label>(selection_text(selected_folders_, selected_files_));
    label->set_halign(Gtk::ALIGN_START);
    header_title = label;
  }
  create_header_title();

  // Permissions are offered for local files and for the listed remote schemes. A selection of
  // several files gets the page whatever its scheme.
  const std::string scheme = goffile_->get_location()->get_uri_scheme();
  static const std::vector<std::string> remote = {"sftp", "ssh", "ftp", "smb", "dav", "davs", "afp", "afc"};
  if (files_.size() > 1 || goffile_->get_location()->is_native() ||
      std::find(remote.begin(), remote.end(), scheme) != remote.end())
    construct_perm_panel();

  // Reveals every child, so rows that must stay hidden are hidden after it and not before.
  show_all();
  if (uncounted_folders_ == 0) spinner_.hide();
  if (files_.size() >= 2) {
    type_key_->hide();
    type_value_->hide();
  } else if (ftype_) {
    type_value_->set_markup(escape_markup(goffile_->get_formated_type()));
  }
  if (entry_ && !view_.is_in_recent()) {
    const auto [start, end] = Zilm::FileUtils::get_rename_region(entry_->get_text(), goffile_->is_folder());
    entry_->select_region(start, end);
  }
  update_contents_row();
  // Gets a weak pointer to the flag along with the bare window pointer, which it may use only
  // while the flag says so.
  Halcyra::spawn(fill_later(this, alive_), "properties rows");
}

// Returns the row it filled, not the next free one, so a caller can fetch the value label again at
// column 1. The value is markup: plain text has to be escaped by the caller.
int PropertiesWindow::add_row(const Glib::ustring& key, const Glib::ustring& markup, int width) {
  auto* key_label = make<KeyLabel>(key);
  info_grid.attach(*key_label, 0, next_row_, 1, 1);
  info_grid.attach_next_to(*make<ValueLabel>(markup), *key_label, Gtk::POS_RIGHT, width, 1);
  return next_row_++;
}

void PropertiesWindow::construct_info_panel() {
  auto* size_key = make<KeyLabel>(_("Size:"));
  info_grid.attach(*size_key, 0, 1, 1, 1);
  // The spinner shares the cell with the size and is shown while folders are being counted. The
  // box is one column wide, which leaves column 2 of this row for the warning icon that
  // update_size_value may add.
  auto* size_box = make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  size_value_ = make<ValueLabel>("");
  size_box->pack_start(spinner_, false, false);
  size_box->pack_start(*size_value_, false, false);
  info_grid.attach(*size_box, 1, 1, 1, 1);

  type_key_ = make<KeyLabel>(_("Type:"));
  type_value_ = make<ValueLabel>("");
  info_grid.attach(*type_key_, 0, 2, 1, 1);
  info_grid.attach_next_to(*type_value_, *type_key_, Gtk::POS_RIGHT, 3, 1);

  contents_key_ = make<KeyLabel>(_("Contains:"));
  contents_value_ = make<ValueLabel>("");
  info_grid.attach(*contents_key_, 0, 3, 1, 1);
  info_grid.attach_next_to(*contents_value_, *contents_key_, Gtk::POS_RIGHT, 3, 1);
}

// The common type if there is one, else the distinct types joined, as in "text/plain, image/png".
// The joined form needs a default application and a representative that isn't a folder.
Glib::ustring PropertiesWindow::type_text() const {
  if (ftype_) return *ftype_;
  if (view_.get_default_app() && !goffile_->is_folder()) {
    std::string joined;
    for (const auto& m : mimes_) joined += (joined.empty() ? "" : ", ") + m;
    return joined;
  }
  return _("Unknown");
}

// The rows after "Contains:" need attributes the folder load does not bring, and the usage section
// needs the file system's numbers: both are asked here without holding the main loop.
Halcyra::Task<void> PropertiesWindow::fill_later(PropertiesWindow* self, std::weak_ptr<bool> alive) {
  // Copied out, like the location, because the window may be gone while the query is pending and
  // self could not be read then.
  auto lifetime = self->lifetime_;
  Glib::RefPtr<Gio::FileInfo> info;
  auto location = self->goffile_->get_location();
  try {
    auto pending = Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
      location->query_info_async(slot, lifetime, EXTRA_ATTRIBUTES, Gio::FILE_QUERY_INFO_NONE);
    });
    auto result = co_await pending;
    info = location->query_info_finish(result);
  } catch (const Glib::Error& error) {
    // A failure leaves info null and the rest of the rows are still added; cancelling is expected
    // on close and not logged.
    if (!Halcyra::is_cancelled(error)) HLOG_DEBUG("%s", error.what().c_str());
  }
  // Repeated after each wait in this function, before self is used again.
  if (alive.expired() || !*alive.lock()) co_return;

  // Every trashed file's original folder, to tell whether they all came from one place.
  std::vector<std::string> original_parents;
  if (info && info->has_attribute("trash::orig-path")) {
    for (const auto& file : self->files_) {
      std::string orig;
      // The query above already brought this file's path, so it isn't asked for twice.
      if (file == self->goffile_) {
        orig = info->get_attribute_byte_string("trash::orig-path");
      } else {
        try {
          auto loc = file->get_location();
          auto pending = Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
            loc->query_info_async(slot, lifetime, "trash::orig-path", Gio::FILE_QUERY_INFO_NONE);
          });
          auto result = co_await pending;
          auto other = loc->query_info_finish(result);
          if (other->has_attribute("trash::orig-path")) orig = other->get_attribute_byte_string("trash::orig-path");
        } catch (const Glib::Error& error) {
          if (!Halcyra::is_cancelled(error)) HLOG_DEBUG("%s", error.what().c_str());
        }
        if (alive.expired() || !*alive.lock()) co_return;
      }
      // A file without a known path adds an empty entry instead of being skipped, so it counts as
      // a different folder and the row says "Unknown".
      original_parents.push_back(orig.empty() ? std::string() : Glib::path_get_dirname(orig));
    }
  }
  self->add_info_rows(info);
  if (self->goffile_->is_trashed()) {
    Glib::ustring value = _("Unknown");
    // /docs/a.txt and /docs/b.txt both give /docs, which is then shown as a link; one file from
    // elsewhere turns the value into "Unknown".
    if (!original_parents.empty() && !original_parents.front().empty() &&
        std::all_of(original_parents.begin(), original_parents.end(),
                    [&](const auto& p) { return p == original_parents.front(); })) {
      auto folder = Gio::File::create_for_path(original_parents.front());
      value = link_markup(folder->get_uri(), folder->get_parse_name());
    }
    self->add_row(_("Original Location:"), value);
  }
  if (self->view_.get_default_app() && !self->goffile_->is_folder()) self->create_open_with_choice(self->next_row_++);

  const auto& file_info = self->goffile_->get_info();
  const bool can_unmount = file_info && file_info->get_attribute_boolean("mountable::can-unmount");
  auto target = self->goffile_->get_target_location();
  // The usage section is for selections with a folder in them, or for a single item that can be
  // unmounted or that points to the root of the file system.
  if (self->folder_in_selection_ ||
      (self->files_.size() == 1 && (can_unmount || (target && target->get_uri() == "file:///")))) {
    Glib::RefPtr<Gio::FileInfo> fs;
    try {
      auto pending = Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
        target->query_filesystem_info_async(slot, lifetime, "filesystem::*");
      });
      auto result = co_await pending;
      fs = target->query_filesystem_info_finish(result);
    } catch (const Glib::Error& error) {
      if (!Halcyra::is_cancelled(error)) HLOG_WARNING("error: %s", error.what().c_str());
    }
    if (alive.expired() || !*alive.lock()) co_return;
    if (fs) {
      self->create_storage_bar(fs, self->next_row_);
      // Counts that finished before the bar existed could not show in it, so it is given the total
      // reached so far. Later ones arrive through update_size_value.
      self->update_selection_usage(self->total_size_);
    }
  }
  // Shows the new rows but also brings back what build() had hidden, so the same hiding is
  // repeated below.
  self->info_grid.show_all();
  self->update_contents_row();
  if (self->uncounted_folders_ == 0) self->spinner_.hide();
  if (self->files_.size() >= 2) {
    self->type_key_->hide();
    self->type_value_->hide();
  }
  // Set before the signal, so a handler that looks at the flag finds it true.
  self->info_ready_ = true;
  self->info_ready_signal_.emit();
}

// Times, resolution and link target describe one file and are left out for a larger selection; the
// type and the common location are shown for both.
void PropertiesWindow::add_info_rows(const Glib::RefPtr<Gio::FileInfo>& info) {
  const bool one = files_.size() == 1;
  if (one) {
    auto created = GOF::File::get_formated_time(info, "time::created");
    if (!created.empty()) add_row(_("Created:"), escape_markup(created));
    const auto& modified = goffile_->get_formated_modified();
    if (!modified.empty()) add_row(_("Modified:"), escape_markup(modified));
    auto accessed = GOF::File::get_formated_time(info, "time::access");
    if (!accessed.empty()) add_row(_("Last Access:"), escape_markup(accessed));
    if (goffile_->is_trashed() && info && info->has_attribute("trash::deletion-date"))
      add_row(_("Deleted:"), escape_markup(info->get_attribute_as_string("trash::deletion-date")));
  }
  const Glib::ustring type = type_text();
  add_row(_("Mimetype:"), escape_markup(type));
  // A plain search in the type's text, so any type with "image" in it qualifies.
  if (one && type.find("image") != Glib::ustring::npos) {
    // Dimensions found by an earlier read stay in the file's record and spare decoding the image
    // again.
    if (goffile_->width >= 1) {
      add_row(_("Resolution:"), Halcyra::format("%d × %d px", goffile_->width, goffile_->height));
    } else {
      const int row = add_row(_("Resolution:"), _("Loading…"));
      // Kept so that get_resolution can replace the placeholder once the image has been decoded.
      resolution_value_ = dynamic_cast<ValueLabel*>(info_grid.get_child_at(1, row));
      Halcyra::spawn(get_resolution(this, alive_, goffile_), "properties resolution");
    }
  }

  // One parent folder for the whole selection, or no "Location:" row.
  auto parent = goffile_->get_directory();
  const bool same_parent = parent && std::all_of(files_.begin(), files_.end(), [&](const auto& f) {
                             return f->get_directory() && f->get_directory()->equal(parent);
                           });
  if (same_parent) {
    Glib::ustring markup;
    if (view_.is_in_recent()) {
      std::string uri = replace_all(goffile_->get_display_target_uri(), "%20", " ");
      const std::string name = replace_all(goffile_->get_display_name(), "%20", " ");
      if (uri.size() >= name.size()) uri.erase(uri.size() - name.size());
      uri = replace_all(uri, "%20", " ");
      const std::string shown = uri.size() > 8 ? uri.substr(7, uri.size() - 8) : std::string();
      markup = link_markup(uri, shown);
    } else {
      markup = link_markup(parent->get_uri(), parent->get_parse_name());
    }
    const int row = add_row(_("Location:"), markup);
    if (auto* value = dynamic_cast<Gtk::Label*>(info_grid.get_child_at(1, row))) {
      // Shortening in the middle keeps both the start of a long path and its last folder in view.
      value->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
      value->set_max_width_chars(32);
    }
  }
  const auto& file_info = goffile_->get_info();
  if (one && goffile_->is_symlink() && file_info)
    add_row(_("Target:"), escape_markup(file_info->get_symlink_target()));
}

// A read that ends after the window went drops its result; one that fails says so in the row.
Halcyra::Task<void> PropertiesWindow::get_resolution(PropertiesWindow* self, std::weak_ptr<bool> alive,
                                                     Glib::RefPtr<GOF::File> file) {
  auto cancellable = self->cancellable_;
  // Starts as the failure text and is replaced only after a complete decode, so an error at any
  // step ends with this text.
  Glib::ustring text = _("Could not be determined");
  auto location = file->get_location();
  Glib::RefPtr<Gio::FileInputStream> stream;
  try {
    auto opening = Halcyra::gio(
        [&](const Gio::SlotAsyncReady& slot) { location->read_async(slot, cancellable); });
    auto opened = co_await opening;
    stream = location->read_finish(opened);
    // Decoding is a plain C call, hence the variant that hands over a callback and its data
    // instead of a slot.
    auto decoding = Halcyra::gio_c([&](GAsyncReadyCallback callback, gpointer data) {
      gdk_pixbuf_new_from_stream_async(G_INPUT_STREAM(stream->gobj()), cancellable->gobj(), callback, data);
    });
    auto decoded = co_await decoding;
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream_finish(decoded->gobj(), &error);
    // A null image comes with an error set, and throw_exception takes that over. A valid one is
    // owned here and released once its dimensions have been read.
    if (!pixbuf) Glib::Error::throw_exception(error);
    file->width = gdk_pixbuf_get_width(pixbuf);
    file->height = gdk_pixbuf_get_height(pixbuf);
    g_object_unref(pixbuf);
    text = Halcyra::format("%d × %d px", file->width, file->height);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Error loading image resolution in PropertiesWindow: %s", error.what().c_str());
  }
  // Closed before the window is checked, so the stream is closed even when nobody is left to show
  // the result. A failure to close doesn't change the text.
  if (stream) {
    try {
      stream->close();
    } catch (const Glib::Error& error) {
      HLOG_DEBUG("Error closing stream in get_resolution: %s", error.what().c_str());
    }
  }
  if (alive.expired() || !*alive.lock()) co_return;
  if (self->resolution_value_) self->resolution_value_->set_markup(escape_markup(text));
}

// Called when no folder is left to count: directly from build() if none needed counting, else by
// the handler that watches the counter.
void PropertiesWindow::update_size_value() {
  size_value_->set_markup(escape_markup(format_size(total_size_)));
  contents_value_->set_markup(escape_markup(contents_text(contained_folders_, contained_files_)));
  update_selection_usage(total_size_);
  if (unreadable_files_ > 0) {
    // Made once, on first need; later calls just renew its text.
    if (!size_warning_) {
      size_warning_ = make<Gtk::Image>();
      size_warning_->set_from_icon_name("help-info-symbolic", Gtk::ICON_SIZE_MENU);
      size_warning_->set_halign(Gtk::ALIGN_START);
      size_warning_->set_hexpand(true);
      info_grid.attach(*size_warning_, 2, 1, 1, 1);
    }
    size_warning_->set_tooltip_markup(
        Glib::ustring("<b>") + _("Actual Size Could Be Larger") + "</b>\n" +
        Halcyra::format(ngettext("%i file could not be read due to permissions or other errors.",
                                 "%i files could not be read due to permissions or other errors.", unreadable_files_),
                        unreadable_files_));
    // The page may have been shown already, and a widget added after that stays hidden until it is
    // shown itself.
    size_warning_->show();
  }
  update_contents_row();
}

// The row makes sense when the selection is folders only: two folders and a file give 3 <= 2, so
// it stays hidden. It must run again after each show_all and after the text changes.
void PropertiesWindow::update_contents_row() {
  const bool shown = files_.size() <= selected_folders_ && !contents_value_->get_text().empty();
  contents_key_->set_visible(shown);
  contents_value_->set_visible(shown);
}

void PropertiesWindow::set_uncounted_folders(int n) {
  uncounted_folders_ = n;
  uncounted_folders_changed_.emit();
}

void PropertiesWindow::on_folder_counted(const std::shared_ptr<DeepCount>& count) {
  // The caller still holds the count, so removing it from the list does not destroy it while its
  // signal is being delivered.
  deep_counts_.erase(std::remove(deep_counts_.begin(), deep_counts_.end(), count), deep_counts_.end());
  total_size_ += count->total_size;
  unreadable_files_ += count->unreadable_count;
  if (static_cast<int>(contained_files_) + uncounted_folders_ == count->unreadable_count)
    size_value_->set_markup(_("unknown"));
  contained_folders_ += count->folder_count;
  contained_files_ += count->file_count;
  // Comes last: reaching 0 makes the handler from build() write the totals at once, and they must
  // already include this folder.
  set_uncounted_folders(uncounted_folders_ - 1);
}

// An empty name means going back to the one the view remembers. There may be no entry at all,
// since only a single writable file gets one.
void PropertiesWindow::reset_entry_text(const std::string& new_name) {
  if (!new_name.empty()) view_.name_before_editing = new_name;
  if (entry_) entry_->set_text(view_.name_before_editing);
}

void PropertiesWindow::rename_file(const Glib::RefPtr<GOF::File>& file, const std::string& new_name) {
  const std::string original = file->get_info() ? file->get_info()->get_name() : file->get_basename();
  // Remembered again before each attempt, so a failed rename goes back to the current name and not
  // to the one from when the window opened.
  view_.name_before_editing = original;
  if (new_name.empty()) {
    reset_entry_text();
    return;
  }
  // Leaving the entry without an edit ends here and asks nothing of the view.
  if (new_name == original) return;
  view_.proposed_name = new_name;
  // The view may answer after the window is gone; the callback then does nothing with the bare
  // this it holds.
  std::weak_ptr<bool> alive = alive_;
  view_.set_file_display_name(file->get_location(), new_name,
                              [this, alive](const Glib::RefPtr<Gio::File>& old, const Glib::RefPtr<Gio::File>& renamed) {
                                if (!alive.expired() && *alive.lock()) after_rename(old, renamed);
                              });
}

void PropertiesWindow::after_rename(const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>& renamed) {
  // No new location means the rename did not happen, so the entry goes back to the old name.
  if (!renamed) {
    reset_entry_text();
    return;
  }
  reset_entry_text(renamed->get_basename());
  // Both are replaced together, so that goffile_ remains the front of the list; fill_later
  // compares the two to recognise the representative file.
  goffile_ = GOF::File::get(renamed);
  files_.front() = goffile_;
}

}  // namespace Vindle::View
