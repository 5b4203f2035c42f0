/*
 * Finds the objects above by a chain of virtual calls: the database is asked of the connection,
 * the connection of the statement, the statement of the result, and a null at one step comes back
 * as null unless an override answers sooner.
 */
#include "mail/engine/db/context.h"

#include <cstdarg>

#include "common/printf.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/db.h"
#include "mail/engine/db/detail/db-log.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"

namespace Mirel::Db {

Database* Context::get_database() const {
  Connection* connection = get_connection();
  return connection ? connection->get_database() : nullptr;
}

Connection* Context::get_connection() const {
  Statement* statement = get_statement();
  return statement ? statement->get_connection() : nullptr;
}

Statement* Context::get_statement() const {
  Result* result = get_result();
  return result ? result->get_statement() : nullptr;
}

int Context::throw_on_error(const char* method, int result, const char* sql) const {
  // The qualifier is needed: inside the class the bare name finds this method, which hides the
  // free function.
  return Db::throw_on_error(this, method, result, sql);
}

void Context::log(const char* fmt, ...) const {
  if (!detail::sql_logging_enabled()) return;
  va_list args;
  va_start(args, fmt);
  std::string message = Halcyra::vformat(fmt, args);
  va_end(args);

  Connection* connection = get_connection();
  std::string prefix = connection ? connection->to_string() : "[no cx]";
  Statement* statement = get_statement();
  // A connection logging for itself gets null here and takes the shorter form; otherwise the SQL
  // is cut to 100 bytes.
  if (statement)
    detail::log_sql(
        Halcyra::format("%s %s\n\t<%.100s>", prefix.c_str(), message.c_str(), statement->get_sql().c_str()));
  else
    detail::log_sql(Halcyra::format("%s %s", prefix.c_str(), message.c_str()));
}

}  // namespace Mirel::Db
