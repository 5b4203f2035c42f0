#pragma once
// One unit of work of an IMAP folder, run by the folder's replay queue: a local half against the local
// store, a remote half against the server, and a back-out of the local half for when the remote half
// fails for good. The queue marks the operation ready exactly once, with its outcome; callers wait for
// that mark and receive the operation's error.
#include <giomm/cancellable.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/task.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/nonblocking/semaphore.h"

namespace Mirel {
class EmailFlags;
}
namespace Mirel::Imap {
class SequenceNumber;
}
namespace Mirel::ImapDB {
class EmailIdentifier;
}

namespace Mirel::ImapEngine {

class ReplayOperation : public BaseObject, public std::enable_shared_from_this<ReplayOperation> {
 public:
  enum class Scope { LOCAL_AND_REMOTE = 0, LOCAL_ONLY = 1, REMOTE_ONLY = 2 };
  enum class Status { COMPLETED = 0, CONTINUE = 1 };
  enum class OnError { THROW = 0, RETRY = 1, IGNORE = 2 };
  using IdList = std::vector<std::shared_ptr<ImapDB::EmailIdentifier>>;

  // Nicks ("local-and-remote", "continue", "retry") and value names
  // ("MIREL_IMAP_ENGINE_REPLAY_OPERATION_ON_ERROR_RETRY").
  static const char* to_string(Scope scope);
  static const char* to_string(Status status);
  static const char* to_string(OnError on_error);
  static const char* value_name(OnError on_error);

  const std::string& get_name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  // -1 until a queue schedules the operation.
  int64_t get_submission_number() const { return submission_number_; }
  void set_submission_number(int64_t number) { submission_number_ = number; }
  Scope get_scope() const { return scope_; }
  OnError get_on_remote_error() const { return on_remote_error_; }
  void set_on_remote_error(OnError on_error) { on_remote_error_ = on_error; }
  // The entry recording this operation in the account's replay journal, 0 for none.
  int64_t get_journal_id() const { return journal_id_; }
  void set_journal_id(int64_t id) { journal_id_ = id; }
  int get_remote_retry_count() const { return remote_retry_count_; }
  void set_remote_retry_count(int count) { remote_retry_count_ = count; }
  // The outcome fixed when the operation was marked ready; none for success or while not ready.
  const std::exception_ptr& get_err() const { return err_; }
  bool get_notified() const { return ready_.is_passed(); }

  // The server expunged the message at `removed` while this operation was held, queued or running.
  virtual void notify_remote_removed_position(const std::shared_ptr<Imap::SequenceNumber>& removed) = 0;
  // These messages are gone from the server.
  virtual void notify_remote_removed_ids(const IdList& ids) = 0;
  // Adds the messages that this operation's remote half will remove from the server.
  virtual void get_ids_to_be_remote_removed(IdList& ids) = 0;
  // Adds the messages whose flags this operation changes locally before the server has the change:
  // flags a listing reads from the server meanwhile are older than the stored ones.
  virtual void get_ids_with_pending_flags(IdList&) {}
  // Changes `flags`, read from the server, as this operation changes the stored flags of `id`.
  virtual void apply_pending_flags(const ImapDB::EmailIdentifier&, EmailFlags&) const {}
  virtual Halcyra::Task<Status> replay_local_async() = 0;
  // Only success or failure counts; the status is not looked at.
  virtual Halcyra::Task<Status> replay_remote_async() = 0;
  virtual Halcyra::Task<void> backout_local_async() = 0;
  // A one-line account of the operation's parameters, or "".
  virtual std::string describe_state() const = 0;

  // Used by the queue alone, once: stores the outcome and wakes every waiter.
  void notify_ready(std::exception_ptr err);
  // Completes when the operation is ready, raising its error if it has one. A cancelled wait raises
  // the cancelled error and leaves the operation alone.
  Halcyra::Task<void> wait_for_ready_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // "[%s] %s remote_retry_count=%d", with the state after the name and a colon when there is one.
  std::string to_string() const;
  // By submission number alone; both must be scheduled.
  int compare_to(const ReplayOperation& other) const;

 protected:
  ReplayOperation(std::string name, Scope scope, OnError on_remote_error);

 private:
  std::string name_;
  int64_t submission_number_ = -1;
  const Scope scope_;
  OnError on_remote_error_;
  int remote_retry_count_ = 0;
  int64_t journal_id_ = 0;
  std::exception_ptr err_;
  Nonblocking::Semaphore ready_;
};

// The base of every operation a caller of the folder (rather than the server) starts: it holds no
// message positions, so expunges reported by position do not concern it.
class SendReplayOperation : public ReplayOperation {
 public:
  void notify_remote_removed_position(const std::shared_ptr<Imap::SequenceNumber>&) override {}

 protected:
  SendReplayOperation(std::string name, OnError on_remote_error)
      : ReplayOperation(std::move(name), Scope::LOCAL_AND_REMOTE, on_remote_error) {}
  SendReplayOperation(std::string name, Scope scope, OnError on_remote_error)
      : ReplayOperation(std::move(name), scope, on_remote_error) {}
  static Scope only_local() { return Scope::LOCAL_ONLY; }
  static Scope only_remote() { return Scope::REMOTE_ONLY; }
};

// The message of a failure, for log lines ("(null)" for none).
std::string error_message(const std::exception_ptr& err);

}  // namespace Mirel::ImapEngine
