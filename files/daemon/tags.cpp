#include "tags.h"

#include <giomm/dbuserror.h>
#include <giomm/file.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <glibmm/variant.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

#include "common/log.h"
#include "common/printf.h"
#include "common/sqlite/statement.h"
#include "daemon-log.h"

namespace Vindle {

namespace {

// Binds text, answering with the SQLite code a failed bind raised, as the rest of the daemon reports codes.
int bind_text(Halcyra::Sqlite::Statement& statement, int position, std::string_view value) {
  try {
    statement.bind_text(position, value);
    return SQLITE_OK;
  } catch (const Glib::Error& error) {
    return error.code();
  }
}

constexpr const char* introspection_xml = R"(<node>
  <interface name="org.halcyra.files.db">
    <method name="openVindleDB">
      <arg type="b" name="result" direction="out"/>
    </method>
    <method name="RecordUris">
      <arg type="av" name="locations" direction="in"/>
      <arg type="s" name="directory" direction="in"/>
      <arg type="b" name="result" direction="out"/>
    </method>
    <method name="GetUriInfos">
      <arg type="s" name="raw_uri" direction="in"/>
      <arg type="v" name="result" direction="out"/>
    </method>
    <method name="deleteEntry">
      <arg type="s" name="uri" direction="in"/>
      <arg type="b" name="result" direction="out"/>
    </method>
    <method name="showTable">
      <arg type="s" name="table" direction="in"/>
      <arg type="b" name="result" direction="out"/>
    </method>
    <method name="clearDB">
      <arg type="b" name="result" direction="out"/>
    </method>
  </interface>
</node>)";

constexpr const char* create_table_sql =
    "CREATE TABLE IF NOT EXISTS tags (id INTEGER PRIMARY KEY, uri TEXT UNIQUE NOT NULL, color INTEGER "
    "DEFAULT 0, "
    "tags TEXT NULL, content_type TEXT, modified_time INTEGER DEFAULT 0, dir TEXT )";

// Callers and whoever reads the daemon's output see these lines as they happen, also through a pipe.
void print(FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// SQLite hands back whatever bytes a file holds; a D-Bus string must be UTF-8.
Glib::ustring to_bus_string(const std::string& bytes) {
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return bytes;
  char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  Glib::ustring result(valid);
  g_free(valid);
  return result;
}

// A location holds its four strings either as an array or as a tuple.
std::optional<Tags::Location> location_from_variant(const Glib::VariantBase& boxed, std::string& error) {
  auto box = Glib::VariantBase::cast_dynamic<Glib::VariantContainerBase>(boxed);
  const Glib::VariantBase value = box.get_child(0);
  const std::string type = value.get_type_string();
  const bool strings_array = type == "as";
  const bool strings_tuple = type.size() >= 2 && type.front() == '(' && type.back() == ')' &&
                             type.find_first_not_of('s', 1) == type.size() - 1;
  if (!strings_array && !strings_tuple) {
    error = Halcyra::format("holds a value of type '%s', not four strings", type.c_str());
    return std::nullopt;
  }
  auto container = Glib::VariantBase::cast_dynamic<Glib::VariantContainerBase>(value);
  const gsize count = container.get_n_children();
  if (count != 4) {
    error = Halcyra::format("holds %zu strings, not four", static_cast<size_t>(count));
    return std::nullopt;
  }
  std::string fields[4];
  for (gsize i = 0; i < 4; ++i)
    fields[i] =
        Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(container.get_child(i)).get().raw();
  return Tags::Location{fields[0], fields[1], fields[2], fields[3]};
}

// glibmm's get_child() is not const; a copy shares the same value.
template <typename T>
T child(Glib::VariantContainerBase parameters, gsize index) {
  return Glib::VariantBase::cast_dynamic<Glib::Variant<T>>(parameters.get_child(index)).get();
}

// Runs `body`, which answers `invocation`, from a callback GLib makes: nothing may escape, and the
// caller gets an answer whatever happens.
template <typename Body>
void answer_errors(const Glib::ustring& method, const Glib::RefPtr<Gio::DBus::MethodInvocation>& invocation,
                   Body&& body) {
  try {
    body();
  } catch (const Glib::Error& error) {
    Halcyra::Log::write_plain(
        nullptr, G_LOG_LEVEL_CRITICAL,
        Halcyra::format("file %s: line %d: unexpected error: %s (%s, %d)", Halcyra::Log::base_name(__FILE__),
                        __LINE__, error.what().c_str(), g_quark_to_string(error.domain()), error.code()));
    invocation->return_error(Gio::DBus::Error(Gio::DBus::Error::FAILED, error.what()));
  } catch (const std::exception& error) {
    // Our own fault, not the caller's.
    HLOG_CRITICAL("%s: internal error: %s", method.c_str(), error.what());
    invocation->return_error(Gio::DBus::Error(Gio::DBus::Error::FAILED, error.what()));
  }
}

Glib::VariantContainerBase boolean_reply(bool value) {
  return Glib::VariantContainerBase::create_tuple(Glib::Variant<bool>::create(value));
}

}  // namespace

std::optional<std::vector<Tags::Location>> Tags::locations_from_variant(const Glib::VariantBase& locations,
                                                                        std::string& error) {
  if (locations.get_type_string() != "av") {
    error = "are not an array of variants";
    return std::nullopt;
  }
  auto boxed = Glib::VariantBase::cast_dynamic<Glib::VariantContainerBase>(locations);
  std::vector<Location> result;
  result.reserve(boxed.get_n_children());
  for (gsize i = 0; i < boxed.get_n_children(); ++i) {
    std::string problem;
    auto location = location_from_variant(boxed.get_child(i), problem);
    if (!location) {
      error = Halcyra::format("location %zu %s", static_cast<size_t>(i), problem.c_str());
      return std::nullopt;
    }
    result.push_back(std::move(*location));
  }
  return result;
}

std::shared_ptr<Tags> Tags::create() {
  std::shared_ptr<Tags> tags(new Tags());
  tags->open_vindle_db();
  return tags;
}

Tags::~Tags() {
  {
    // Waits for a lookup under way on the bus's thread.
    std::lock_guard lock(shared_->lock);
    shared_->tags = nullptr;
  }
  if (connection_ && filter_id_) g_dbus_connection_remove_filter(connection_->gobj(), filter_id_);
  if (connection_ && registration_id_) connection_->unregister_object(registration_id_);
}

std::string Tags::database_path() {
  return Glib::build_filename(Glib::get_home_dir(), ".config", "vindle", "vindle.db");
}

bool Tags::open_vindle_db() {
  const std::string path = database_path();
  const std::string folder = Glib::path_get_dirname(path);
  try {
    Gio::File::create_for_path(folder)->make_directory_with_parents();
  } catch (const Gio::Error& error) {
    // A folder already there is what we want; a file in its place is not.
    if (error.code() != Gio::Error::EXISTS || !Glib::file_test(folder, Glib::FILE_TEST_IS_DIR))
      print(stderr,
            Halcyra::format("Unable to create data directory %s: %s", folder.c_str(), error.what().c_str()));
  }
  print(stdout, Halcyra::format("Database path: %s \n", path.c_str()));

  // Kept statements belong to the connection being replaced, and go with it.
  if (const int rc = db_.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); rc != SQLITE_OK) {
    print(stderr, Halcyra::format("Can't open database: %d, %s\n", rc, db_.error_message().c_str()));
    db_.close();
    return true;
  }
  // Another program may hold the file for a moment; that is no reason to fail a call.
  db_.set_busy_timeout_msec(busy_timeout_msec);
  if (const int rc = db_.exec("PRAGMA synchronous=OFF"); rc != SQLITE_OK)
    print(stdout,
          Halcyra::format("Unable to disable synchronous mode %d, %s\n", rc, db_.error_message().c_str()));

