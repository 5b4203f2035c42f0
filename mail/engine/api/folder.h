#pragma once
// One mailbox of an account as the client and the engine's upper layers see it: open and close it,
// list and fetch its messages by identifier with the field groups they need, and follow its signals
// for arriving, removed and re-flagged messages and for changes of its count and role. The IMAP
// folder, the outbox and the search-results folder implement it.
//
// Every signal is emitted through a protected virtual notify operation, so an implementation can act
// on its own changes before or after its listeners.
#include <giomm/cancellable.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/task.h"
#include "mail/engine/api/email-field.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/email-identifier.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/api/folder-properties.h"
#include "mail/engine/api/progress-monitor.h"
#include "mail/engine/api/special-folder-type.h"
#include "mail/engine/common/base-object.h"

namespace Mirel {

class Account;
class Email;

enum class FolderOpenState { CLOSED = 0, OPENING = 1, REMOTE = 2, LOCAL = 3, BOTH = 4 };
enum class FolderOpenFailed { LOCAL_FAILED = 0, REMOTE_FAILED = 1, CANCELLED = 2 };
enum class FolderCloseReason {
  LOCAL_CLOSE = 0,
  LOCAL_ERROR = 1,
  REMOTE_CLOSE = 2,
  REMOTE_ERROR = 3,
  FOLDER_CLOSED = 4,  // the folder as a whole is now closed
};
enum class FolderCountChangeReason : unsigned { NONE = 0, APPENDED = 1, INSERTED = 2, REMOVED = 4 };
enum class FolderOpenFlags : unsigned {
  NONE = 0,
  FAST_OPEN = 1,
  NO_DELAY = 2,  // open the server side at once rather than after the implementation's delay
};
enum class FolderListFlags : unsigned {
  NONE = 0,
  LOCAL_ONLY = 1,        // answer from the local store alone
  FORCE_UPDATE = 2,      // ask the server even for what is held locally
  INCLUDING_ID = 4,      // a listing from an identifier includes it
  OLDEST_TO_NEWEST = 8,  // without it a listing runs from newest to oldest
};

// The nicks: "closed", "local-failed", "local-close", "appended", "fast-open", "oldest-to-newest", ...
std::string to_string(FolderOpenState state);
std::string to_string(FolderOpenFailed failed);
std::string to_string(FolderCloseReason reason);
// LOCAL_ERROR and REMOTE_ERROR only.
bool is_error(FolderCloseReason reason);

constexpr FolderCountChangeReason operator|(FolderCountChangeReason a, FolderCountChangeReason b) {
  return FolderCountChangeReason(unsigned(a) | unsigned(b));
}
constexpr FolderOpenFlags operator|(FolderOpenFlags a, FolderOpenFlags b) {
  return FolderOpenFlags(unsigned(a) | unsigned(b));
}
constexpr FolderListFlags operator|(FolderListFlags a, FolderListFlags b) {
  return FolderListFlags(unsigned(a) | unsigned(b));
}
constexpr bool is_any_set(FolderOpenFlags flags, FolderOpenFlags wanted) {
  return (unsigned(flags) & unsigned(wanted)) != 0;
}
constexpr bool is_all_set(FolderOpenFlags flags, FolderOpenFlags wanted) {
  return (unsigned(flags) & unsigned(wanted)) == unsigned(wanted);
}
constexpr bool is_any_set(FolderListFlags flags, FolderListFlags wanted) {
  return (unsigned(flags) & unsigned(wanted)) != 0;
}
constexpr bool is_all_set(FolderListFlags flags, FolderListFlags wanted) {
  return (unsigned(flags) & unsigned(wanted)) == unsigned(wanted);
}
constexpr bool is_local_only(FolderListFlags f) { return is_any_set(f, FolderListFlags::LOCAL_ONLY); }
constexpr bool is_force_update(FolderListFlags f) { return is_any_set(f, FolderListFlags::FORCE_UPDATE); }
constexpr bool is_including_id(FolderListFlags f) { return is_any_set(f, FolderListFlags::INCLUDING_ID); }
constexpr bool is_oldest_to_newest(FolderListFlags f) {
  return is_any_set(f, FolderListFlags::OLDEST_TO_NEWEST);
}
constexpr bool is_newest_to_oldest(FolderListFlags f) { return !is_oldest_to_newest(f); }

class Folder : public BaseObject, public std::enable_shared_from_this<Folder> {
 public:
  using IdList = std::vector<std::shared_ptr<EmailIdentifier>>;
  using FlagMap = std::unordered_map<std::shared_ptr<EmailIdentifier>, std::shared_ptr<EmailFlags>,
                                     EmailIdentifier::Hash, EmailIdentifier::Equal>;
  using FieldMap = std::unordered_map<std::shared_ptr<EmailIdentifier>, EmailField, EmailIdentifier::Hash,
                                      EmailIdentifier::Equal>;
  using EmailList = std::vector<std::shared_ptr<Email>>;
  struct Boundaries {
    std::shared_ptr<EmailIdentifier> lowest;
    std::shared_ptr<EmailIdentifier> highest;
  };

  using IdsSignal = sigc::signal<void(const IdList&)>;

  virtual ~Folder() = default;

  // The display name of the folder's special type when it has one, else its path's basename.
  virtual std::string get_display_name() const;
  virtual FolderOpenState get_open_state() const = 0;

