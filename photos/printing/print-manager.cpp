#include "photos/printing/print-manager.h"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>

#include "common/log.h"
#include "common/printf.h"
#include "photos/photo/photo.h"
#include "photos/printing/custom-print-tab.h"
#include "photos/windows/app-window.h"

namespace {

std::shared_ptr<PrintManager> instance;

// A source that runs only when its ready time is set: its callback is the whole dispatch.
gboolean dispatch_wake(GSource*, GSourceFunc callback, gpointer data) { return callback(data); }

}  // namespace

std::shared_ptr<PrintManager> PrintManager::get_instance() {
  if (!instance) instance = std::make_shared<PrintManager>();
  return instance;
}

GSourceFuncs PrintManager::status_wake_funcs = {nullptr, nullptr, &dispatch_wake, nullptr, nullptr, nullptr};

void PrintManager::internal_reset() { instance.reset(); }

PrintManager::PrintManager() : settings_(PrintSettings::create()), user_page_setup_(Gtk::PageSetup::create()) {}

PrintManager::~PrintManager() {
  // A print still running ends without calling back into a manager that is gone.
  job_done_.disconnect();
  job_connections_.clear();
  if (job_) job_->cancel();
}

void PrintManager::set_global_settings(std::shared_ptr<PrintSettings> settings) {
  if (!settings) return;
  settings_ = std::move(settings);
  settings_->save();
}

void PrintManager::connect_job(const Glib::RefPtr<PrintJob>& job) {
  job->set_unit(Gtk::UNIT_INCH);
  job->set_custom_tab_label(_("Image Settings"));
  job->set_n_pages(1);
  if (auto photo = job->get_source_photo()) job->set_job_name(photo->get_name());
  job->set_default_page_setup(user_page_setup_);
  if (printer_settings_) job->set_print_settings(printer_settings_);
  PrintJob* raw = job.get();
  job_connections_.clear();
  job_connections_ += job->signal_begin_print().connect(
      [this, raw](const Glib::RefPtr<Gtk::PrintContext>& context) { on_begin_print(*raw, context); });
  job_connections_ +=
      job->signal_draw_page().connect([this, raw](const Glib::RefPtr<Gtk::PrintContext>& context, int page) {
        on_draw_page(*raw, context, page);
      });
  job_connections_ += job->signal_create_custom_widget().connect(
      [this, raw] { return on_create_custom_widget(*raw); }, false);
  // The print-to-file module reports the job's end from its own callbacks: the handler only wakes the
  // main loop, allocating nothing, and the work runs from the wake's own dispatch.
  status_wake_.reset(g_source_new(&status_wake_funcs, sizeof(GSource)));
  g_source_set_callback(status_wake_.get(), &PrintManager::on_status_wake, this, nullptr);
  g_source_attach(status_wake_.get(), nullptr);
  job_connections_ += job->signal_status_changed().connect([this] {
    if (status_wake_) g_source_set_ready_time(status_wake_.get(), 0);
  });
}

void PrintManager::spool_photo(const std::vector<std::shared_ptr<Photo>>& to_print) {
  if (to_print.empty()) return;
  // One spooling at a time: the dialog of the running one is up, or its pages are being drawn.
  if (job_) {
    HLOG_DEBUG("spool_photo: a print is already running");
    return;
  }
  auto job = PrintJob::create(to_print);
  connect_job(job);
  // The dialog and the pages run from the main loop, which goes on meanwhile; the run ends after
  // "done", once the printer has the pages.
  job->set_allow_async(true);
  job_ = job;
  job_done_ = job->signal_done().connect([this](Gtk::PrintOperationResult result) { on_done(result); });

  AppWindow* window = AppWindow::get_instance();
  if (window) window->set_busy_cursor();
  cancellable_ = Gio::Cancellable::create();
  if (progress_factory()) progress_dialog_ = progress_factory()(window, _("Printing..."), cancellable_);

  try {
    if (window)
      job->run(Gtk::PRINT_OPERATION_ACTION_PRINT_DIALOG, *window);
    else
      job->run(Gtk::PRINT_OPERATION_ACTION_PRINT_DIALOG);
  } catch (const Glib::Error& error) {
    // Failed before it began: no "done" follows.
    job->cancel();
    finish_spooling(error.what());
  }
}

void PrintManager::on_done(Gtk::PrintOperationResult result) {
  if (!job_) return;
  if (result == Gtk::PRINT_OPERATION_RESULT_ERROR) {
    GError* error = nullptr;
    gtk_print_operation_get_error(GTK_PRINT_OPERATION(job_->gobj()), &error);
    done_error_ = error ? error->message : _("Unknown error");
    g_clear_error(&error);
  }
  // The next dialog starts from the paper, orientation and margins used last.
  if (result == Gtk::PRINT_OPERATION_RESULT_APPLY) user_page_setup_ = job_->get_default_page_setup();
  done_ = true;
  // The pages are drawn, but the printer may still be taking them in: the spooling ends with that.
  if (job_->is_finished()) finish_spooling(done_error_);
}

void PrintManager::finish_spooling(std::optional<std::string> error_message) {
  done_ = false;
  done_error_.reset();
  if (progress_dialog_) {
    progress_dialog_->close();
    progress_dialog_.reset();
  }
  cancellable_.reset();
  // The dialog that held the tab is gone.
  custom_tab_ = nullptr;
  job_connections_.clear();
  job_done_.disconnect();
  status_wake_.reset();
  // Maybe inside one of the job's signals, whose emission holds a reference of its own.
  job_.reset();
  if (AppWindow* window = AppWindow::get_instance()) window->set_normal_cursor();
  if (error_message)
    AppWindow::error_message(Halcyra::format(_("Unable to print photo:\n\n%s"), error_message->c_str()));
}

Gtk::Widget* PrintManager::on_create_custom_widget(PrintJob& job) {
  custom_tab_ = Gtk::manage(new CustomPrintTab(job));
  job_connections_ += job.signal_custom_widget_apply().connect(
      [this, &job](Gtk::Widget* widget) { on_custom_widget_apply(job, widget); });
  return custom_tab_;
}

void PrintManager::on_custom_widget_apply(PrintJob& job, Gtk::Widget* widget) {
  auto* tab = dynamic_cast<CustomPrintTab*>(widget);
  if (!tab) return;
  job.set_local_settings(tab->get_local_settings());
  set_global_settings(tab->get_local_settings());
}

gboolean PrintManager::on_status_wake(gpointer self) {
  auto* manager = static_cast<PrintManager*>(self);
  g_source_set_ready_time(manager->status_wake_.get(), -1);
  if (manager->job_) manager->on_status_changed(*manager->job_.get());
  return G_SOURCE_CONTINUE;
}

void PrintManager::on_status_changed(PrintJob& job) {
  const std::string status = job.get_status_string();
  HLOG_DEBUG("on_status_changed: %s", status.c_str());
  if (progress_dialog_) progress_dialog_->set_status(status);
  if (done_ && job.is_finished()) finish_spooling(done_error_);
}

void PrintManager::report_progress(uint64_t count, uint64_t total) {
  if (progress_dialog_) progress_dialog_->monitor(count, total);
}