  Halcyra::Sqlite::Statement create_table(db_, create_table_sql);
  const int rc = create_table.step();
  if (rc != SQLITE_DONE)
    VINDLE_EXIT_WITH_ERROR("%s: [%d] %s", "create tags table", rc, db_.error_message().c_str());

  upgrade_database();
  return true;
}

void Tags::upgrade_database() {
  static constexpr struct {
    const char* name;
    const char* type;
  } added_columns[] = {
      {"content_type", "TEXT"},
      {"modified_time", "INTEGER DEFAULT 0"},
      {"dir", "TEXT"},
  };
  for (const auto& column : added_columns) {
    if (has_column("tags", column.name)) continue;
    HLOG_MESSAGE("upgrade_database: adding %s column to tags", column.name);
    add_column("tags", column.name, column.type);
  }
}

bool Tags::has_column(const char* table, const char* column) {
  // `table` is one of this file's own names, never a caller's.
  Halcyra::Sqlite::Statement info(db_, Halcyra::format("PRAGMA table_info(%s)", table));
  int rc = info.prepare_code();
  bool found = false;
  if (info.ok()) {
    while ((rc = info.step()) == SQLITE_ROW)
      if (info.column_text(1) == column) found = true;
  }
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    const std::string operation = Halcyra::format("has_column %s", table);
    VINDLE_EXIT_WITH_ERROR("%s: [%d] %s", operation.c_str(), rc, db_.error_message().c_str());
  }
  return found;
}

