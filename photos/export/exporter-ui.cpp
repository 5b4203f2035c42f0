#include "photos/export/exporter-ui.h"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/dialog.h>

#include "common/printf.h"
#include "photos/dialogs/dialogs.h"
#include "photos/dialogs/progress-dialog.h"
#include "photos/windows/app-window.h"

ExporterUI::ExporterUI(std::shared_ptr<Exporter> exporter)
    : exporter_(std::move(exporter)), cancellable_(Gio::Cancellable::create()) {}

ExporterUI::~ExporterUI() = default;

std::shared_ptr<ExporterUI> ExporterUI::create(std::shared_ptr<Exporter> exporter) {
  return std::shared_ptr<ExporterUI>(new ExporterUI(std::move(exporter)));
}

void ExporterUI::run_export(Completion completion) {
  completion_ = std::move(completion);
  AppWindow* window = AppWindow::get_instance();
  if (window) window->set_busy_cursor();
  progress_dialog_ = std::make_unique<ProgressDialog>(window, _("Exporting"), cancellable_);
  // The callbacks hold this object until the export has completed.
  auto self = shared_from_this();
  exporter_->run_export(
      [self](Exporter& exporter, bool cancelled) { self->on_export_completed(exporter, cancelled); },
      [self](Exporter&, const MediaSource& source, const Glib::RefPtr<Gio::File>&, int remaining,
             const Glib::Error& error) { return self->on_export_failed(source, remaining, error); },
      [self](Exporter&, const Glib::RefPtr<Gio::File>& file) { return self->on_export_overwrite(file); },
      cancellable_,
      [self](int current, int total, bool do_event_loop) {
        return !self->progress_dialog_ ||
               self->progress_dialog_->monitor(static_cast<uint64_t>(current), static_cast<uint64_t>(total),
                                               do_event_loop);
      });
}

ExporterOverwrite ExporterUI::on_export_overwrite(const Glib::RefPtr<Gio::File>& file) {
  if (progress_dialog_) progress_dialog_->set_modal(false);
  const int response = AppWindow::negate_affirm_all_cancel_question(
      Halcyra::format(_("File %s already exists.  Replace?"), file->get_basename().c_str()), _("_Skip"),
      _("_Replace"), _("Replace _All"), std::string(_("Export")));
  if (progress_dialog_) progress_dialog_->set_modal(true);
  switch (response) {
    case Gtk::RESPONSE_YES:
      return ExporterOverwrite::YES;
    case Gtk::RESPONSE_APPLY:
      return ExporterOverwrite::REPLACE_ALL;
    case Gtk::RESPONSE_CANCEL:
      return ExporterOverwrite::CANCEL;
    default:
      return ExporterOverwrite::NO;
  }
}

bool ExporterUI::on_export_failed(const MediaSource& source, int remaining, const Glib::Error& error) {
  return export_error_dialog(source.get_file(), error, remaining > 0) != Gtk::RESPONSE_CANCEL;
}

void ExporterUI::on_export_completed(Exporter& exporter, bool cancelled) {
  if (progress_dialog_) {
    progress_dialog_->close();
    // The last job may finish inside the dialog's own event processing of an earlier one: the dialog
    // goes once that has returned. Otherwise at once: an idle left for it would never run once the
    // loop has ended, and the window would outlive the program.
    if (progress_dialog_->is_dispatching())
      Glib::signal_idle().connect_once([dialog = std::shared_ptr<ProgressDialog>(std::move(progress_dialog_))] {});
    else
      progress_dialog_.reset();
  }
  if (AppWindow* window = AppWindow::get_instance()) window->set_normal_cursor();
  // The caller's completion may drop its hold on this object.
  auto self = shared_from_this();
  // The export's callbacks hold this object: once it has completed, this object lets go of the export,
  // or the two would keep each other (and every photo exported) for good. Its jobs hold it to their end.
  exporter_.reset();
  if (completion_) completion_(exporter, cancelled);
}
