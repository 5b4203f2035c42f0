#pragma once
// What the undoable commands need of the window they run in, without the toolkit: the way back to the
// page a command was made on, the busy cursor, a progress display for long runs, and the error
// reports. The application window installs its own host; until then (and in tests that install
// none) every call does nothing.
#include <giomm/cancellable.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Glib {
class Error;
}
class DataObject;

// The page current when a command was made. It forgets the page when the page goes away.
class PageMemento {
 public:
  virtual ~PageMemento() = default;
  virtual void return_to_page() = 0;
};

// A progress display of a long run on the main loop.
class CommandProgress {
 public:
  virtual ~CommandProgress() = default;
  virtual void set_fraction(int current, int total) = 0;
  virtual void update_display_every(int update_every) = 0;
  // Shows count of total (throttled by update_display_every); false once the user cancelled.
  virtual bool monitor(uint64_t count, uint64_t total, bool do_event_loop) = 0;
  virtual void close() = 0;
  // Shows the display now, whatever its timing says.
  virtual void show_now() = 0;
};

class CommandHost {
 public:
  virtual ~CommandHost() = default;

  // The installed host, or one that does nothing.
  static CommandHost& get();
  static void install(std::shared_ptr<CommandHost> host);

  virtual std::shared_ptr<PageMemento> remember_current_page() { return nullptr; }
  virtual void set_busy_cursor() {}
  virtual void set_normal_cursor() {}
  // Without an owner the display has no parent window. With a cancellable it offers Cancel.
  virtual std::unique_ptr<CommandProgress> open_progress(const std::string& text,
                                                         const Glib::RefPtr<Gio::Cancellable>& cancellable,
                                                         bool owned_by_window) {
    (void)text, (void)cancellable, (void)owned_by_window;
    return nullptr;
  }
  // Lets pending user-interface events run.
  virtual void spin_event_loop() {}
  virtual void error_message(const std::string& message) { (void)message; }
  virtual void multiple_object_error(const std::vector<std::shared_ptr<DataObject>>& objects,
                                     const std::string& message, const std::string& title) {
    (void)objects, (void)message, (void)title;
  }
  // A database error of a command's commit; the program's host does not return.
  virtual void database_error(const Glib::Error& error);
};