void Tags::add_column(const char* table, const char* column, const char* type) {
  const std::string sql = Halcyra::format("ALTER TABLE %s ADD COLUMN %s %s", table, column, type);
  if (const int rc = db_.exec(sql.c_str()); rc != SQLITE_OK) {
    HLOG_CRITICAL("Unable to add column %s %s %s: (%d) %s", table, column, type, rc,
                  db_.error_message().c_str());
    HLOG_WARNING("UPGRADE_ERROR");
  }
}

bool Tags::record_uris(const std::vector<Location>& locations, const std::string& directory) {
  if (locations.empty()) return true;
  // Back among the kept statements, rewound, when it goes: it holds no transaction open between calls.
  Halcyra::Sqlite::Connection::Kept insert = db_.prepare_kept(
      "INSERT OR REPLACE INTO tags (uri, content_type, color, modified_time, dir) VALUES (?, ?, ?, ?, ?)");
  for (const auto& location : locations) {
    int rc = insert->prepare_code();
    if (insert->ok()) {
      insert->reset();
      rc = bind_text(*insert, 1, location.uri);
      if (rc == SQLITE_OK) rc = bind_text(*insert, 2, location.content_type);
      if (rc == SQLITE_OK) rc = bind_text(*insert, 3, location.color);
      if (rc == SQLITE_OK) rc = bind_text(*insert, 4, location.modified_time);
      if (rc == SQLITE_OK) rc = bind_text(*insert, 5, directory);
      if (rc == SQLITE_OK) rc = insert->step();
    }
    if (rc != SQLITE_DONE) {
      print(stderr, Halcyra::format("[record_uri: SQL error]  %d, %s\n", rc, db_.error_message().c_str()));
      return false;
    }
  }
  return true;
}

std::vector<std::string> Tags::get_uri_infos(const std::string& raw_uri) { return *look_up(raw_uri, true); }

std::optional<std::vector<std::string>> Tags::look_up(const std::string& raw_uri, bool may_wait) {
  // Another program writing holds the file for a moment: the main loop waits for it, the bus's thread
  // hands the lookup on instead.
  if (!may_wait && db_.is_open()) db_.set_busy_timeout_msec(0);
  std::optional<std::vector<std::string>> row = std::vector<std::string>{};
  {
    Halcyra::Sqlite::Connection::Kept query =
        db_.prepare_kept("SELECT modified_time, content_type, color FROM tags WHERE uri = ?");
    int rc = query->prepare_code();
    if (query->ok()) rc = bind_text(*query, 1, raw_uri);
    if (rc == SQLITE_OK) rc = query->step();
    if (rc == SQLITE_ROW) {
      row = {query->column_text(0), query->column_text(1), query->column_text(2)};
    } else if (rc == SQLITE_BUSY && !may_wait) {
      row.reset();
    } else if (rc != SQLITE_DONE) {
      print(stderr, Halcyra::format("[get_uri_infos]: Error: %d, %s\n", rc, db_.error_message().c_str()));
    }
  }
  if (!may_wait && db_.is_open()) db_.set_busy_timeout_msec(busy_timeout_msec);
  return row;
}

bool Tags::delete_entry(const std::string& uri) {
  Halcyra::Sqlite::Connection::Kept remove = db_.prepare_kept("DELETE FROM tags WHERE uri = ?");
  int rc = remove->prepare_code();
  if (remove->ok()) rc = bind_text(*remove, 1, uri);
  if (rc == SQLITE_OK) rc = remove->step();
  if (rc != SQLITE_DONE) {
    print(stderr, Halcyra::format("[deleteEntry: SQL error]  %d, %s\n", rc, db_.error_message().c_str()));
    return false;
  }
  return true;
}

