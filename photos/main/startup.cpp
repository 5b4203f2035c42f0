#include "startup.h"

#include <dlfcn.h>
#include <unistd.h>
#include <gexiv2/gexiv2.h>
#include <giomm/init.h>
#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <glibmm/timer.h>
#include <gtk/gtk.h>
#include <gtkmm/aboutdialog.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "common/gtk/without-gl-probe.h"
#include "common/log.h"
#include "common/printf.h"
#include "photos/core/core.h"
#include "photos/db/database-table.h"
#include "photos/db/db.h"
#include "photos/db/event-table.h"
#include "photos/db/photo-table.h"
#include "photos/db/tag-table.h"
#include "photos/db/video-table.h"
#include "photos/formats/photo-file-format.h"
#include "photos/main/app-dirs.h"
#include "photos/main/app-window-seam.h"
#include "photos/main/application.h"
#include "photos/main/commandline-options.h"
#include "photos/main/database-backup.h"
#include "photos/main/debug.h"
#include "photos/main/desktop-integration.h"
#include "photos/main/international-support.h"
#include "photos/main/photos-build.h"
#include "photos/main/upgrades.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/media/event.h"
#include "photos/media/media-collection-registry.h"
#include "photos/photo/photo.h"
#include "photos/photo/thumbnail-cache.h"
#include "photos/tags/tag.h"
#include "photos/threads/workers.h"
#include "photos/tombstone/tombstone.h"
#include "photos/util/resources.h"
#include "photos/util/unity-progress-bar.h"
#include "photos/video/video-source-collection.h"

namespace {

bool already_running = false;
std::function<void()> extension_units_init;
std::function<void()> library_units_init, library_units_terminate;
std::function<void(const std::string&)> direct_units_init;
std::function<void()> direct_units_terminate;
std::unique_ptr<Glib::Timer> startup_timer;
// A library larger than this, counted in rows and upgrade steps, loads behind a progress dialog.
constexpr uint64_t PROGRESS_DIALOG_THRESHOLD = 5000;

std::string database_path() { return AppDirs::get_data_subdir("data")->get_child("photo.db")->get_path(); }

// The toolkit's icons are drawn through the picture library's SVG loader, whose libraries took some
// 10 ms to load and relocate on the main loop in the first draw. Loaded on a thread of their own while
// the main loop builds the window, they are in the process by then. Started after the application's
// set-up, whose loads of the settings' modules would wait for this one.
void load_icon_renderer_ahead() {
  std::thread([] { (void)dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL); }).detach();
}

// The units both modes start with, in order; the later ones join as they are built.
void common_units_init() {
  Threads::init();
  Db::init();
  photos_init();
  Core::init();
  if (extension_units_init) extension_units_init();
}

std::string verify_message(Db::VerifyResult result, const std::optional<std::string>& app_version,
                           int schema_version) {
  const char* stored = app_version ? app_version->c_str() : "(null)";
  switch (result) {
    case Db::VerifyResult::FUTURE_VERSION:
      return Halcyra::format(
          "Your photo library is not compatible with this version of Lumbra.  It appears it was created by "
          "Lumbra %s (schema %d).  This version is %s (schema %d).  Please use the latest version of Lumbra.",
          stored, schema_version, PhotosBuild::VERSION, DatabaseTable::SCHEMA_VERSION);
    case Db::VerifyResult::UPGRADE_ERROR:
      return Halcyra::format(
          "Lumbra was unable to upgrade your photo library from version %s (schema %d) to %s (schema %d).  "
          "For more information please check the Lumbra Wiki at %s",
          stored, schema_version, PhotosBuild::VERSION, DatabaseTable::SCHEMA_VERSION, PhotosBuild::WIKI_URL);
    case Db::VerifyResult::NO_UPGRADE_AVAILABLE:
      return Halcyra::format(
          "Your photo library is not compatible with this version of Lumbra.  It appears it was created by "
          "Lumbra %s (schema %d).  This version is %s (schema %d).  Please clear your library by deleting %s "
          "and re-import your photos.",
          stored, schema_version, PhotosBuild::VERSION, DatabaseTable::SCHEMA_VERSION,
          AppDirs::get_data_dir()->get_path().c_str());
    default:
      return Halcyra::format("Unknown error attempting to verify Lumbra's database: %s",
                             Db::to_string(result).c_str());
  }
}

void log_seconds_to_main() {
  HLOG_DEBUG("%lf seconds to Gtk.main ()", startup_timer ? startup_timer->elapsed() : 0.0);
}

}  // namespace

