#pragma once
// The session-bus object the shells report finished command lines to.
#include <gio/gio.h>
#include <sigc++/signal.h>

#include <memory>
#include <string>

namespace Halcyra::Terminal {

class DBus : public std::enable_shared_from_this<DBus> {
 public:
  static std::shared_ptr<DBus> create() { return std::shared_ptr<DBus>(new DBus()); }

  // Terminal id and process text of one report.
  sigc::signal<void(const std::string&, const std::string&)>& signal_finished_process() {
    return finished_process_;
  }

  void process_finished(const char* terminal_id, const char* process);

  // Serves the interface at `object_path`; the registration keeps this object alive until it ends.
  // Returns 0 with `error` set on failure.
  guint register_object(GDBusConnection* connection, const char* object_path, GError** error);

  static constexpr const char* INTERFACE_NAME = "org.halcyra.terminal";
  static constexpr const char* OBJECT_PATH = "/org/halcyra/terminal";

 private:
  DBus() = default;
  sigc::signal<void(const std::string&, const std::string&)> finished_process_;
};

}  // namespace Halcyra::Terminal