bool Tags::show_table(const std::string& table) {
  print(stdout, "showTable\n");
  auto fail = [](int rc, const std::string& message) {
    print(stderr, Halcyra::format("[showTable: SQL error]: %d, %s\n", rc, message.c_str()));
    return false;
  };

  // The name reaches the SQL text, so it must name one of the database's tables, and it is quoted.
  Halcyra::Sqlite::Statement lookup(
      db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
  int rc = lookup.prepare_code();
  if (lookup.ok()) rc = bind_text(lookup, 1, table);
  if (rc == SQLITE_OK) rc = lookup.step();
  if (rc == SQLITE_DONE) return fail(SQLITE_ERROR, "no such table: " + table);
  if (rc != SQLITE_ROW) return fail(rc, db_.error_message());

  std::string quoted = "\"";
  for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  quoted += '"';
  Halcyra::Sqlite::Statement rows(db_, "SELECT * FROM " + quoted);
  rc = rows.prepare_code();
  if (rows.ok()) {
    while ((rc = rows.step()) == SQLITE_ROW) {
      std::string text;
      for (int i = 0; i < rows.column_count(); ++i)
        text += Halcyra::format("%s = %s\n", rows.column_name(i).c_str(), rows.column_text(i).c_str());
      print(stdout, text + "\n");
    }
  }
  if (rc != SQLITE_DONE) return fail(rc, db_.error_message());
  return true;
}

bool Tags::clear_db() {
  if (const int rc = db_.exec("delete from tags"); rc != SQLITE_OK) {
    print(stderr, Halcyra::format("[clearDB: SQL error]  %d, %s\n", rc, db_.error_message().c_str()));
    return false;
  }
  return true;
}

void Tags::register_object(const Glib::RefPtr<Gio::DBus::Connection>& connection) {
  introspection_ = Gio::DBus::NodeInfo::create_for_xml(introspection_xml);
  vtable_ = std::make_unique<Gio::DBus::InterfaceVTable>(sigc::mem_fun(*this, &Tags::on_method_call));
  registration_id_ =
      connection->register_object(object_path, introspection_->lookup_interface(interface_name), *vtable_);
  connection_ = connection;
  shared_->tags = this;
  // The filter may still run once after its removal: it holds the shared part, not the object.
  filter_id_ = g_dbus_connection_add_filter(
      connection->gobj(), &Tags::filter, new std::shared_ptr<Shared>(shared_),
      [](gpointer shared) { delete static_cast<std::shared_ptr<Shared>*>(shared); });
}

GDBusMessage* Tags::filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                           gpointer data) {
  // A call without an interface may reach the object too: it is counted, but never answered here.
  const char* interface = g_dbus_message_get_interface(message);
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
      g_strcmp0(g_dbus_message_get_path(message), object_path) ||
      (interface && strcmp(interface, interface_name)))
    return message;
  // Only calls whose arguments GDBus accepts reach the object and end their pending count; one it
  // refuses after all leaves the count raised, which only turns this path off.
  static constexpr struct {
    const char* member;
    const char* signature;
  } calls[] = {{"openVindleDB", ""}, {"RecordUris", "avs"}, {"GetUriInfos", "s"},
               {"deleteEntry", "s"}, {"showTable", "s"},    {"clearDB", ""}};
  const char* member = g_dbus_message_get_member(message);
  const char* signature = g_dbus_message_get_signature(message);
  const auto* call = std::find_if(std::begin(calls), std::end(calls), [&](const auto& c) {
    return !g_strcmp0(member, c.member) && !g_strcmp0(signature ? signature : "", c.signature);
  });
  if (call == std::end(calls)) return message;

  Shared& shared = **static_cast<std::shared_ptr<Shared>*>(data);
  // Calls pass here one at a time, in the order they came: a count raised here is seen by every
  // later call. While the main loop holds the lock it is busy, and the lookup waits its turn there;
  // the bus's thread never waits for it.
  if (interface && call == &calls[2] && shared.pending.load() == 0) {
    std::unique_lock lock(shared.lock, std::try_to_lock);
    if (lock.owns_lock() && shared.tags && shared.tags->answer_lookup(connection, message)) {
      g_object_unref(message);
      return nullptr;
    }
  }
  ++shared.pending;
  return message;
}

