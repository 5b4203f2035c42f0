#pragma once
// The one entry for printing photos. It keeps the global print settings (saved to the settings store
// whenever they change) and, for the rest of the run, the page setup the last print used; it builds a
// print job for the photos it is given, shows the print dialog with the "Image Settings" tab, and lays
// out and draws the pages while the job prints. The dialog and the pages run from the main loop: a
// spooling returns at once and ends when the job is done. Main loop only.
#include <giomm/cancellable.h>
#include <gtkmm/pagesetup.h>
#include <gtkmm/printcontext.h>
#include <gtkmm/printsettings.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/printing/print-job.h"
#include "photos/printing/print-progress.h"

class CustomPrintTab;
class Photo;

class PrintManager {
 public:
  static std::shared_ptr<PrintManager> get_instance();
  // Test-only: the next get_instance makes a fresh manager.
  static void internal_reset();

  PrintManager();
  ~PrintManager();
  PrintManager(const PrintManager&) = delete;
  PrintManager& operator=(const PrintManager&) = delete;

  // Prints through the print dialog; nothing happens for no photos, nor while another print runs.
  void spool_photo(const std::vector<std::shared_ptr<Photo>>& to_print);

  std::shared_ptr<PrintSettings> get_global_settings() const { return settings_; }
  // Kept and saved at once.
  void set_global_settings(std::shared_ptr<PrintSettings> settings);
  std::vector<std::shared_ptr<StandardPrintSize>> get_standard_sizes() const { return get_standard_print_sizes(); }

  // The paper, orientation and margins the next print dialog starts from.
  Glib::RefPtr<Gtk::PageSetup> get_user_page_setup() const { return user_page_setup_; }
  // The printer and its options the next print dialog starts from; the toolkit's choice when none.
  void set_printer_settings(const Glib::RefPtr<Gtk::PrintSettings>& settings) { printer_settings_ = settings; }
  // The progress window of a spooling; without a factory none is shown.
  // Held apart from the instance, so the program can join it before the toolkit is up (making the
  // instance needs the toolkit).
  static void set_progress_factory(PrintProgress::Factory factory) { progress_factory() = std::move(factory); }
  // The tab of the dialog being shown, or null.
  CustomPrintTab* get_custom_tab() const { return custom_tab_; }
  // Present while a spooling runs, from spool_photo until the job is done.
  Glib::RefPtr<Gio::Cancellable> get_cancellable() const { return cancellable_; }

  // Connects the job's "begin-print", "draw-page", "create-custom-widget" and "status-changed" to the
  // handlers below.
  void connect_job(const Glib::RefPtr<PrintJob>& job);

  void on_begin_print(PrintJob& job, const Glib::RefPtr<Gtk::PrintContext>& context);
  void on_draw_page(PrintJob& job, const Glib::RefPtr<Gtk::PrintContext>& context, int page_num);
  // The canvas in inches on the page. False, with the print cancelled and the error shown, when the
  // photo cannot be rendered.
  bool fit_image_to_canvas(Photo& photo, double x, double y, double canvas_width, double canvas_height,
                           bool crop_to_fill, PrintJob& job, const Glib::RefPtr<Gtk::PrintContext>& context);
  // The title centred on x with its bottom near y, in inches, on a light box.
  void add_title_to_canvas(double x, double y, const std::string& title, PrintJob& job,
                           const Glib::RefPtr<Gtk::PrintContext>& context);

 private:
  Gtk::Widget* on_create_custom_widget(PrintJob& job);
  void on_custom_widget_apply(PrintJob& job, Gtk::Widget* widget);
  void on_status_changed(PrintJob& job);
  static gboolean on_status_wake(gpointer self);
  void on_done(Gtk::PrintOperationResult result);
  void finish_spooling(std::optional<std::string> error_message);
  bool is_cancelled() const { return cancellable_ && cancellable_->is_cancelled(); }
  void report_progress(uint64_t count, uint64_t total);

  std::shared_ptr<PrintSettings> settings_;
  Glib::RefPtr<Gtk::PageSetup> user_page_setup_;
  Glib::RefPtr<Gtk::PrintSettings> printer_settings_;
  static PrintProgress::Factory& progress_factory() {
    static PrintProgress::Factory factory;
    return factory;
  }
  CustomPrintTab* custom_tab_ = nullptr;
  std::unique_ptr<PrintProgress> progress_dialog_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  Glib::RefPtr<PrintJob> job_;
  // The job's "done" came, with its error if any.
  bool done_ = false;
  std::optional<std::string> done_error_;
  struct SourceDeleter {
    void operator()(GSource* source) const {
      g_source_destroy(source);
      g_source_unref(source);
    }
  };
  static GSourceFuncs status_wake_funcs;
  // Runs on_status_changed for the running job once its status has changed.
  std::unique_ptr<GSource, SourceDeleter> status_wake_;
  Halcyra::ScopedConnection job_done_;
  Halcyra::Connections job_connections_;
};
