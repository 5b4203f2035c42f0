#pragma once
// Driving the running program from outside: a window action activated over the session bus, as the
// desktop's shell does, and keys typed into its main window, as a person types them.
#include <giomm/dbusconnection.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace MailClientTest {

// The keys (xdotool's "key ..." or "type ..." arguments) typed into the window titled `title` once it
// has the focus; what xdotool printed on its error output when it failed, else "".
// Typed by a command of its own: chained after the window found, each key goes to that window through
// the server only while the window has the focus, else as an event sent to it alone. A key that closes
// the window or raises a dialog then had its release sent that way: the server kept it held, and its
// repeats reached every later case's windows (a held Return opened and closed folders and dropped drags).
inline std::string type_into_window(const std::string& title, const std::vector<std::string>& args) {
  auto focused = Halcyra::Test::run_command(
      {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "--sync"});
  if (focused.exit_status != 0) return "xdotool failed: " + focused.err;
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = Halcyra::Test::run_command(argv);
  return r.exit_status == 0 ? std::string() : "xdotool failed: " + r.err;
}
inline std::string type_into_main_window(const std::vector<std::string>& args) {
  return type_into_window("Mail", args);
}

// Waits for `done`, asking again every half second (each question may run a program).
inline bool eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    g_usleep(500000);
  }
  return done();
}

inline void activate_action(const Glib::RefPtr<Gio::DBus::Connection>& bus, const std::string& name) {
  std::vector<Glib::VariantBase> parts = {Glib::Variant<Glib::ustring>::create(name),
                                          Glib::Variant<std::vector<Glib::VariantBase>>::create({}),
                                          Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>::create({})};
  bus->call_sync("/org/halcyra/mail", "org.gtk.Actions", "Activate", Glib::VariantContainerBase::create_tuple(parts),
                 "org.halcyra.mail");
}

// Ends a program a case left running as a user ends it, through its Quit action, so that its leak
// check runs at its exit (tests/support/program-leak-checked); the case fails on any end but 0, its
// leak report among them.
inline void quit_as_a_user(const Glib::RefPtr<Gio::DBus::Connection>& bus, Halcyra::Test::ChildProcess& program) {
  if (!program.running()) return;
  try {
    activate_action(bus, "MirelQuit");
  } catch (const Glib::Error& e) {
    ADD_FAILURE() << "the mail program's Quit action: " << e.what();
    return;
  }
  if (!program.wait_for_exit(std::chrono::seconds(60))) {
    ADD_FAILURE() << "the mail program still runs 60 s after its Quit";
    return;
  }
  EXPECT_EQ(program.exit_status(), 0) << program.how_it_ended().value_or("");
}

}  // namespace MailClientTest