bool Tags::answer_lookup(GDBusConnection* connection, GDBusMessage* message) {
  try {
    const char* uri = nullptr;
    g_variant_get(g_dbus_message_get_body(message), "(&s)", &uri);
    const auto row = look_up(uri, false);
    if (!row) return false;
    GVariantBuilder infos;
    g_variant_builder_init(&infos, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& value : *row) g_variant_builder_add(&infos, "s", to_bus_string(value).c_str());
    GVariant* record = g_variant_new("(as)", &infos);
    if (g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) {
      g_variant_unref(g_variant_ref_sink(record));
      return true;
    }
    GDBusMessage* reply = g_dbus_message_new_method_reply(message);
    g_dbus_message_set_body(reply, g_variant_new("(v)", record));
    g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
    return true;
  } catch (const std::exception& error) {
    HLOG_CRITICAL("GetUriInfos: internal error: %s", error.what());
    return false;
  }
}

void Tags::on_method_call(const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&,
                          const Glib::ustring&, const Glib::ustring&, const Glib::ustring& method_name,
                          const Glib::VariantContainerBase& parameters,
                          const Glib::RefPtr<Gio::DBus::MethodInvocation>& invocation) {
  std::lock_guard lock(shared_->lock);
  bool deferred = false;
  answer_errors(method_name, invocation, [&] { deferred = dispatch(method_name, parameters, invocation); });
  if (!deferred) --shared_->pending;
}

bool Tags::dispatch(const Glib::ustring& method_name, const Glib::VariantContainerBase& parameters,
                    const Glib::RefPtr<Gio::DBus::MethodInvocation>& invocation) {
  // GDBus has already checked the method name and the argument types against the interface.
  if (method_name == "openVindleDB") {
    invocation->return_value(boolean_reply(open_vindle_db()));
  } else if (method_name == "RecordUris") {
    auto arguments = parameters;
    std::string problem;
    // Checked before anything is written, so a malformed list changes nothing.
    const auto locations = locations_from_variant(arguments.get_child(0), problem);
    if (!locations) {
      invocation->return_error(Gio::DBus::Error(Gio::DBus::Error::INVALID_ARGS, "RecordUris: " + problem));
      return false;
    }
    const bool stored = record_uris(*locations, child<Glib::ustring>(parameters, 1).raw());
    Glib::signal_idle().connect_once(
        [invocation, stored, shared = shared_] {
          std::lock_guard lock(shared->lock);
          invocation->return_value(boolean_reply(stored));
          --shared->pending;
        },
        Glib::PRIORITY_DEFAULT);
    return true;
  } else if (method_name == "GetUriInfos" || method_name == "deleteEntry") {
    // These wait for the main loop to go idle, so every write dispatched before them has run.
    std::weak_ptr<Tags> weak = weak_from_this();
    const std::string uri = child<Glib::ustring>(parameters, 0).raw();
    const Glib::ustring method = method_name;
    Glib::signal_idle().connect_once(
        [weak, invocation, uri, method, shared = shared_] {
          std::lock_guard lock(shared->lock);
          answer_errors(method, invocation, [&] {
            auto self = weak.lock();
            if (!self) {
              invocation->return_error(
                  Gio::DBus::Error(Gio::DBus::Error::FAILED, "the database object is gone"));
            } else if (method == "deleteEntry") {
              invocation->return_value(boolean_reply(self->delete_entry(uri)));
            } else {
              std::vector<Glib::ustring> infos;
              for (const auto& value : self->get_uri_infos(uri)) infos.push_back(to_bus_string(value));
              const auto record =
                  Glib::Variant<std::tuple<std::vector<Glib::ustring>>>::create(std::make_tuple(infos));
              invocation->return_value(
                  Glib::VariantContainerBase::create_tuple(Glib::Variant<Glib::VariantBase>::create(record)));
            }
          });
          --shared->pending;
        },
        Glib::PRIORITY_DEFAULT_IDLE);
    return true;
  } else if (method_name == "showTable") {
    invocation->return_value(boolean_reply(show_table(child<Glib::ustring>(parameters, 0).raw())));
  } else if (method_name == "clearDB") {
    invocation->return_value(boolean_reply(clear_db()));
  } else {
    invocation->return_error(
        Gio::DBus::Error(Gio::DBus::Error::UNKNOWN_METHOD, "No such method: " + method_name));
  }
  return false;
}

}  // namespace Vindle
