#pragma once
// The one page that runs the library window's batch imports, one after the other in the order they
// were queued, and shows the running one: a progress bar in the toolbar (mirrored on the launcher),
// the last photo or video imported, and Stop, which halts every queued batch. Main loop only.
#include <gtkmm/progressbar.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/toolitem.h>

#include <list>
#include <map>
#include <memory>
#include <set>

#include "common/connections.h"
#include "photos/pages/photo/single-photo-page.h"

class BatchImport;
class UnityProgressBar;

class ImportQueuePage : public SinglePhotoPage {
 public:
  ImportQueuePage();
  ~ImportQueuePage() override;

  // The batch must not be queued yet; it starts at once when the queue was empty.
  void enqueue_and_schedule(const std::shared_ptr<BatchImport>& batch, bool allow_user_cancel);
  int get_batch_count() const { return int(queue_.size()); }
  const std::shared_ptr<BatchImport>& get_current_batch() const { return current_batch_; }
  Gtk::ProgressBar& get_progress_bar() { return progress_bar_; }
  void on_stop();

  Gtk::Toolbar* get_toolbar() override;

  sigc::signal<void(const std::shared_ptr<BatchImport>&)>& signal_batch_added() { return batch_added_; }
  sigc::signal<void(const std::shared_ptr<BatchImport>&)>& signal_batch_removed() { return batch_removed_; }

 protected:
  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override;

 private:
  void on_starting(const std::shared_ptr<BatchImport>& batch);
  void on_preparing();
  void on_progress(uint64_t completed, uint64_t total);
  void on_imported(const std::shared_ptr<MediaSource>& source, const PixbufPtr& pixbuf, int to_follow);
  void on_import_complete(const std::shared_ptr<BatchImport>& batch);
  void update_stop_action();

  std::list<std::shared_ptr<BatchImport>> queue_;
  std::set<const BatchImport*> cancel_unallowed_;
  std::shared_ptr<BatchImport> current_batch_;
  Gtk::ProgressBar progress_bar_;
  Gtk::ToolItem progress_item_;
  Gtk::SeparatorToolItem separator_;
  Gtk::ToolButton stop_button_;
  bool toolbar_built_ = false;
  bool stopped_ = false;
  std::shared_ptr<UnityProgressBar> launcher_progress_;
  std::map<const BatchImport*, Halcyra::Connections> batch_connections_;
  sigc::signal<void(const std::shared_ptr<BatchImport>&)> batch_added_;
  sigc::signal<void(const std::shared_ptr<BatchImport>&)> batch_removed_;
};
