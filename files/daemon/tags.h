#pragma once
// The metadata object on the bus: interface "org.halcyra.files.db" over the "tags" table of
// ~/.config/vindle/vindle.db. It holds one connection (reopening replaces it) with the statements of
// its frequent calls prepared once on it, and caches no rows. A lookup that arrives while no other
// call of the interface waits for the main loop is answered on the bus's own thread, as it comes in:
// it then sees every call before it just as at the next idle moment, without two thread hops.
#include <giomm/dbusconnection.h>
#include <giomm/dbusinterfacevtable.h>
#include <giomm/dbusintrospection.h>
#include <giomm/dbusmethodinvocation.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/sqlite/connection.h"

namespace Vindle {

class Tags : public std::enable_shared_from_this<Tags> {
 public:
  // What a caller learnt about one file, as RecordUris carries it.
  struct Location {
    std::string uri;
    std::string content_type;
    std::string modified_time;  // decimal text; the column's integer affinity converts it
    std::string color;          // likewise
  };

  static constexpr const char* bus_name = "org.halcyra.files.db";
  static constexpr const char* object_path = "/org/halcyra/files/db";
  static constexpr const char* interface_name = "org.halcyra.files.db";

  // Opens the database; a table that cannot be created ends the process.
  static std::shared_ptr<Tags> create();
  ~Tags();
  Tags(const Tags&) = delete;
  Tags& operator=(const Tags&) = delete;

  // Exports the object at object_path. Throws Glib::Error when the connection refuses it.
  void register_object(const Glib::RefPtr<Gio::DBus::Connection>& connection);

  // The interface's methods, with the bus left out.
  bool open_vindle_db();
  bool record_uris(const std::vector<Location>& locations, const std::string& directory);
  // modified_time, content_type and color of `raw_uri`'s row; empty when there is none.
  std::vector<std::string> get_uri_infos(const std::string& raw_uri);
  bool delete_entry(const std::string& uri);
  bool show_table(const std::string& table);
  bool clear_db();

  static std::string database_path();

  // The `locations` of a RecordUris call (an "av"). nullopt, with `error` saying which and why,
  // when one of them is not four strings.
  static std::optional<std::vector<Location>> locations_from_variant(const Glib::VariantBase& locations,
                                                                     std::string& error);

 private:
  Tags() = default;

  // How long a call waits for another program that holds the file locked.
  static constexpr int busy_timeout_msec = 5000;

  // The lookup's answer; nullopt only when `may_wait` is false and the file was busy.
  std::optional<std::vector<std::string>> look_up(const std::string& raw_uri, bool may_wait);

  void upgrade_database();
  bool has_column(const char* table, const char* column);
  void add_column(const char* table, const char* column, const char* type);

  // What the bus's thread shares with the main loop; outlives the object while a filter runs.
  struct Shared {
    std::mutex lock;       // the connection and its kept statements
    Tags* tags = nullptr;  // cleared when the object goes
    // Calls of the interface handed on to the main loop and not yet answered.
    std::atomic<int> pending{0};
  };
  static GDBusMessage* filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                              gpointer shared);
  // Answers a GetUriInfos call without waiting; false when it could not, and the main loop should.
  bool answer_lookup(GDBusConnection* connection, GDBusMessage* message);

  void on_method_call(const Glib::RefPtr<Gio::DBus::Connection>& connection, const Glib::ustring& sender,
                      const Glib::ustring& object_path, const Glib::ustring& interface_name,
                      const Glib::ustring& method_name, const Glib::VariantContainerBase& parameters,
                      const Glib::RefPtr<Gio::DBus::MethodInvocation>& invocation);
  // True when the answer is left to an idle callback, which ends the call's pending count.
  bool dispatch(const Glib::ustring& method_name, const Glib::VariantContainerBase& parameters,
                const Glib::RefPtr<Gio::DBus::MethodInvocation>& invocation);

  // Its kept statements are the frequent calls' ones; a reopen drops them with the old handle.
  Halcyra::Sqlite::Connection db_;
  Glib::RefPtr<Gio::DBus::NodeInfo> introspection_;
  // GDBus keeps a pointer to the table for as long as the object is registered.
  std::unique_ptr<Gio::DBus::InterfaceVTable> vtable_;
  Glib::RefPtr<Gio::DBus::Connection> connection_;
  guint registration_id_ = 0;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  guint filter_id_ = 0;
};

}  // namespace Vindle
