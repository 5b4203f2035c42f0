/*
 * Wires the program together and runs it. The window factories and the start and stop functions of
 * the units are registered as callbacks first, and Startup::program_main then takes control until
 * the program ends. New registrations belong before that call, since it works with what has been
 * set by then.
 */
#include "common/gtk/defunct-accessible-states.h"
#include "photos/direct/direct-photo-page.h"
#include "photos/direct/direct-window.h"
#include "photos/direct/direct.h"
#include "photos/library/library-joins.h"
#include "photos/library/library-window.h"
#include "photos/main/app-window-seam.h"
#include "photos/main/startup.h"
#include "photos/media/transaction-controller.h"
#include "photos/monitors/library-monitor-pool.h"
#include "photos/monitors/metadata-writer.h"
#include "photos/pages/photo/editing-host-page.h"
#include "photos/photo/photo.h"
#include "photos/plugins/plugins.h"
#include "photos/plugins/publishing/publishable-wrapper.h"
#include "photos/plugins/publishing/publishing-dialog.h"
#include "photos/plugins/transitions/transition-effects.h"
#include "photos/windows/app-window.h"

int main(int argc, char** argv) {
  Halcyra::Gtk::mend_defunct_accessible_states();
  Halcyra::Gtk::mend_key_listener_removal();
  // A library write that fails mid-run ends through the database-error dialog, not a bare log line.
  TransactionController::set_error_report([](const Glib::Error& error) { AppWindow::database_error(error); });
  AppWindowSeam::set_library_window_factory([] { return std::make_unique<LibraryWindow>(); });
  LibraryJoins::install();
  AppWindowSeam::set_direct_window_factory([](const std::string& path) {
    Glib::RefPtr<Gio::File> file = Gio::File::create_for_path(path);
    // The file is checked before a window is built for it; an empty text means it can be opened,
    // any other is the reason shown to the user.
    if (const std::string failure = DirectPhotoPage::why_unopenable(file); !failure.empty())
      AppWindowSeam::panic(failure);
    return std::make_unique<DirectWindow>(file);
  });
  Startup::set_direct_units(
      [](const std::string& path) {
        // The file is handed over before app_init, which starts the direct-edit units.
        Direct::preconfigure(Gio::File::create_for_path(path));
        Direct::app_init();
      },
      [] { Direct::app_terminate(); });
  Startup::set_extension_units_init([] {
    Plugins::init();
    Slideshow::init();
    Publishing::init();
    PublishingGlue::set_photo_exporter([](MediaSource& item, const Glib::RefPtr<Gio::File>& target, int major_axis,
                                          bool strip_metadata) {
      // The exporter is given a general media item, so anything that is not a photo is refused
      // with an error the caller has to catch.
      auto* photo = dynamic_cast<Photo*>(&item);
      if (!photo) throw Gio::Error(Gio::Error::NOT_SUPPORTED, "Only photos are exported as pictures");
      // A major_axis of 1600 fits the picture to 1600 pixels on that axis; 0 or less keeps the
      // original size. The last argument of export_to asks whether metadata is kept, hence the
      // negation of strip_metadata.
      Scaling scaling = major_axis > 0 ? Scaling::for_best_fit(major_axis, false) : Scaling::for_original();
      photo->export_to(target, scaling, JpegQuality::HIGH, PhotoFileFormat::JFIF, false, !strip_metadata);
    });
  });
  Startup::set_library_units(
      [] {
        LibraryMonitorPool::init();
        MetadataWriter::init();
      },
      [] {
        // The units stop in the reverse order of their start, so the metadata writer ends while
        // the monitor pool still exists.
        MetadataWriter::terminate();
        LibraryMonitorPool::terminate();
      });
  Startup::program_main(argc, argv);
  // The photo pages' reader threads would otherwise still run while the process's statics go.
  EditingHostPage::terminate();
  return 0;
}
