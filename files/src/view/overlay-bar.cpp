/*
 * Shows a short text about the selected or hovered files after a delay. selection_changed and
 * update_hovered drop the work in progress and start one timer, which ends in real_update. That
 * writes what is known at once and, for a single item, may start a slower job: a deep count for a
 * folder or a read of an image's header. generation_ and current_cancellable_ keep results of
 * older jobs off the bar, and hiding the bar cancels whatever is waiting.
 */
#include "files/src/view/overlay-bar.h"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>

#include <algorithm>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "common/time-scale.h"
#include "files/libwidgets/resources.h"
#include "files/src/properties/properties-window.h"

namespace Vindle::View {
namespace {

// In GLib a larger number means less urgent; this ranks behind default idle work, so the bar waits
// for the views.
constexpr int LOW_PRIORITY = 300;

// GLib allocates the text, so the pointer frees it with g_free after the copy into the string.
std::string format_size(uint64_t size) {
  std::unique_ptr<char, decltype(&g_free)> text(g_format_size_full(size, G_FORMAT_SIZE_DEFAULT), &g_free);
  return text.get();
}

// For these files real_update shows just the address, which spares a count or a header read over
// the network.
bool is_network(const Glib::RefPtr<GOF::File>& file) {
  static const std::vector<std::string> schemes = {"smb", "ftp", "sftp", "afp", "dav", "davs", "network"};
  const std::string scheme = file->get_location()->get_uri_scheme();
  return file->is_root_network_folder() || std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

// The name the views show: a trashed item's own name inside the trash ("t1.2.txt") is none the user
// gave it.
std::string shown_name(const Glib::RefPtr<GOF::File>& file) {
  const std::string& display = file->get_display_name();
  return display.empty() ? file->get_basename() : display;
}

}  // namespace

// The bar's present child is taken out first so that the label can share a box with the spinner.
OverlayBar::OverlayBar(Gtk::Overlay& overlay) : Obsidra::Widgets::OverlayBar(overlay) {
  remove();
  box_.pack_start(status_label, true, true, 0);
  box_.pack_start(spinner_, true, true, 0);
  add(box_);
  box_.show();
  // Keeps a show_all on the bar from revealing a spinner that is not running.
  spinner_.set_no_show_all(true);
  // Because hiding cancels, a new update timer must be started after hide(), not before it.
  signal_hide().connect(sigc::mem_fun(*this, &OverlayBar::cancel));
}

OverlayBar::~OverlayBar() {
  *alive_ = false;
  update_timer_.disconnect();
  deep_count_timer_.disconnect();
  cancel_cancellable();
}

// The size covers the files only, as folders are not measured here. 3 files of 1500 bytes in all
// give "3 items selected (1.5 kB)"; with 2 folders, "2 folders and 3 other items (1.5 kB)
// selected".
Glib::ustring OverlayBar::selection_summary(unsigned folders, unsigned files, uint64_t size) {
  if (folders == 0) return Halcyra::format(_("%u items selected (%s)"), files, format_size(size).c_str());
  std::string text = folders > 1 ? Halcyra::format(_("%u folders"), folders) : Halcyra::format(_("%u folder"), folders);
  if (files > 0)
    text += Halcyra::format(ngettext(" and %u other item (%s) selected", " and %u other items (%s) selected", files),
                            files, format_size(size).c_str());
  else
    text += _(" selected");
  return text;
}

// Without unreadable files: "Docs - Folder (2 sub-folders, 5 files, 1.5 kB)". With one, the size
// is a lower bound: "... 1.5 kB approx.) 1 file not readable". If nothing could be read, the file
// count is left out and the size is "unknown size".
Glib::ustring OverlayBar::folder_summary(const Glib::ustring& name, const Glib::ustring& type, unsigned sub_folders,
                                         unsigned files, unsigned unreadable, uint64_t size) {
  std::string text = Halcyra::format("%s - %s (", name.c_str(), type.c_str());
  if (sub_folders > 0) text += Halcyra::format(ngettext("%u sub-folder, ", "%u sub-folders, ", sub_folders), sub_folders);
  if (files > 0 || unreadable == 0) {
    text += Halcyra::format(ngettext("%u file, ", "%u files, ", files), files);
    if (unreadable == 0) return text + format_size(size) + ")";
  }
  text += size > 0 ? Halcyra::format(_("%s approx."), format_size(size).c_str()) : std::string(_("unknown size"));
  text += ") ";
  text += Halcyra::format(ngettext("%u file not readable", "%u files not readable", unreadable), unreadable);
  return text;
}

// Does not stop an earlier timer itself; both callers run cancel() first, so only one update waits
// at a time.
void OverlayBar::start_update_timer(std::function<void()> then) {
  update_timer_ = Glib::signal_timeout().connect(
      [this, then = std::move(then)] {
        update_timer_.disconnect();
        then();
        return false;
      },
      Halcyra::scaled_ms(update_delay_ms), LOW_PRIORITY);
}

// The list is stored even while the bar is disabled, so a later hover update works with the right
// selection.
void OverlayBar::selection_changed(const std::vector<Glib::RefPtr<GOF::File>>& files) {
  pending_files_ = files;
  selection_pending_ = true;
  cancel();
  // Hiding a visible bar runs cancel() again, which would stop the timer if it were already
  // started.
  hide();
  if (!bar_enabled) return;
  start_update_timer([this] {
    take_pending_selection();
    real_update(selected_files_);
  });
}

// The flag tells a new empty selection from none at all, so an empty one also replaces the old
// list.
void OverlayBar::take_pending_selection() {
  if (!selection_pending_) return;
  selected_files_ = std::move(pending_files_);
  pending_files_.clear();
  selection_pending_ = false;
}

void OverlayBar::update_hovered(const Glib::RefPtr<GOF::File>& file) {
  // The cancel below drops the selection's own update, so the hover's update tells of it instead (a
  // folder that finishes loading just after a Select All hovers nothing).
  take_pending_selection();
  cancel();
  if (!bar_enabled) return;
  if (!file) hide();
  start_update_timer([this, file] {
    // Hovering nothing or a selected file describes the whole selection; another file is described
    // alone.
    if (!file || std::find(selected_files_.begin(), selected_files_.end(), file) != selected_files_.end())
      real_update(selected_files_);
    else
      real_update({file});
  });
}

// Stops timers and running jobs but keeps the selection and the text. Cancelling the cancellable
// also drops a deep count, through the handler set in start_deep_count.
void OverlayBar::cancel() {
  update_timer_.disconnect();
  deep_count_timer_.disconnect();
  if (current_cancellable_) current_cancellable_->cancel();
  hide_spinner();
}

void OverlayBar::clear() {
  cancel();
  // Disconnected before the counter is cancelled, so that it cannot report into a cleared bar.
  deep_count_finished_.disconnect();
  if (deep_counter_) deep_counter_->cancel();
  deep_counter_.reset();
  // Makes an image read still under way stale, so its result is dropped.
  ++generation_;
  reset_selection();
  single_file_.reset();
  set_status("");
  hide();
}

void OverlayBar::hide_spinner() {
  spinner_.stop();
  spinner_.hide();
}

void OverlayBar::cancel_cancellable() {
  if (current_cancellable_) current_cancellable_->cancel();
}

void OverlayBar::set_status_now(const Glib::ustring& status) {
  set_status(status);
  update_visibility();
  status_changed_.emit();
}

void OverlayBar::update_visibility() {
  if (bar_enabled && !get_status().empty())
    show();
  else
    hide();
}

// An empty list, or one starting with null, leaves the text empty and so hides the bar. Raising
// generation_ first outdates any earlier image read.
void OverlayBar::real_update(const std::vector<Glib::RefPtr<GOF::File>>& files) {
  ++generation_;
  single_file_.reset();
  folders_ = files_ = 0;
  total_size_ = 0;
  set_status("");
  Glib::ustring text;
  if (!files.empty() && files.front()) {
    if (files.size() > 1) {
      for (const auto& file : files) {
        if (!file) {
          HLOG_WARNING("Null file found in OverlayBar scan_list - this should not happen");
          continue;
        }
        if (file->is_folder()) {
          ++folders_;
        } else {
          ++files_;
          total_size_ += PropertiesWindow::file_real_size(file);
        }
      }
      text = selection_summary(folders_, files_, total_size_);
    } else {
      single_file_ = files.front();
      const auto& file = single_file_;
      const std::string name = shown_name(file);
      if (is_network(file)) {
        text = file->get_display_target_uri();
      } else if (file->is_folder()) {
        text = Halcyra::format("%s - %s", name.c_str(), file->get_formated_type().c_str());
        // Has to come before the spinner is shown, since it hides it, and before the timer starts,
        // since it would stop it.
        cancel();
        spinner_.show();
        spinner_.start();
        // The name and type show at once; the delay saves counting folders the pointer merely
        // passes over.
        deep_count_timer_ = Glib::signal_timeout().connect(
            [this] {
              deep_count_timer_.disconnect();
              start_deep_count();
              return false;
            },
            Halcyra::scaled_ms(deep_count_delay_ms), LOW_PRIORITY);
      } else {
        const std::string size = file->get_format_size().empty()
                                     ? format_size(PropertiesWindow::file_real_size(file))
                                     : file->get_format_size();
        text = Halcyra::format("%s- %s (%s)", name.c_str(), file->get_formated_type().c_str(), size.c_str());
        const std::string& type = file->get_ftype();
        if (type.size() >= 6 && type.compare(0, 6, "image/") == 0) {
          const bool skipped = std::any_of(std::begin(SKIP_IMAGES), std::end(SKIP_IMAGES),
                                           [&](const char* t) { return t && type == t; });
          // Width above 0 is a known size, 0 is not measured, and -1 means measuring failed. The
          // skip list matters only for 0, because a known size needs no read.
          if (file->width > 0 || (file->width == 0 && !skipped))
            Halcyra::spawn(load_resolution(this, alive_, file, generation_), "overlay bar resolution");
        }
      }
    }
  }
  // If load_resolution has already set its text from a known size by now, that fuller text stays.
  if (get_status().empty()) set_status(text);
  update_visibility();
  status_changed_.emit();
}

void OverlayBar::start_deep_count() {
  if (!single_file_) return;
  deep_counter_ = DeepCount::create(single_file_->get_location());
  deep_count_finished_ = deep_counter_->signal_finished().connect(
      sigc::mem_fun(*this, &OverlayBar::update_status_after_deep_count));
  cancel_cancellable();
  current_cancellable_ = Gio::Cancellable::create();
  // Cancelling is the one way to end a count early: it drops the counter and the spinner together.
  // The weak pointer guards against a call after the bar is gone.
  current_cancellable_->signal_cancelled().connect([this, weak = std::weak_ptr<bool>(alive_)] {
    if (weak.expired()) return;
    deep_count_finished_.disconnect();
    if (deep_counter_) deep_counter_->cancel();
    deep_counter_.reset();
    current_cancellable_.reset();
    hide_spinner();
  });
}

void OverlayBar::update_status_after_deep_count() {
  // Let go without cancelling, as cancelling would run the handler that throws away the counter
  // read below.
  current_cancellable_.reset();
  hide_spinner();
  // The local pointer keeps the counter alive until its numbers are in the text.
  auto count = std::move(deep_counter_);
  deep_count_finished_.disconnect();
  if (!count || !single_file_) return;
  const std::string name = shown_name(single_file_);
  set_status_now(folder_summary(name, single_file_->get_formated_type(), count->folder_count, count->file_count,
                                count->unreadable_count, count->total_size));
}

// Storing the size on the file lets the next update show it without reading the image again.
void OverlayBar::on_size_prepared(const Glib::RefPtr<GOF::File>& file, int width, int height) {
  file->width = width;
  file->height = height;
  const std::string size =
      file->get_format_size().empty() ? format_size(PropertiesWindow::file_real_size(file)) : file->get_format_size();
  set_status_now(Halcyra::format("%s (%s — %i × %i)", file->get_formated_type().c_str(), size.c_str(), width, height));
}

// Reads the image's first bytes until its decoder knows the size. Only the read of the current update
// may touch the status: one that ends after a newer selection or hover drops its result. A read that
// fails stops there; a header that tells nothing within the bound marks the file as not measurable.
Halcyra::Task<void> OverlayBar::load_resolution(OverlayBar* self, std::weak_ptr<bool> alive,
                                                Glib::RefPtr<GOF::File> file, unsigned generation) {
  // `alive` is tested first, so `self` is not touched once the bar is destroyed. After each
  // co_await the bar may be gone.
  auto current = [&] { return !alive.expired() && *alive.lock() && self->generation_ == generation; };
  if (file->width > 0) {
    self->on_size_prepared(file, file->width, file->height);
    co_return;
  }
  self->cancel_cancellable();
  // The local copy keeps this read tied to its own cancellable after a newer job has replaced the
  // member.
  auto cancellable = Gio::Cancellable::create();
  self->current_cancellable_ = cancellable;
  auto location = file->get_location();
  Glib::RefPtr<Gio::FileInputStream> stream;
  Glib::RefPtr<Gdk::PixbufLoader> loader;
  try {
    auto pending = Halcyra::gio([&](const Gio::SlotAsyncReady& slot) { location->read_async(slot, cancellable); });
    auto opened = co_await pending;
    stream = location->read_finish(opened);
    loader = Gdk::PixbufLoader::create(file->get_ftype(), true);
  } catch (const Glib::Error& error) {
    if (!Halcyra::is_cancelled(error)) HLOG_WARNING("Error loading image resolution in OverlayBar: %s", error.what().c_str());
  }
  if (stream && loader) {
    bool size_known = false;
    int width = 0, height = 0;
    loader->signal_size_prepared().connect([&](int w, int h) {
      size_known = true;
      width = w;
      height = h;
    });
    std::vector<guint8> buffer(READ_CHUNK);
    int chunks = 0;
    while (!size_known && !cancellable->is_cancelled()) {
      try {
        auto pending = Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
          stream->read_async(buffer.data(), buffer.size(), slot, cancellable);
        });
        auto read = co_await pending;
        const gssize n = stream->read_finish(read);
        // The end of the file without a size leaves width at 0, so a later update tries again.
        if (n <= 0) break;
        // Counted before the write: MAX_CHUNKS chunks reach the decoder, and one more marks the
        // file as failed.
        if (++chunks > MAX_CHUNKS) {
          file->width = file->height = -1;
          HLOG_CRITICAL("Could not determine resolution of file type %s", file->get_ftype().c_str());
          break;
        }
        // The loader emits its size signal during this call, so the loop condition sees the result
        // at once.
        loader->write(buffer.data(), n);
      } catch (const Glib::Error& error) {
        // A file that cannot be read or decoded now will not be at the next chunk either.
        if (error.domain() == GDK_PIXBUF_ERROR)
          file->width = file->height = -1;
        else if (!Halcyra::is_cancelled(error))
          HLOG_WARNING("%s", error.what().c_str());
        break;
      }
    }
    if (size_known && current() && !cancellable->is_cancelled()) self->on_size_prepared(file, width, height);
  }
  if (stream) {
    try {
      stream->close();
    } catch (const Glib::Error& error) {
      HLOG_DEBUG("Error closing stream in load resolution: %s", error.what().c_str());
    }
  }
  if (loader) {
    try {
      // Closing after only part of an image normally raises an error, so it is just logged for
      // debugging.
      loader->close();
    } catch (const Glib::Error& error) {
      HLOG_DEBUG("Error closing loader in load resolution: %s", error.what().c_str());
    }
  }
  // A newer job may have put its own cancellable there; only this read's own may be cleared.
  if (current() && self->current_cancellable_ == cancellable) self->current_cancellable_.reset();
}

}  // namespace Vindle::View
