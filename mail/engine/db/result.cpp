/*
 * Steps a statement and reads typed values from its current row. create() makes the result and
 * takes the first step, next() takes the later ones, and each read checks that a row is still
 * current before it asks the statement for the column. The result shares ownership of the
 * statement and compares reset counts with it, so a reset made elsewhere ends this cursor at its
 * next use.
 */
#include "mail/engine/db/result.h"

#include <glib.h>
#include <sqlite3.h>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/db.h"
#include "mail/engine/db/detail/db-log.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/memory/growable-buffer.h"

namespace Mirel::Db {

// A counter rather than a listener on the statement's reset signals: a result is made for every
// statement run, and connecting and disconnecting two slots cost more than many a step.
Result::Result(std::shared_ptr<Statement> statement)
    : statement_(std::move(statement)), resets_at_(statement_->resets_) {}

// The reset is noticed here, on demand, which is why finished_ is mutable. Once true it stays
// true: a result begun at count 4 is over as soon as the statement's count reads 5.
bool Result::get_finished() const {
  if (!finished_ && statement_->resets_ != resets_at_) finished_ = true;
  return finished_;
}

Result::~Result() = default;

std::shared_ptr<Result> Result::create(std::shared_ptr<Statement> statement,
                                       const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  std::shared_ptr<Result> result(new Result(std::move(statement)));
  result->next(cancellable);
  return result;
}

bool Result::next(const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  check_cancelled("Result.next", cancellable);
  // This must come before the step: SQLite starts a statement over when it is stepped after DONE,
  // and after a reset the rows belong to a later execution.
  if (get_finished()) return false;

  gint64 start = g_get_monotonic_time();
  // The statement in this result's chain names the SQL of any error.
  int rc = throw_on_error("Result.next", statement_->step());
  finished_ = rc != SQLITE_ROW;
  // The clock counts microseconds, so 1500000 becomes 1.5 seconds, which exceeds the initial
  // threshold of 1.0.
  double elapsed = (g_get_monotonic_time() - start) / 1e6;
  if (elapsed > detail::slow_step_seconds())
    HLOG_DEBUG("\n\nDB QUERY STEP \"%s\"\nelapsed=%lf\n\n", statement_->get_sql().c_str(), elapsed);

  log("%s", finished_ ? "NO ROW" : "ROW");
  return !finished_;
}

// Finished is tested first, since without a current row no index is valid. With three columns 0 to
// 2 pass, and 3 raises "column 3 >= 3".
void Result::check_column(int column) const {
  if (get_finished()) raise_database_error(DatabaseError::FINISHED, "Query finished");
  if (column < 0) raise_database_error(DatabaseError::LIMIT, Halcyra::format("column %d < 0", column));
  int count = statement_->get_column_count();
  if (column >= count)
    raise_database_error(DatabaseError::LIMIT, Halcyra::format("column %d >= %d", column, count));
}

// The finished test comes first here too, so that a by-name read after the last row reports that
// and not a missing column.
int Result::column_for(const std::string& name) const {
  if (get_finished()) raise_database_error(DatabaseError::FINISHED, "Query finished");
  int column = statement_->get_column_index(name);
  if (column < 0)
    raise_database_error(DatabaseError::LIMIT,
                         Halcyra::format("column \"%s\" not in result set", name.c_str()));
  return column;
}

bool Result::is_null_at(int column) const {
  check_column(column);
  bool is_null = statement_->column_is_null(column);
  log("is_null_at(%d) -> %s", column, is_null ? "true" : "false");
  return is_null;
}

double Result::double_at(int column) const {
  check_column(column);
  double value = statement_->column_double(column);
  log("double_at(%d) -> %lf", column, value);
  return value;
}

int Result::int_at(int column) const {
  check_column(column);
  int value = statement_->column_int(column);
  log("int_at(%d) -> %d", column, value);
  return value;
}

int64_t Result::int64_at(int column) const {
  check_column(column);
  int64_t value = statement_->column_int64(column);
  log("int64_at(%d) -> %" G_GINT64_FORMAT, column, value);
  return value;
}

// Read as 64 bits because values above 2147483647 do not fit an int: 3000000000 comes back intact.
// Only the low 32 bits are kept, so a stored -1 reads as 4294967295.
uint32_t Result::uint_at(int column) const {
  return static_cast<uint32_t>(static_cast<uint64_t>(int64_at(column)));
}

const char* Result::string_at(int column) const {
  check_column(column);
  auto* value = statement_->column_chars(column);
  log("string_at(%d) -> %s", column, value ? value : "(null)");
  return value;
}

// SQL NULL and an empty string look the same here; is_null_at() tells them apart.
const char* Result::nonnull_string_at(int column) const {
  const char* value = string_at(column);
  return value ? value : "";
}

std::shared_ptr<Memory::Buffer> Result::string_buffer_at(int column) const {
  auto buffer = Memory::GrowableBuffer::create();
  // Fetch the text before asking for its length: fetching may convert the column to text, and the
  // length has to be that of the converted value. For NULL the length is 0, so nothing is
  // appended.
  const char* value = nonnull_string_at(column);
  // The byte length, not strlen: the column's bytes are the content.
  int length = statement_->column_bytes(column);
  buffer->append({reinterpret_cast<const uint8_t*>(value), static_cast<size_t>(length)});
  return buffer;
}

}  // namespace Mirel::Db
