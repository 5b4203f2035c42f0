/*
 * Creates the plug's data sources, finds out whether the machine is a laptop, and hands the host
 * one page per module. Creation starts the detector as a coroutine and does not wait for it; a
 * positive result reaches the page by signal. The page is made on first demand with the plug that
 * asks, and later plugs get that same page, still tied to the first one. Until it exists, shown
 * does nothing.
 */
#include "power-plug.h"

#include <giomm/settingsschemasource.h>
#include <glib/gstdio.h>
#include <glibmm/error.h>
#include <glibmm/spawn.h>
#include <unistd.h>

#include "common/log.h"
#include "helper-process.h"
#include "power-page.h"
#include "power-paths.h"

namespace Power {

namespace {
// The page outlives the plug object that built it and lives as long as the (resident) module.
Page* page = nullptr;

bool executable(const std::string& path) { return g_access(path.c_str(), X_OK) == 0; }
}  // namespace

Page* module_page() { return page; }

Glib::RefPtr<Gio::Settings> settings_if_installed(const char* schema_id) {
  auto source = Gio::SettingsSchemaSource::get_default();
  // Gio::Settings::create ends the program when the schema is missing, so the lookup comes first;
  // true makes it search the parent sources as well.
  if (!source || !source->lookup(schema_id, true)) {
    HLOG_WARNING("The settings schema \"%s\" is not installed: its settings are left off the page",
                 schema_id);
    return {};
  }
  return Gio::Settings::create(schema_id);
}

std::shared_ptr<Plug> Plug::create() {
  std::shared_ptr<Plug> self(new Plug());
  self->power_settings = settings_if_installed("org.gnome.settings-daemon.plugins.power");
  self->standby_settings = settings_if_installed("org.halcyra.dpms");
  self->battery = std::make_unique<Battery>();
  self->supply = std::make_unique<PowerSupply>();
  self->communicator = CliCommunicator::create();
  self->screen = make_screen_proxy();
  // The coroutine takes the plug as a parameter and not as a capture, so its frame holds a share
  // and the plug outlives the detector run.
  Halcyra::spawn([](std::shared_ptr<Plug> p) -> Halcyra::Task<void> { co_await p->laptop_detect(); }(self),
                 "laptop detect");
  return self;
}

Plug::~Plug() = default;

bool Plug::is_laptop() const { return detector_says_laptop_ || (battery && battery->get_laptop()); }

Halcyra::Task<void> Plug::laptop_detect() {
  gchar* found = g_find_program_in_path("laptop-detect");
  std::string program = found ? found : "";
  g_free(found);
  if (program.empty() || !executable(program) || !executable(laptop_detect_system_path())) {
    HLOG_WARNING("Laptop detect not found");
    co_return;
  }
  try {
    std::vector<std::string> argv{program};
    auto result = co_await run_program(std::move(argv), false);
    bool laptop = result.exit_status == 0;
    HLOG_DEBUG(laptop ? "Laptop detect returned true" : "Laptop detect returned false");
    // Signals only when the answer is news: if UPower already found a battery, the flag is just
    // recorded below. It is set before the signal, so a handler that calls is_laptop gets true.
    if (laptop && !is_laptop()) {
      detector_says_laptop_ = true;
      laptop_changed_.emit();
    }
    detector_says_laptop_ = detector_says_laptop_ || laptop;
  } catch (const Glib::Error& e) {
    if (e.domain() == G_SPAWN_ERROR || e.domain() == G_IO_ERROR)
      HLOG_WARNING("%s", e.what().c_str());
    else
      HLOG_CRITICAL("file %s: line %d: unexpected error: %s (%s, %d)", __FILE__, __LINE__, e.what().c_str(),
                    g_quark_to_string(e.domain()), e.code());
  }
}

Gtk::Widget* Plug::get_widget() {
  if (!page) page = new Page(shared_from_this());
  return &page->top();
}

void Plug::shown() {
  if (!page) return;
  bool battery_page = page->stack().get_child_by_name("battery") != nullptr;
  page->stack().set_visible_child(battery_page && battery->check_present() ? "battery" : "ac");
}

void run_dpms_helper() {
  // Settings writes are queued, so without this the helper could start before the new standby time
  // is stored.
  g_settings_sync();
  try {
    Glib::spawn_async(
        "", std::vector<std::string>{"orvane-dpms-helper"},
        Glib::SPAWN_SEARCH_PATH | Glib::SPAWN_STDOUT_TO_DEV_NULL | Glib::SPAWN_STDERR_TO_DEV_NULL);
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Failed to reset dpms settings: %s", e.what().c_str());
  }
}

}  // namespace Power