  // True when this call opened the folder, false when it was open already.
  virtual Halcyra::Task<bool> open_async(FolderOpenFlags flags,
                                         Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  // Completes once the folder is open.
  virtual Halcyra::Task<void> wait_for_open_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  virtual Halcyra::Task<bool> close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  // Completes once the folder has closed.
  virtual Halcyra::Task<void> wait_for_close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  virtual Halcyra::Task<Boundaries> find_boundaries_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  // In listing order, starting at `initial_id` (none: at the newest or oldest end by `flags`).
  virtual Halcyra::Task<std::optional<EmailList>> list_email_by_id_async(
      std::shared_ptr<EmailIdentifier> initial_id, int count, EmailField required_fields,
      FolderListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  virtual Halcyra::Task<std::optional<EmailList>> list_email_by_sparse_id_async(
      IdList ids, EmailField required_fields, FolderListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  // The field groups held locally for each identifier.
  virtual Halcyra::Task<std::optional<FieldMap>> list_local_email_fields_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  virtual Halcyra::Task<std::shared_ptr<Email>> fetch_email_async(
      std::shared_ptr<EmailIdentifier> id, EmailField required_fields, FolderListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;

  // "account:path".
  virtual std::string to_string() const;

  // The account may be gone while its folder is still referenced; then none.
  virtual std::shared_ptr<Account> get_account() const = 0;
  virtual std::shared_ptr<FolderProperties> get_properties() const = 0;
  virtual std::shared_ptr<FolderPath> get_path() const = 0;
  virtual SpecialFolderType get_special_folder_type() const = 0;
  virtual std::shared_ptr<ProgressMonitor> get_opening_monitor() const = 0;

  sigc::signal<void(FolderOpenState, int)>& signal_opened() { return opened_; }
  sigc::signal<void(FolderOpenFailed, const std::optional<Glib::Error>&)>& signal_open_failed() {
    return open_failed_;
  }
  sigc::signal<void(FolderCloseReason)>& signal_closed() { return closed_; }
  IdsSignal& signal_email_appended() { return email_appended_; }
  IdsSignal& signal_email_locally_appended() { return email_locally_appended_; }
  IdsSignal& signal_email_inserted() { return email_inserted_; }
  IdsSignal& signal_email_locally_inserted() { return email_locally_inserted_; }
  IdsSignal& signal_email_removed() { return email_removed_; }
  sigc::signal<void(int, FolderCountChangeReason)>& signal_email_count_changed() {
    return email_count_changed_;
  }
  sigc::signal<void(const FlagMap&)>& signal_email_flags_changed() { return email_flags_changed_; }
  IdsSignal& signal_email_locally_complete() { return email_locally_complete_; }
  sigc::signal<void(SpecialFolderType, SpecialFolderType)>& signal_special_folder_type_changed() {
    return special_folder_type_changed_;
  }
  sigc::signal<void()>& signal_display_name_changed() { return display_name_changed_; }

 protected:
  Folder() = default;

  virtual void notify_opened(FolderOpenState state, int count) { opened_.emit(state, count); }
  virtual void notify_open_failed(FolderOpenFailed failure, const std::optional<Glib::Error>& error) {
    open_failed_.emit(failure, error);
  }
  virtual void notify_closed(FolderCloseReason reason) { closed_.emit(reason); }
  virtual void notify_email_appended(const IdList& ids) { email_appended_.emit(ids); }
  virtual void notify_email_locally_appended(const IdList& ids) { email_locally_appended_.emit(ids); }
  virtual void notify_email_inserted(const IdList& ids) { email_inserted_.emit(ids); }
  virtual void notify_email_locally_inserted(const IdList& ids) { email_locally_inserted_.emit(ids); }
  virtual void notify_email_removed(const IdList& ids) { email_removed_.emit(ids); }
  virtual void notify_email_count_changed(int new_count, FolderCountChangeReason reason) {
    email_count_changed_.emit(new_count, reason);
  }
  virtual void notify_email_flags_changed(const FlagMap& flag_map) { email_flags_changed_.emit(flag_map); }
  virtual void notify_email_locally_complete(const IdList& ids) { email_locally_complete_.emit(ids); }
  // Then a display-name change, when the folder now has a special type (its name is that type's).
  virtual void notify_special_folder_type_changed(SpecialFolderType old_type, SpecialFolderType new_type);
  virtual void notify_display_name_changed() { display_name_changed_.emit(); }

 private:
  sigc::signal<void(FolderOpenState, int)> opened_;
  sigc::signal<void(FolderOpenFailed, const std::optional<Glib::Error>&)> open_failed_;
  sigc::signal<void(FolderCloseReason)> closed_;
  IdsSignal email_appended_;
  IdsSignal email_locally_appended_;
  IdsSignal email_inserted_;
  IdsSignal email_locally_inserted_;
  IdsSignal email_removed_;
  sigc::signal<void(int, FolderCountChangeReason)> email_count_changed_;
  sigc::signal<void(const FlagMap&)> email_flags_changed_;
  IdsSignal email_locally_complete_;
  sigc::signal<void(SpecialFolderType, SpecialFolderType)> special_folder_type_changed_;
  sigc::signal<void()> display_name_changed_;
};

}  // namespace Mirel
