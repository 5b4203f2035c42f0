/*
 * Runs imports one after another and shows their progress in the page's toolbar and in the
 * launcher. A batch that enters an empty queue is scheduled at once; otherwise on_import_complete
 * pops the finished batch from the front and schedules the next. Batches report through signals,
 * whose connections are kept per batch and dropped on completion. A batch has to announce its
 * start before it completes, because on_starting sets the current_batch_ that the completion
 * handler checks.
 */
#include "photos/library/import-queue/import-queue-page.h"

#include <glib/gi18n-lib.h>

#include "common/log.h"
#include "common/printf.h"
#include "photos/dialogs/dialogs.h"
#include "photos/import/batch-import.h"
#include "photos/media/photo-view.h"
#include "photos/media/video-view.h"
#include "photos/util/unity-progress-bar.h"
#include "photos/windows/app-window.h"

// The do/while (0) wrapper makes the macro one statement, so it can be used with a semicolon in an
// unbraced if.
#define QUEUE_ASSERT(expr)                                                   \
  do {                                                                       \
    if (!(expr)) HLOG_FATAL("%s: assertion failed: (%s)", G_STRFUNC, #expr); \
  } while (0)

ImportQueuePage::ImportQueuePage()
    : SinglePhotoPage(_("Importing..."), false), launcher_progress_(UnityProgressBar::get_instance()) {
  launcher_progress_->set_visible(true);
}

ImportQueuePage::~ImportQueuePage() {
  // The handlers capture this, and a batch is shared and may outlive the page, so they are
  // disconnected first.
  batch_connections_.clear();
  // The launcher shows no import once the page that ran them is gone.
  launcher_progress_->reset();
}

void ImportQueuePage::init_collect_ui_filenames(std::vector<std::string>& files) {
  files.push_back("import_queue.ui");
  SinglePhotoPage::init_collect_ui_filenames(files);
}

void ImportQueuePage::init_collect_action_entries(std::vector<ActionEntry>& entries) {
  SinglePhotoPage::init_collect_action_entries(entries);
  entries.push_back({"Stop", "gtk-stop", _("_Stop Import"), "", _("Stop importing photos"), [this] { on_stop(); }});
}

Gtk::Toolbar* ImportQueuePage::get_toolbar() {
  Gtk::Toolbar* toolbar = SinglePhotoPage::get_toolbar();
  // The flag keeps a repeated call from inserting the items twice. If the base returns no toolbar
  // the flag stays unset, and a later call can still build it.
  if (toolbar && !toolbar_built_) {
    toolbar_built_ = true;
    progress_bar_.set_show_text(true);
    progress_item_.set_expand(true);
    progress_item_.add(progress_bar_);
    toolbar->insert(progress_item_, -1);
    separator_.set_draw(false);
    toolbar->insert(separator_, -1);
    stop_button_.set_icon_name("process-stop-symbolic");
    gtk_activatable_set_related_action(GTK_ACTIVATABLE(stop_button_.gobj()), get_action("Stop")->gobj());
    gtk_tool_button_set_use_underline(stop_button_.gobj(), TRUE);
    toolbar->insert(stop_button_, -1);
    toolbar->set_icon_size(Gtk::ICON_SIZE_LARGE_TOOLBAR);
    update_stop_action();
  }
  return toolbar;
}

void ImportQueuePage::enqueue_and_schedule(const std::shared_ptr<BatchImport>& batch, bool allow_user_cancel) {
  // A batch may be queued only once at a time, since its connections and its cancel mark are keyed
  // by its address.
  QUEUE_ASSERT(std::find(queue_.begin(), queue_.end(), batch) == queue_.end());
  // The batch owns its signals and this page its queue: plain pointers keep the two from a cycle.
  BatchImport* raw = batch.get();
  Halcyra::Connections& connections = batch_connections_[raw];
  connections += batch->signal_starting().connect([this, raw] {
    // Turns the raw pointer back into the queue's owning one; a batch that is not queued is
    // ignored.
    for (const auto& queued : queue_)
      if (queued.get() == raw) on_starting(queued);
  });
  connections += batch->signal_preparing().connect([this] { on_preparing(); });
  connections += batch->signal_progress().connect([this](uint64_t done, uint64_t total) { on_progress(done, total); });
  connections += batch->signal_imported().connect(
      [this](const std::shared_ptr<MediaSource>& source, const PixbufPtr& pixbuf, int to_follow) {
        on_imported(source, pixbuf, to_follow);
      });
  connections += batch->signal_fatal_error().connect(
      [](ImportResult, const std::optional<std::string>& message) { AppWindow::error_message(message.value_or("")); });
  connections += batch->signal_import_complete().connect(
      [this, raw](const std::shared_ptr<ImportManifest>&, const std::shared_ptr<BatchImportRoll>&) {
        for (const auto& queued : queue_)
          if (queued.get() == raw) return on_import_complete(queued);
        HLOG_FATAL("%s: a batch that is not queued completed", G_STRFUNC);
      });

  if (!allow_user_cancel) cancel_unallowed_.insert(raw);
  queue_.push_back(batch);
  batch_added_.emit(batch);
  // Only a batch that is alone starts here. Its handlers are already connected, so signals sent
  // from within schedule are not missed.
  if (queue_.size() == 1) batch->schedule();
  update_stop_action();
}

void ImportQueuePage::update_stop_action() {
  // With no current batch the lookup is for null, which is not in the set, so a non-empty queue is
  // enough to enable the action.
  const bool sensitive = !queue_.empty() && !cancel_unallowed_.count(current_batch_.get());
  set_action_sensitive("Stop", sensitive);
}

void ImportQueuePage::on_stop() {
  update_stop_action();
  if (queue_.empty()) return;
  if (AppWindow* window = AppWindow::get_instance()) window->set_busy_cursor();
  // Remembered until the queue has drained, so that on_import_complete knows it has a busy cursor
  // to undo.
  stopped_ = true;
  // A halt may complete a batch at once and so change the queue: halt a copy of it.
  const std::list<std::shared_ptr<BatchImport>> batches = queue_;
  for (const auto& batch : batches) batch->user_halt();
}

void ImportQueuePage::on_starting(const std::shared_ptr<BatchImport>& batch) {
  update_stop_action();
  current_batch_ = batch;
}

void ImportQueuePage::on_preparing() {
  progress_bar_.set_text(_("Preparing to import..."));
  progress_bar_.pulse();
}

// Completed 3 of 12 gives 0.25. A zero total, or a completed count above the total, gives 0.0, so
// both bars receive a value from 0 to 1.
void ImportQueuePage::on_progress(uint64_t completed, uint64_t total) {
  // Nothing measured yet reads as nothing done.
  const double fraction = total > 0 && completed <= total ? double(completed) / double(total) : 0.0;
  progress_bar_.set_fraction(fraction);
  launcher_progress_->set_progress(fraction);
}

void ImportQueuePage::on_imported(const std::shared_ptr<MediaSource>& source, const PixbufPtr& pixbuf, int to_follow) {
  // Only the last item of a group is displayed: with to_follow running 2, 1, 0, the first two
  // calls return here. Nothing is drawn while the page is out of view.
  if (to_follow > 0 || !is_in_view()) return;
  // Without a pixbuf the previous picture stays, while the view and the text still move on to the
  // new item.
  if (pixbuf)
    set_pixbuf(pixbuf, Dimensions(gdk_pixbuf_get_width(pixbuf.get()), gdk_pixbuf_get_height(pixbuf.get())));
  get_view()->clear();
  if (auto photo = std::dynamic_pointer_cast<PhotoSource>(source))
    get_view()->add(std::make_shared<PhotoView>(photo));
  else if (auto video = std::dynamic_pointer_cast<VideoSource>(source))
    get_view()->add(std::make_shared<VideoView>(video));
  progress_bar_.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  progress_bar_.set_text(Halcyra::format(_("Imported %s"), source->get_name().c_str()));
}

void ImportQueuePage::on_import_complete(const std::shared_ptr<BatchImport>& batch) {
  // The batch lives to the end of this handler whatever the queue does.
  const std::shared_ptr<BatchImport> keep = batch;
  QUEUE_ASSERT(keep == current_batch_);
  current_batch_.reset();
  QUEUE_ASSERT(!queue_.empty() && queue_.front() == keep);
  // The batch parameter refers to the queue's own element, which this call destroys, so the lines
  // below use keep.
  queue_.pop_front();
  cancel_unallowed_.erase(keep.get());
  batch_connections_.erase(keep.get());

  if (queue_.empty()) {
    progress_bar_.set_ellipsize(Pango::ELLIPSIZE_NONE);
    progress_bar_.set_text("");
    progress_bar_.set_fraction(0.0);
    launcher_progress_->reset();
    blank_display();
    // The cursor is restored when the last batch is done, not after each halted one.
    if (stopped_)
      if (AppWindow* window = AppWindow::get_instance()) window->set_normal_cursor();
    stopped_ = false;
  } else {
    queue_.front()->schedule();
  }
  update_stop_action();
  // Emitted last, when the queue, the connections and the stop action already reflect the removal
  // and any next batch has been scheduled.
  batch_removed_.emit(keep);
}
