/*
 * Sorts an error into the few answers that decide whether to reconnect, give up or keep an action
 * for later. The exception_ptr forms rethrow the error to learn its type, and they answer false
 * for anything that is not a Glib::Error.
 */
#include "mail/engine/imap-engine/imap-engine.h"

#include "common/awaiters.h"

#include "mail/engine/api/engine-error.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/imap/api/imap-error.h"

namespace Mirel::ImapEngine {

bool is_hard_failure(const Glib::Error& error) {
  // This has to come first: a cancellation reported as an I/O error would otherwise fall through
  // to the final true.
  if (Halcyra::is_cancelled(error)) return false;
  if (Imap::is_error(error))
    return Imap::is_error(error, Imap::Error::NOT_CONNECTED) ||
           Imap::is_error(error, Imap::Error::TIMED_OUT) || Imap::is_error(error, Imap::Error::SERVER_ERROR);
  if (engine_error_domain().matches(error)) return is_engine_error(error, EngineError::NOT_AVAILABLE);
  // Data past a size limit (a message too large to download) is the answer, not a lost connection.
  if (is_database_error(error, DatabaseError::LIMIT)) return false;
  // Errors of other domains count as hard, so a refused connection reported by GIO ends up here.
  return true;
}

bool is_hard_failure(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const Glib::Error& e) {
    return is_hard_failure(e);
  } catch (...) {
    return false;
  }
}

bool is_server_refusal(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const Glib::Error& e) {
    // A SERVER_ERROR is also a hard failure above, so both answers can be true for one error.
    return Imap::is_error(e, Imap::Error::SERVER_ERROR);
  } catch (...) {
    return false;
  }
}

bool ends_journalled_action(const std::exception_ptr& error) {
  // Null means success here, so the action is over; the other predicates answer false for null.
  if (!error) return true;
  try {
    // Handlers are tried in order, so SessionUnavailable must stay ahead of Glib::Error; behind
    // it, a refused greeting could pass for a refusal of the action.
    std::rethrow_exception(error);
  } catch (const Imap::SessionUnavailable&) {
    // The action was never sent: a refused greeting, STARTTLS or LOGINDISABLED say nothing of it.
    return false;
  } catch (const Glib::Error& e) {
    if (Halcyra::is_cancelled(e)) return false;
    // NOT_CONNECTED and TIMED_OUT are not in this list, so they give false and the action is kept.
    return Imap::is_error(e, Imap::Error::SERVER_ERROR) || Imap::is_error(e, Imap::Error::INVALID) ||
           Imap::is_error(e, Imap::Error::NOT_SUPPORTED) || is_engine_error(e, EngineError::NOT_FOUND);
  } catch (...) {
    return false;
  }
}

bool is_cancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const Glib::Error& e) {
    return Halcyra::is_cancelled(e);
  } catch (...) {
    return false;
  }
}

}  // namespace Mirel::ImapEngine
