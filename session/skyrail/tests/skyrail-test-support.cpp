/*
 * Builds the surroundings in which the panel is tested: a virtual X server, optionally openbox, a
 * test service in the window manager's place on the bus, and the panel application inside the test
 * process. The fixture's SetUp() brings up the screen, then the manager, then GTK, in that order,
 * because each needs the one before. start_panel() then adds the indicators and registers the
 * application, after which window() can be used. The remaining helpers turn the main loop until
 * the panel has settled, or send it synthetic pointer events.
 */
#include "session/skyrail/tests/skyrail-test-support.h"

#include <gdk/gdkx.h>
#include <giomm/dbusconnection.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/main.h>
#include <gtkmm/stylecontext.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/time-scale.h"
#include "platform/skyrail-indicator/indicator-manager.h"
#include "platform/velter-bus/skyrail-interface.h"
#include "session/skyrail/src/panel-window.h"
#include "session/skyrail/src/widgets/indicator-entry.h"
#include "session/skyrail/src/widgets/panel.h"
#include "tests/support/case-alone.h"
#include "tests/support/test-env.h"

namespace SkyrailTest {

// Xvfb picks a free display number itself and reports it through a pipe, so test programs running
// side by side do not collide. The constructor returns only when the server accepts connections
// and throws if it never does.
PrivateScreen::PrivateScreen(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const std::string fd = std::to_string(fds[1]);
  const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen", "0",
                        size.c_str(), "-nolisten",  "tcp",      nullptr};
  GPid pid = 0;
  // The write end of the pipe must survive into the child, hence the descriptors are left open.
  // The child is not reaped by GLib, because the destructor waits for it itself.
  if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_LEAVE_DESCRIPTORS_OPEN |
                                 G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &pid, nullptr)) {
    close(fds[0]);
    close(fds[1]);
    throw std::runtime_error("Xvfb could not be started");
  }
  // Our copy of the write end has to be closed before reading. Otherwise a server that dies
  // without writing would never cause an end of file and the read below would block forever.
  close(fds[1]);
  pid_ = pid;
  // The server writes its display number once it accepts connections.
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + number;
  // Programs started from here on and GTK, which is initialised later, find this screen through
  // the variable.
  g_setenv("DISPLAY", display_.c_str(), TRUE);
}

// Waiting after the signal makes sure that the server is gone and leaves no zombie process behind.
PrivateScreen::~PrivateScreen() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

