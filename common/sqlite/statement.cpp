/*
 * Wraps one SQLite prepared statement: the constructor compiles the text and keeps either a handle
 * or the code that explains its absence. A typical run binds parameters, steps, reads columns
 * after each SQLITE_ROW, and resets before binding again. Binds report failure by raising through
 * check_bind, while step and reset return SQLite's code. Column names are looked up in a
 * lower-cased map built on first use, which moves along with the handle.
 */
#include "common/sqlite/statement.h"

#include <glib.h>

#include "common/sqlite/connection.h"

namespace Halcyra::Sqlite {

namespace {
// Column names are matched as the engine's other case-insensitive names are: by their UTF-8 lower case.
std::string lower(std::string_view name) {
  // The repaired copy stays null for well-formed text, so only bad UTF-8 pays for it; g_free
  // accepts the null.
  gchar* valid = g_utf8_validate(name.data(), gssize(name.size()), nullptr)
                     ? nullptr
                     : g_utf8_make_valid(name.data(), gssize(name.size()));
  gchar* lowered = valid ? g_utf8_strdown(valid, -1) : g_utf8_strdown(name.data(), gssize(name.size()));
  std::string out(lowered);
  g_free(lowered);
  g_free(valid);
  return out;
}
}  // namespace

Statement::Statement(Connection& connection, std::string_view sql) : connection_(&connection), text_(sql) {
  if (!connection.is_open()) {
    prepare_code_ = connection.closed_code();
    return;
  }
  sqlite3_stmt* raw = nullptr;
  // The length passed counts the terminating NUL, 9 for "SELECT 1", which lets SQLite read the
  // text in place instead of copying it first. On failure raw stays null, so no handle is held.
  prepare_code_ =
      sqlite3_prepare_v2(connection.get_handle(), text_.c_str(), int(text_.size()) + 1, &raw, nullptr);
  handle_.reset(raw);
}

Statement Statement::prepare(Connection& connection, std::string_view sql, int& result) {
  Statement statement(connection, sql);
  result = statement.prepare_code_;
  // The empty holder drops the failure code and answers a step with SQLITE_MISUSE, so result is
  // where the caller reads the cause.
  if (result != SQLITE_OK) return Statement();
  return statement;
}

Statement::~Statement() = default;

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_),
      text_(std::move(other.text_)),
      handle_(std::move(other.handle_)),
      prepare_code_(other.prepare_code_),
      column_map_built_(other.column_map_built_),
      column_map_(std::move(other.column_map_)) {
  // The handle has gone, so the source must stop reporting OK; a step on it now fails with
  // SQLITE_MISUSE.
  other.prepare_code_ = SQLITE_MISUSE;
  other.column_map_built_ = false;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    connection_ = other.connection_;
    text_ = std::move(other.text_);
    handle_ = std::move(other.handle_);
    prepare_code_ = other.prepare_code_;
    column_map_built_ = other.column_map_built_;
    column_map_ = std::move(other.column_map_);
    other.prepare_code_ = SQLITE_MISUSE;
    other.column_map_built_ = false;
  }
  return *this;
}

std::string Statement::sql() const {
  const char* text = handle_ ? sqlite3_sql(handle_.get()) : nullptr;
  return text ? text : "";
}

int Statement::step() {
  // No handle with code OK means the text held no statement; that becomes SQLITE_MISUSE, since OK
  // is neither a row, an end nor a failure.
  if (!handle_) return prepare_code_ == SQLITE_OK ? SQLITE_MISUSE : prepare_code_;
  return sqlite3_step(handle_.get());
}

int Statement::reset() { return handle_ ? sqlite3_reset(handle_.get()) : SQLITE_OK; }

int Statement::clear_bindings() { return handle_ ? sqlite3_clear_bindings(handle_.get()) : SQLITE_OK; }

bool Statement::rewind_for_reuse() {
  // sqlite3_reset repeats the error of a failed last step, so a statement that ended in, say,
  // SQLITE_BUSY returns false here before its bindings are touched.
  return handle_ && sqlite3_reset(handle_.get()) == SQLITE_OK &&
         sqlite3_clear_bindings(handle_.get()) == SQLITE_OK;
}

