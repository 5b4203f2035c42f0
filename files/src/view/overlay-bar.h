#pragma once
// The status line floating over the bottom of a tab's view: a summary of the selection, or the item
// under the pointer. One folder gets a recursive count after it stayed a second; one image gets its
// pixel size, read from the file's first bytes.
#include <gdkmm/pixbufloader.h>
#include <gtkmm/box.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "files/src/properties/deep-count.h"
#include "platform/files-core/core/gof-file.h"
#include "platform/obsidra/widgets/overlay-bar.h"

namespace Vindle::View {

class OverlayBar : public Obsidra::Widgets::OverlayBar {
 public:
  explicit OverlayBar(Gtk::Overlay& overlay);
  ~OverlayBar() override;

  // False in the list view: no updates are scheduled and the bar stays hidden.
  bool bar_enabled = false;
  // The delays before an update and before a folder's count, and the image read's bounds.
  unsigned update_delay_ms = 200;
  unsigned deep_count_delay_ms = 1000;
  static constexpr int READ_CHUNK = 8192;
  static constexpr int MAX_CHUNKS = 100;

  void selection_changed(const std::vector<Glib::RefPtr<GOF::File>>& files);
  void update_hovered(const Glib::RefPtr<GOF::File>& file);
  void cancel();
  void reset_selection() {
    selected_files_.clear();
    pending_files_.clear();
    selection_pending_ = false;
  }
  // Forgets everything of the folder shown so far (its selection, pending work and text): the tab
  // goes somewhere else.
  void clear();

  // The texts of the bar, for a selection of `folders` folders and `files` other items of `size`
  // bytes, and for a folder after its count.
  static Glib::ustring selection_summary(unsigned folders, unsigned files, uint64_t size);
  static Glib::ustring folder_summary(const Glib::ustring& name, const Glib::ustring& type, unsigned sub_folders,
                                      unsigned files, unsigned unreadable, uint64_t size);

  bool get_spinner_visible() const { return spinner_.get_visible(); }
  bool deep_count_pending() const { return deep_count_timer_.connected(); }
  bool deep_count_running() const { return static_cast<bool>(deep_counter_); }
  // Emitted whenever the status was set from finished work (an update, a count, a pixel size).
  sigc::signal<void()>& signal_status_changed() { return status_changed_; }

 private:
  void real_update(const std::vector<Glib::RefPtr<GOF::File>>& files);
  void start_update_timer(std::function<void()> then);
  void take_pending_selection();
  void start_deep_count();
  void update_status_after_deep_count();
  void cancel_cancellable();
  void hide_spinner();
  void set_status_now(const Glib::ustring& status);
  void update_visibility();
  static Halcyra::Task<void> load_resolution(OverlayBar* self, std::weak_ptr<bool> alive, Glib::RefPtr<GOF::File> file,
                                             unsigned generation);
  void on_size_prepared(const Glib::RefPtr<GOF::File>& file, int width, int height);

  Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Spinner spinner_;
  Glib::RefPtr<Gio::Cancellable> current_cancellable_;
  unsigned folders_ = 0, files_ = 0;
  uint64_t total_size_ = 0;
  Glib::RefPtr<GOF::File> single_file_;
  std::vector<Glib::RefPtr<GOF::File>> selected_files_;
  std::vector<Glib::RefPtr<GOF::File>> pending_files_;
  // A selection whose update has not run yet: a hover in the meantime falls back on it.
  bool selection_pending_ = false;
  std::shared_ptr<DeepCount> deep_counter_;
  Halcyra::ScopedConnection deep_count_finished_;
  sigc::connection update_timer_, deep_count_timer_;
  // Each update starts a new generation; an image read of an older one drops its result.
  unsigned generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  sigc::signal<void()> status_changed_;
};

}  // namespace Vindle::View