namespace Startup {

bool was_already_running() { return already_running; }

void set_extension_units_init(std::function<void()> init) { extension_units_init = std::move(init); }

void set_library_units(std::function<void()> init, std::function<void()> terminate) {
  library_units_init = std::move(init);
  library_units_terminate = std::move(terminate);
}

void set_direct_units(std::function<void(const std::string&)> init, std::function<void()> terminate) {
  direct_units_init = std::move(init);
  direct_units_terminate = std::move(terminate);
}

void library_exec(const std::vector<std::string>& mounts) {
  auto app = Application::get_instance();
  already_running = app->get_is_remote_instance();
  if (already_running) {
    app->present_primary_instance();
    app->send_to_primary_instance(mounts);
    return;
  }

  Db::preconfigure(database_path());
  DatabaseTable::set_panic_handler([](const std::string& message) { AppWindowSeam::panic(message); });
  Db::set_raw_thumbs_fix_handler(
      [](bool required) { Application::get_instance()->set_raw_thumbs_fix_required(required); });
  common_units_init();

  HLOG_MESSAGE("Verifying database ...");
  std::optional<std::string> app_version;
  int schema_version = -1;
  const Db::VerifyResult result = Db::verify_database(app_version, schema_version);
  if (result != Db::VerifyResult::OK) {
    AppWindowSeam::error_message(verify_message(result, app_version, schema_version));
    DatabaseTable::terminate();
    return;
  }

  Upgrades::init(app->get_raw_thumbs_fix_required());
  // A long load shows its progress on the launcher entry: rows of each unit, then the upgrade steps.
  std::shared_ptr<UnityProgressBar> launcher;
  uint64_t total = 0, loaded = 0, photo_rows = 0, video_rows = 0;
  if (!CommandlineOptions::no_startup_progress) {
    photo_rows = uint64_t(PhotoTable::get_instance()->get_row_count());
    video_rows = uint64_t(VideoTable::get_instance()->get_row_count());
    total = photo_rows + video_rows + EventTable::get_instance()->get_row_count() +
            TagTable::get_instance()->get_row_count() + Upgrades::get_instance()->get_step_count();
    if (total > PROGRESS_DIALOG_THRESHOLD) {
      HLOG_DEBUG("Loading %llu rows", static_cast<unsigned long long>(total));
      launcher = UnityProgressBar::get_instance();
      launcher->set_visible(true);
    }
  }
  auto report = [&](uint64_t current) {
    if (launcher) launcher->set_progress(std::min(1.0, double(loaded + current) / double(total)));
  };
  auto unit_done = [&](uint64_t rows) {
    loaded += rows;
    report(0);
  };

  Photo::set_develop_raw_photos_to_files(true);
  ThumbnailCache::init(AppDirs::get_cache_dir()->get_path());
  VideoReader::set_thumbnailer_bin(AppDirs::get_thumbnailer_bin()->get_path());
  Tombstone::init();
  LibraryPhoto::init([&](uint64_t current, uint64_t, bool) { report(current); });
  // By the rows read: trashed and offline ones are not in the collection's count.
  unit_done(photo_rows);
  VideoSourceCollection::init([&](uint64_t current, uint64_t, bool) {
    report(current);
    return true;
  });
  unit_done(video_rows);
  Upgrades::get_instance()->execute([&](uint64_t current, uint64_t, bool) {
    report(current);
    return true;
  });
  unit_done(Upgrades::get_instance()->get_step_count());
  MediaCollectionRegistry::init();
  MediaCollectionRegistry::get_instance()->register_collection(LibraryPhoto::global());
  MediaCollectionRegistry::get_instance()->register_collection(VideoSourceCollection::global());
  Event::init([&](uint64_t current, uint64_t) { report(current); });
  unit_done(uint64_t(EventTable::get_instance()->get_row_count()));
  Tag::init([&](uint64_t current, uint64_t) { report(current); });
  if (launcher) launcher->reset();
  launcher.reset();
  DesktopIntegration::init();
  if (library_units_init) library_units_init();
  app->emit_init_done();

  std::unique_ptr<Gtk::Window> window = AppWindowSeam::library_window_new();
  AppWindowSeam::set_instance(window.get(), true);
  for (const std::string& uri : mounts) AppWindowSeam::mounted_camera_shell_notification(uri, true);
  window->show_all();
  log_seconds_to_main();

  app->start();

  if (library_units_terminate) library_units_terminate();
  DesktopIntegration::terminate();
  Tag::terminate();
  Event::terminate();
  LibraryPhoto::terminate();
  MediaCollectionRegistry::terminate();
  Tombstone::terminate();
  ThumbnailCache::terminate();
  VideoSourceCollection::terminate();
  DatabaseTable::remove_kept_journal();
  AppWindowSeam::set_instance(nullptr, false);
}

void editing_exec(const std::string& filename) {
  Glib::RefPtr<Gio::File> file = Gio::File::create_for_commandline_arg(filename);
  Db::preconfigure(std::nullopt);
  DatabaseTable::set_panic_handler([](const std::string& message) { AppWindowSeam::panic(message); });
  common_units_init();
  if (direct_units_init) direct_units_init(file->get_path());
  // After the photo's first read has started: the application's set-up loads the toolkit's theme,
  // which the decode need not wait for.
  Application::init(true);
  load_icon_renderer_ahead();
  DesktopIntegration::init();
  std::unique_ptr<Gtk::Window> window = AppWindowSeam::direct_window_new(file->get_path());
  AppWindowSeam::set_instance(window.get(), false);
  window->show_all();
  log_seconds_to_main();
  Application::get_instance()->start();
  if (direct_units_terminate) direct_units_terminate();
#if !defined(__SANITIZE_ADDRESS__)
  // Nothing the process holds is wanted once the window has gone: the database is in memory, the
  // edits were saved or let go, the log's lines were flushed as written and the folder's sweep has
  // ended. Ending here spares taking the window, the page and the units apart and the libraries'
  // destructors, some 6 ms of the 15 from Escape to the end. The sanitizer build takes it all apart, so
  // that its leak check at exit judges what the program itself left.
  g_settings_sync();
  std::fflush(nullptr);
  _exit(0);
#endif
  DesktopIntegration::terminate();
  AppWindowSeam::set_instance(nullptr, false);
}

void program_main(int argc, char** argv) {
  const std::string argv0 = argc > 0 ? argv[0] : "halcyra-photos";
  // The folders are file objects of the C++ binding, which must be set up first.
  Gio::init();
  AppDirs::init(argv0);
  gexiv2_initialize();
  if (!AppDirs::is_installed())
    g_setenv("GSETTINGS_SCHEMA_DIR", (AppDirs::get_exec_dir_path() + "/misc").c_str(), TRUE);

  // The option texts are looked up in the program's domain, which is bound before they are built.
  bindtextdomain(GETTEXT_PACKAGE, InternationalSupport::get_langpack_dir_path(argv0).c_str());
  bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
  std::vector<GOptionEntry> options = CommandlineOptions::get_options();
  // The toolkit's options are parsed with ours, but its display is opened only after --version and
  // the option errors are answered, so those work without one.
  GOptionContext* context = g_option_context_new(_("[FILE]"));
  g_option_context_add_main_entries(context, options.data(), GETTEXT_PACKAGE);
  g_option_context_set_translation_domain(context, GETTEXT_PACKAGE);
  g_option_context_add_group(context, gtk_get_option_group(FALSE));
  GError* error = nullptr;
  {
    // The toolkit reads its settings as its options are parsed.
    const Halcyra::Gtk::WithoutGlProbe without_gl;
    g_option_context_parse(context, &argc, &argv, &error);
    g_option_context_free(context);
    if (!error && !gtk_init_check(&argc, &argv) && !CommandlineOptions::parsed_version())
      error = g_error_new_literal(G_OPTION_ERROR, G_OPTION_ERROR_FAILED, "Cannot open display");
  }
  if (error) {
    std::printf("%s\n", error->message);
    std::printf(_("Run '%s --help' to see a full list of available command line options."), argv0.c_str());
    std::printf("\n");
    g_error_free(error);
    AppDirs::terminate();
    return;
  }
  CommandlineOptions::take_parsed();
  if (CommandlineOptions::show_version) {
    std::printf("%s %s\n", _("Photos"), PhotosBuild::VERSION);
    AppDirs::terminate();
    return;
  }
  if (CommandlineOptions::show_about) {
    std::unique_ptr<Gtk::AboutDialog> about = Application::create_about_dialog(false);
    AppWindowSeam::run_dialog(*about);
    about.reset();
    AppDirs::terminate();
    return;
  }

  std::vector<std::string> mounts;
  std::string filename;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (AppWindowSeam::is_mount_uri_supported(arg))
      mounts.push_back(arg);
    else if (filename.empty() && arg.find("://") == std::string::npos)
      filename = arg;
  }
  const bool library = filename.empty();

  Debug::init(library ? "L" : "V");
  HLOG_MESSAGE("Lumbra %s %s", library ? _("Photo Manager") : _("Photo Viewer"), PhotosBuild::VERSION);

  if (library) Application::init(false);

  if (CommandlineOptions::data_dir)
    AppDirs::set_data_dir(*CommandlineOptions::data_dir);
  else
    AppDirs::try_migrate_data();
  AppDirs::verify_data_dir();
  AppDirs::verify_cache_dir();

  InternationalSupport::init(GETTEXT_PACKAGE, argv0, "");
  startup_timer = std::make_unique<Glib::Timer>();
  startup_timer->start();
  Glib::set_application_name(_("Photos"));
  // Switches the process's message locale for a moment, so it runs here, before any worker exists.
  Resources::fetch_lc_time_format();
  Resources::init();

  if (library)
    library_exec(mounts);
  else
    editing_exec(filename);

  Resources::terminate();
  Application::terminate();
  Debug::terminate();
  AppDirs::terminate();

  if (library && !already_running) {
    const std::string db = AppDirs::get_data_dir()->get_child("data")->get_child("photo.db")->get_path();
    DatabaseBackup::write(db);
  }
}

}  // namespace Startup