void Statement::check_bind(const char* method, int result) const {
  if (result == SQLITE_OK) return;
  if (connection_) connection_->raise(method, result, sql());
  throw default_error_map().domain().make(default_error_map().code_for(result),
                                          Glib::ustring(method) + ": no statement");
}

// SQLite refuses a bind with SQLITE_MISUSE while the statement is part-way through its rows, so a
// reset comes first.
Statement& Statement::bind_int(int position, int value) {
  check_bind("Statement.bind_int", sqlite3_bind_int(handle_.get(), position, value));
  return *this;
}

Statement& Statement::bind_int64(int position, int64_t value) {
  check_bind("Statement.bind_int64", sqlite3_bind_int64(handle_.get(), position, value));
  return *this;
}

Statement& Statement::bind_double(int position, double value) {
  check_bind("Statement.bind_double", sqlite3_bind_double(handle_.get(), position, value));
  return *this;
}

Statement& Statement::bind_null(int position) {
  check_bind("Statement.bind_null", sqlite3_bind_null(handle_.get(), position));
  return *this;
}

Statement& Statement::bind_text(int position, std::string_view value) {
  // SQLite reads a null pointer as NULL, and an empty view may carry one.
  check_bind("Statement.bind_text",
             sqlite3_bind_text64(handle_.get(), position, value.empty() ? "" : value.data(), value.size(),
                                 SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind_static_text(int position, const char* value) {
  // The -1 makes SQLite read up to the first NUL, and a null pointer binds NULL.
  check_bind("Statement.bind_static_text",
             sqlite3_bind_text(handle_.get(), position, value, -1, SQLITE_STATIC));
  return *this;
}

Statement& Statement::bind_nullable_text(int position, const std::optional<std::string>& value) {
  return value ? bind_text(position, *value) : bind_null(position);
}

int Statement::column_count() const { return sqlite3_column_count(handle_.get()); }

std::string Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(handle_.get(), column);
  return name ? name : "";
}

int Statement::column_index(const std::string& name) {
  if (!column_map_built_) {
    const int count = column_count();
    for (int i = 0; i < count; ++i) {
      const char* column = sqlite3_column_name(handle_.get(), i);
      // Assigning, not inserting, lets the last column win: with Id at 0 and ID at 1, both fold to
      // id and the map holds 1.
      if (column && *column) column_map_.insert_or_assign(lower(column), i);
    }
    column_map_built_ = true;
  }
  // Callers mostly ask by the lower-case name itself: an exact hit needs no folding (a key equal to
  // `name` is its own lower case), which spares a row loop an allocation per column read.
  auto it = column_map_.find(name);
  if (it == column_map_.end()) it = column_map_.find(lower(name));
  return it == column_map_.end() ? -1 : it->second;
}

int Statement::column_type(int column) const { return sqlite3_column_type(handle_.get(), column); }

int Statement::column_int(int column) const { return sqlite3_column_int(handle_.get(), column); }

int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(handle_.get(), column); }

double Statement::column_double(int column) const { return sqlite3_column_double(handle_.get(), column); }

const char* Statement::column_chars(int column) const {
  return reinterpret_cast<const char*>(sqlite3_column_text(handle_.get(), column));
}

int Statement::column_bytes(int column) const { return sqlite3_column_bytes(handle_.get(), column); }

std::string Statement::column_text(int column) const {
  // The text is fetched before its length because the fetch may convert the value to UTF-8 and
  // change its byte count.
  const char* text = column_chars(column);
  if (!text) return {};
  // Blobs may hold NULs; keep every byte.
  return std::string(text, size_t(column_bytes(column)));
}

std::optional<std::string> Statement::column_nullable_text(int column) const {
  // The type is read first, since SQLite leaves it undefined once a read has converted the value.
  if (column_is_null(column)) return std::nullopt;
  return column_text(column);
}

}  // namespace Halcyra::Sqlite