// A manager that never takes over the screen does not make this throw. The caller has to ask ok()
// and can show the log written to log_path_.
WindowManager::WindowManager() {
  Halcyra::Test::ChildProcess::Options options;
  log_path_ = Halcyra::Test::temp_dir() + "/openbox.log";
  options.output_path = log_path_;
  // Under a heavily loaded machine openbox now and then fails to open a display that has just come
  // up; it is started again, a few times at most.
  for (int attempt = 0; attempt < 3 && !ok_; ++attempt) {
    process_ = std::make_unique<Halcyra::Test::ChildProcess>(
        std::vector<std::string>{"openbox", "--sm-disable"}, options);
    // It manages the screen once the root window names it; nothing tells this process, so it asks.
    for (int i = 0; i < 600 && !ok_ && process_->running(); ++i) {
      auto r = Halcyra::Test::run_command({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
      // The exit status alone is not enough, since xprop also succeeds when the property is
      // missing. Only a printed window id shows that a manager is there.
      ok_ = r.exit_status == 0 && r.out.find("window id") != std::string::npos;
      if (!ok_) g_usleep(50000);
    }
  }
}

WindowManagerService::WindowManagerService(const std::vector<std::string>& extra_args) {
  std::vector<std::string> argv{VELTER_TEST_SERVICE};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  Halcyra::Test::ChildProcess::Options options;
  options.stdout_pipe = true;
  process_ = std::make_unique<Halcyra::Test::ChildProcess>(argv, options);
  // The service prints "ready" as its first line once it can be called. Reading it here also
  // leaves only the lines about calls for next_call().
  auto line = process_->read_line(std::chrono::seconds(10));
  if (!line || *line != "ready") throw std::runtime_error("the window manager test service did not start");
}

// A read that throws is turned into an empty result, so a caller can check that no call arrived
// without handling an exception.
std::optional<std::string> WindowManagerService::next_call(unsigned timeout_ms) {
  try {
    return process_->read_line(std::chrono::milliseconds(timeout_ms));
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// The stopped processes keep their bus connection and name but answer nothing, which looks to a
// client like a window manager that hangs.
void WindowManagerService::freeze() { process_->signal_group(SIGSTOP); }

namespace {
// Calls a method of the service meant only for tests, on the same object path and bus name as the
// real interface. The call blocks until the service has replied.
void control(const char* method, const Glib::VariantContainerBase& args) {
  auto bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
  bus->call_sync(Velter::SKYRAIL_INTERFACE_PATH, "org.halcyra.velter.TestControl", method, args,
                 Velter::SKYRAIL_INTERFACE_NAME);
}
}  // namespace

void WindowManagerService::emit_state_changed(int state, unsigned duration) {
  control("EmitStateChanged",
          Glib::VariantContainerBase::create_tuple(
              {Glib::Variant<gint32>::create(state), Glib::Variant<guint32>::create(duration)}));
  // Takes the next line the service printed and expects the echo of this call. Lines about earlier
  // calls must have been read before, or one of them is taken for the echo and this throws. Only
  // the start is compared, as the line may go on after the method's name.
  auto line = next_call();
  if (!line || line->rfind("EmitStateChanged", 0) != 0)
    throw std::runtime_error("no StateChanged emitted; the service got: " + line.value_or("nothing"));
}

void WindowManagerService::emit_malformed_state_changed() {
  control("EmitMalformedStateChanged", {});
  auto line = next_call();
  if (!line || *line != "EmitMalformedStateChanged")
    throw std::runtime_error("no malformed StateChanged emitted; the service got: " +
                             line.value_or("nothing"));
}

void PanelFixture::SetUp() {
  // GTK stays bound to the first screen it opened, and the panel application is one per process, on
  // the bus of the process: a later case of a program run whole runs alone, with a bus of its own.
  if (!Halcyra::Test::first_case_of_process()) {
    // Tells the test body that its work has been done elsewhere. Everything below is left out, so
    // screen, wm and app stay unset in this process.
    ran_alone = true;
    Halcyra::Test::run_case_alone({"dbus-run-session", "--"});
    return;
  }
  // Timers run at once: the slide-in and the collapse delay are waited on, never slept through.
  Halcyra::set_time_scale(0);
  screen = std::make_unique<PrivateScreen>(screen_width, screen_height);
  if (with_window_manager) {
    wm = std::make_unique<WindowManager>();
    if (!wm->ok()) {
      std::string log;
      gchar* text = nullptr;
      if (g_file_get_contents(wm->log_path().c_str(), &text, nullptr, nullptr)) log = text;
      g_free(text);
      // FAIL() leaves only this function; a derived SetUp() has to check for the failure itself.
      FAIL() << "openbox did not start: " << log;
    }
  }
  // GDK reads the scale when it opens the display, so it must be in the environment before
  // gtk_init_check().
  g_setenv("GDK_SCALE", std::to_string(scale).c_str(), TRUE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  // GTK was initialised through its C function, which knows nothing of gtkmm. This registers the
  // C++ wrappers, which the classes used from here on rely on.
  Gtk::Main::init_gtkmm_internals();
  // A bar exactly as high as the panel's own minimum of 24 pixels, whatever the labels' font.
  auto css = Gtk::CssProvider::create();
  css->load_from_data("menubar > menuitem { padding-top: 0; padding-bottom: 0; min-height: 0; }");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_USER);
}

// The indicators are handed to the manager before the application exists, so the panel finds them
// when it is built. The fixture keeps them too, for indicator().
void PanelFixture::start_panel(const std::string& code_names) {
  indicators = Skyrail::Test::make_test_indicators(code_names);
  for (auto& i : indicators) Skyrail::IndicatorManager::get_default().add(i);
  app = Skyrail::SkyrailApp::get_instance();
  // Registering starts the application without entering its main loop, which the tests turn
  // themselves.
  app->register_application();
  ASSERT_TRUE(app->get_panel_window());
  // The window counts as ready only at full width. That width is in logical pixels, so a screen of
  // 2048 at scale 2 has to give 1024.
  ASSERT_TRUE(run_until([&] {
    return window().get_mapped() && window().get_panel().get_realized() &&
           window().get_allocated_width() == screen_width / scale;
  }));
}

void PanelFixture::TearDown() { Halcyra::Test::drain_main_loop(); }

Skyrail::PanelWindow& PanelFixture::window() { return *app->get_panel_window(); }

// Searches the fixture's own list and not the manager's. It therefore finds indicators that have
// been removed from the manager, but not those a case has added itself.
std::shared_ptr<Skyrail::Test::TestIndicator> PanelFixture::indicator(const std::string& code_name) {
  for (auto& i : indicators)
    if (i->get_code_name() == code_name) return i;
  throw std::runtime_error("no indicator " + code_name);
}

void PanelFixture::wait_for_slide_in() {
  // Before the slide has begun the panel is not sliding either, so the displacement must have left
  // zero as well. Otherwise the wait could end before anything had moved.
  ASSERT_TRUE(run_until([&] { return !window().is_sliding_in() && window().get_panel_displacement() != 0; }))
      << "the panel never slid in";
}

// Gives the names in the right bar as they lie on the screen from left to right, not as the
// container lists them. If the two never agree, the last reading is returned, and the caller's
// comparison shows what was there.
std::vector<std::string> PanelFixture::right_bar_on_screen() {
  std::vector<std::string> children, drawn;
  auto read = [&] {
    children.clear();
    drawn.clear();
    std::vector<std::pair<int, std::string>> placed;
    for (Gtk::Widget* child : window().get_panel().get_right_bar().get_children()) {
      auto* entry = dynamic_cast<Skyrail::Widgets::IndicatorEntry*>(child);
      if (!entry) continue;
      children.push_back(entry->base_indicator->get_code_name());
      // An entry not yet mapped is counted among the children but not among the drawn, so the two
      // lists differ and the wait goes on.
      if (!entry->get_mapped()) continue;
      int x = 0, y = 0;
      entry->translate_coordinates(window(), 0, 0, x, y);
      placed.emplace_back(x, entry->base_indicator->get_code_name());
    }
    // The pairs are ordered by x first: sound at 950 and keyboard at 900 give keyboard, sound.
    std::sort(placed.begin(), placed.end());
    for (auto& [x, name] : placed) drawn.push_back(name);
    return drawn == children;
  };
  // The layout runs on the next frame: wait until what is drawn shows the bar's present children.
  run_until(read, 5000);
  return drawn;
}

// The id is written in decimal, which xprop accepts for its -id option. The window must be
// realized, as it has no X window before that.
std::string xid_of(Gtk::Window& window) {
  return std::to_string(gdk_x11_window_get_xid(window.get_window()->gobj()));
}

void send_crossing(Gtk::Widget& widget, bool enter, GdkCrossingMode mode) {
  GdkEvent* event = gdk_event_new(enter ? GDK_ENTER_NOTIFY : GDK_LEAVE_NOTIFY);
  GdkWindow* w = widget.get_window()->gobj();
  // The event owns a reference to its window, which gdk_event_free() drops, so one has to be taken
  // here. Without it the window would lose a reference that belongs to someone else.
  event->crossing.window = GDK_WINDOW(g_object_ref(w));
  event->crossing.send_event = TRUE;
  event->crossing.time = GDK_CURRENT_TIME;
  event->crossing.mode = mode;
  event->crossing.detail = GDK_NOTIFY_ANCESTOR;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(w))));
  // Goes straight to the widget and past GTK's routing, so the crossing arrives even while the
  // panel window holds the grab.
  gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
}

// x and y count from the origin of the GDK window the widget draws on. For a widget without one of
// its own that is its parent's window, not the widget's corner.
void send_button(Gtk::Widget& widget, int button, GdkEventType type, double x, double y) {
  GdkEvent* event = gdk_event_new(type);
  GdkWindow* w = widget.get_window()->gobj();
  event->button.window = GDK_WINDOW(g_object_ref(w));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.button = button;
  event->button.x = x;
  event->button.y = y;
  int ox = 0, oy = 0;
  // Root coordinates are the window's origin plus the position inside it: an origin of 100 and x 5
  // give 105. They are filled in so that handlers comparing screen positions see a consistent
  // event.
  gdk_window_get_origin(w, &ox, &oy);
  event->button.x_root = ox + x;
  event->button.y_root = oy + y;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(w))));
  // A widget without a window of its own (a menu item) gets the event itself; a window gets it through
  // GTK's routing, grabs included.
  if (widget.get_has_window())
    gtk_main_do_event(event);
  else
    gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
}

}  // namespace SkyrailTest
