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

void spin_event_loop() {
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

std::shared_ptr<PrintManager> PrintManager::get_instance() {
  if (!instance) instance = std::make_shared<PrintManager>();
  return instance;
}

void PrintManager::internal_reset() { instance.reset(); }

PrintManager::PrintManager() : settings_(PrintSettings::create()), user_page_setup_(Gtk::PageSetup::create()) {}

PrintManager::~PrintManager() = default;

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
  job->signal_begin_print().connect(
      [this, raw](const Glib::RefPtr<Gtk::PrintContext>& context) { on_begin_print(*raw, context); });
  job->signal_draw_page().connect(
      [this, raw](const Glib::RefPtr<Gtk::PrintContext>& context, int page) { on_draw_page(*raw, context, page); });
  job->signal_create_custom_widget().connect([this, raw] { return on_create_custom_widget(*raw); }, false);
  job->signal_status_changed().connect([this, raw] { on_status_changed(*raw); });
}

void PrintManager::spool_photo(const std::vector<std::shared_ptr<Photo>>& to_print) {
  if (to_print.empty()) return;
  auto job = PrintJob::create(to_print);
  connect_job(job);

  AppWindow* window = AppWindow::get_instance();
  if (window) window->set_busy_cursor();
  cancellable_ = Gio::Cancellable::create();
  if (progress_factory()) progress_dialog_ = progress_factory()(window, _("Printing..."), cancellable_);

  std::optional<std::string> error_message;
  try {
    const Gtk::PrintOperationResult result = window ? job->run(Gtk::PRINT_OPERATION_ACTION_PRINT_DIALOG, *window)
                                                    : job->run(Gtk::PRINT_OPERATION_ACTION_PRINT_DIALOG);
    // The next dialog starts from the paper, orientation and margins used last.
    if (result == Gtk::PRINT_OPERATION_RESULT_APPLY) user_page_setup_ = job->get_default_page_setup();
  } catch (const Glib::Error& error) {
    job->cancel();
    error_message = error.what();
  }

  if (progress_dialog_) {
    progress_dialog_->close();
    progress_dialog_.reset();
  }
  cancellable_.reset();
  // The dialog that held the tab is gone.
  custom_tab_ = nullptr;
  if (window) window->set_normal_cursor();
  if (error_message)
    AppWindow::error_message(Halcyra::format(_("Unable to print photo:\n\n%s"), error_message->c_str()));
}

Gtk::Widget* PrintManager::on_create_custom_widget(PrintJob& job) {
  custom_tab_ = Gtk::manage(new CustomPrintTab(job));
  job.signal_custom_widget_apply().connect([this, &job](Gtk::Widget* widget) { on_custom_widget_apply(job, widget); });
  return custom_tab_;
}

void PrintManager::on_custom_widget_apply(PrintJob& job, Gtk::Widget* widget) {
  auto* tab = dynamic_cast<CustomPrintTab*>(widget);
  if (!tab) return;
  job.set_local_settings(tab->get_local_settings());
  set_global_settings(tab->get_local_settings());
}

void PrintManager::on_status_changed(PrintJob& job) {
  const std::string status = job.get_status_string();
  HLOG_DEBUG("on_status_changed: %s", status.c_str());
  if (progress_dialog_) {
    progress_dialog_->set_status(status);
    spin_event_loop();
  }
}

void PrintManager::report_progress(uint64_t count, uint64_t total) {
  if (progress_dialog_) progress_dialog_->monitor(count, total);
}
