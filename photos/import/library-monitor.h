#pragma once
// The process-wide blacklist of the library monitor: files the program itself is writing in the
// library folder, whose events the monitor's media handling skips. It belongs to the class, not to a
// monitor instance, so it exists whether or not a monitor is installed and outlives replacements.
//
// Writers call blacklist_file before touching a file and unblacklist_file when done; the file then
// stays blacklisted for UNBLACKLIST_DELAY_MSEC more, so the events its write caused are still ignored.
// Every call may come from any thread; releases happen on the main loop.
#include <giomm/file.h>

#include <memory>
#include <string>

class Clock;

class LibraryMonitor {
 public:
  static constexpr unsigned UNBLACKLIST_DELAY_MSEC = 5000;

  static void blacklist_file(const Glib::RefPtr<Gio::File>& file, const std::string& reason);
  // Queues the file's release unless it is not blacklisted or its release is already queued; a
  // second blacklisting while the release waits does not withdraw it.
  static void unblacklist_file(const Glib::RefPtr<Gio::File>& file);
  static bool is_blacklisted(const Glib::RefPtr<Gio::File>& file);

  // Test-only: an empty blacklist whose release queue runs on `clock` (the main loop's when null).
  static void internal_reset(std::shared_ptr<Clock> clock = {});

 protected:
  // The release queue's handler, on the main loop.
  static void on_unblacklist_file(const Glib::RefPtr<Gio::File>& file);
};
