#pragma once
// The local store of one IMAP folder of an account: which messages of the account's database lie in
// the folder and under which UID (its location rows), the counts of its folder row, the stored STATUS
// data, the flags of its messages, and the remove marker that hides a message from lookups while its
// removal is pending on the server. Storing fetched emails lives here too (folder-store.cpp). Every
// operation runs one transaction (or one per chunk) on the database's workers and completes on the
// main loop; the in-memory properties change only after a commit.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/task.h"
#include "mail/engine/api/email-field.h"
#include "mail/engine/api/email-identifier.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/mime/gmime-ref.h"

namespace Mirel {
enum class FolderListFlags : unsigned;
class Contact;
class ContactStore;
class Email;
class EmailFlags;
class FolderPath;
namespace Db {
class Connection;
class Result;
}  // namespace Db
namespace Imap {
class EmailFlags;
class FolderProperties;
class StatusData;
}  // namespace Imap
}  // namespace Mirel

namespace Mirel::ImapDB {

class Database;
struct SearchIndexRow;
class EmailIdentifier;
class MessageRow;

class Folder : public BaseObject, public std::enable_shared_from_this<Folder> {
 public:
  enum class ListFlags : unsigned {
    NONE = 0,
    PARTIAL_OK = 1,
    INCLUDE_MARKED_FOR_REMOVE = 2,
    INCLUDING_ID = 4,
    OLDEST_TO_NEWEST = 8,
    ONLY_INCOMPLETE = 16,
  };
  static bool is_all_set(ListFlags flags, ListFlags wanted) {
    return (unsigned(flags) & unsigned(wanted)) == unsigned(wanted);
  }
  static bool is_any_set(ListFlags flags, ListFlags wanted) {
    return (unsigned(flags) & unsigned(wanted)) != 0;
  }
  static bool include_marked_for_remove(ListFlags flags) {
    return is_all_set(flags, ListFlags::INCLUDE_MARKED_FOR_REMOVE);
  }
  // The engine's listing options as the local store reads them: INCLUDING_ID and OLDEST_TO_NEWEST
  // carry over; whether to ask the server is not the store's concern.
  static ListFlags from_folder_flags(FolderListFlags flags) {
    return ListFlags(unsigned(flags) &
                     (unsigned(ListFlags::INCLUDING_ID) | unsigned(ListFlags::OLDEST_TO_NEWEST)));
  }

  // One location row as the folder sees it.
  struct LocationIdentifier {
    LocationIdentifier(int64_t message_id, std::shared_ptr<Imap::UID> uid, bool marked_removed);
    int64_t message_id;
    std::shared_ptr<Imap::UID> uid;
    std::shared_ptr<EmailIdentifier> email_id;
    bool marked_removed;
  };
  using Locations = std::vector<LocationIdentifier>;

  struct UIDLess {
    bool operator()(const std::shared_ptr<Imap::UID>& a, const std::shared_ptr<Imap::UID>& b) const {
      return a->get_value() < b->get_value();
    }
  };
  using UIDSet = std::set<std::shared_ptr<Imap::UID>, UIDLess>;
  using IdList = std::vector<std::shared_ptr<EmailIdentifier>>;
  using IdSet = std::unordered_set<std::shared_ptr<EmailIdentifier>, Mirel::EmailIdentifier::Hash,
                                   Mirel::EmailIdentifier::Equal>;
  using FieldsMap = std::unordered_map<std::shared_ptr<Mirel::EmailIdentifier>, EmailField,
                                       Mirel::EmailIdentifier::Hash, Mirel::EmailIdentifier::Equal>;
  using FlagsMap =
      std::unordered_map<std::shared_ptr<Mirel::EmailIdentifier>, std::shared_ptr<Mirel::EmailFlags>,
                         Mirel::EmailIdentifier::Hash, Mirel::EmailIdentifier::Equal>;
  using ImapFlagsMap =
      std::vector<std::pair<std::shared_ptr<EmailIdentifier>, std::shared_ptr<Imap::EmailFlags>>>;
  using UnreadMap = std::unordered_map<std::shared_ptr<Mirel::EmailIdentifier>, bool,
                                       Mirel::EmailIdentifier::Hash, Mirel::EmailIdentifier::Equal>;
  // Each input email (by identity) and whether a new message row was made for it.
  using CreatedMap = std::unordered_map<std::shared_ptr<Email>, bool>;

  // `folder_id` must be a real row id.
  static std::shared_ptr<Folder> create(std::shared_ptr<Database> db, std::shared_ptr<FolderPath> path,
                                        std::shared_ptr<ContactStore> contact_store,
                                        std::string account_owner_email, int64_t folder_id,
                                        std::shared_ptr<Imap::FolderProperties> properties);
  Folder(std::shared_ptr<Database> db, std::shared_ptr<FolderPath> path,
         std::shared_ptr<ContactStore> contact_store, std::string account_owner_email, int64_t folder_id,
         std::shared_ptr<Imap::FolderProperties> properties);

  const std::shared_ptr<FolderPath>& get_path() const { return path_; }
  void set_path(std::shared_ptr<FolderPath> path) { path_ = std::move(path); }
  const std::shared_ptr<Imap::FolderProperties>& get_properties() const { return properties_; }
  void set_properties(std::shared_ptr<Imap::FolderProperties> properties) {
    properties_ = std::move(properties);
  }
  int64_t get_folder_id() const { return folder_id_; }
  const std::shared_ptr<Database>& get_db() const { return db_; }
  std::string to_string() const;

  // ---- Counts, positions and identifiers

  Halcyra::Task<int> get_email_count_async(ListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Whether any email of the folder not marked for removal lacks some field group in the store.
  Halcyra::Task<bool> has_incomplete_email_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // A negative count writes nothing.
  Halcyra::Task<void> update_remote_status_message_count(int count,
                                                         Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> update_remote_selected_message_count(int count,
                                                           Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The mailbox's HIGHESTMODSEQ (RFC 7162) up to which the stored flags follow the server's, with the
  // UIDVALIDITY stored beside it; none until one is recorded.
  struct FlagsModseq {
    int64_t uid_validity = -1;
    uint64_t modseq = 0;
  };
  Halcyra::Task<std::optional<FlagsModseq>> get_flags_modseq_async(
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // 0 forgets it.
  Halcyra::Task<void> set_flags_modseq_async(uint64_t modseq, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // NOT_FOUND of the engine's errors when the folder row is gone.
  Halcyra::Task<std::shared_ptr<Imap::StatusData>> fetch_status_data(
      ListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Both ends included, in either order; none when empty.
  Halcyra::Task<std::optional<UIDSet>> list_uids_by_range_async(
      std::shared_ptr<Imap::UID> first, std::shared_ptr<Imap::UID> last, bool include_marked,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // 1-based, marked rows counted; `position` must be at least 1.
  Halcyra::Task<std::shared_ptr<EmailIdentifier>> get_id_at_async(
      int64_t position, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::shared_ptr<Imap::UID>> get_uid_async(std::shared_ptr<EmailIdentifier> id,
                                                          ListFlags flags,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::optional<UIDSet>> get_uids_async(IdList ids, ListFlags flags,
                                                      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::shared_ptr<EmailIdentifier>> get_id_async(
      std::shared_ptr<Imap::UID> uid, ListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::optional<IdSet>> get_ids_async(std::vector<std::shared_ptr<Imap::UID>> uids,
                                                    ListFlags flags,
                                                    Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::shared_ptr<EmailIdentifier>> get_earliest_id_async(
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::shared_ptr<EmailIdentifier>> get_latest_id_async(
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // One read transaction per 500 identifiers.
  Halcyra::Task<std::optional<FieldsMap>> list_email_fields_by_id_async(
      IdList ids, ListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The same for the emails stored under these UIDs, found and read in one transaction.
  // The RFC822.SIZE the server gave for each of `uids` the store holds one for, by UID value.
  Halcyra::Task<std::map<int64_t, int64_t>> list_email_sizes_by_uid_async(
      std::vector<std::shared_ptr<Imap::UID>> uids, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::optional<FieldsMap>> list_email_fields_by_uid_async(
      std::vector<std::shared_ptr<Imap::UID>> uids, ListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // ---- Listing and fetching

  using EmailList = std::vector<std::shared_ptr<Email>>;
  // Up to `count` emails from `initial` (excluded unless INCLUDING_ID; the newest or oldest end when
  // none) towards older UIDs, or newer with OLDEST_TO_NEWEST. The count is of the emails the flags
  // keep (incomplete ones only with ONLY_INCOMPLETE, marked ones only with INCLUDE_MARKED_FOR_REMOVE).
  Halcyra::Task<std::optional<EmailList>> list_email_by_id_async(
      std::shared_ptr<EmailIdentifier> initial, int count, EmailField required_fields, ListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The emails between two of the folder's emails, ascending by UID.
  Halcyra::Task<std::optional<EmailList>> list_email_by_range_async(
      std::shared_ptr<EmailIdentifier> first, std::shared_ptr<EmailIdentifier> last,
      EmailField required_fields, ListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::optional<EmailList>> list_email_by_uid_range_async(
      std::shared_ptr<Imap::UID> first, std::shared_ptr<Imap::UID> last, EmailField required_fields,
      ListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::optional<EmailList>> list_email_by_sparse_id_async(
      IdList ids, EmailField required_fields, ListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // NOT_FOUND when the folder does not hold it; MISSING_FIELDS when its row lacks a required group
  // (unless PARTIAL_OK).
  Halcyra::Task<std::shared_ptr<Email>> fetch_email_async(std::shared_ptr<EmailIdentifier> id,
                                                          EmailField required_fields, ListFlags flags,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The same for several, in their order and in one transaction; NOT_FOUND names the first one missing.
  Halcyra::Task<std::vector<std::shared_ptr<Email>>> fetch_emails_async(
      std::vector<std::shared_ptr<EmailIdentifier>> ids, EmailField required_fields, ListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // ---- Flags, detaching and remove markers

  Halcyra::Task<std::optional<FlagsMap>> get_email_flags_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The flags of the folder's emails among the ids before and after a mark (the additions, then the
  // removals), read and written in one transaction.
  struct MarkedFlags {
    FlagsMap before, after;
  };
  // Announces the emails whose unread state changed on signal_unread_updated().
  Halcyra::Task<MarkedFlags> mark_email_async(IdList ids, std::shared_ptr<Mirel::EmailFlags> flags_to_add,
                                              std::shared_ptr<Mirel::EmailFlags> flags_to_remove,
                                              Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // `move_count` false leaves the unread count as it is: the flags are the server's, and the count
  // held is the server's own, taken after they changed.
  Halcyra::Task<void> set_email_flags_async(ImapFlagsMap map,
                                            Glib::RefPtr<Gio::Cancellable> cancellable = {},
                                            bool move_count = true);
  // Whether the removed location was marked for removal; NOT_FOUND without one.
  Halcyra::Task<bool> detach_single_email_async(std::shared_ptr<EmailIdentifier> id,
                                                Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> detach_multiple_emails_async(IdList ids,
                                                   Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> detach_all_emails_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Sets or clears the remove marker of the emails (all of the folder's when none); the emails whose
  // marker changed, or none. Unread emails leave the unread count while marked and come back with it.
  Halcyra::Task<std::optional<IdSet>> mark_removed_async(std::optional<IdList> ids, bool mark,
                                                         Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<int> get_marked_for_remove_count_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::optional<IdSet>> get_marked_ids_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Clears every marker of the folder but those of `keep`; the cleared unread emails count again.
  Halcyra::Task<void> clear_remove_markers_async(std::optional<IdList> keep,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // ---- Storing

  // Stores every email (each with a row-less identifier carrying its UID), in transactions of 25
  // emails with a pause between them. An email that cannot be stored (it does not parse, it carries a
  // row id already, it lacks the UID its location needs) is logged and left out; the others are
  // stored. Database errors end the operation; chunks committed before stay.
  Halcyra::Task<CreatedMap> create_or_merge_email_async(std::vector<std::shared_ptr<Email>> emails,
                                                        Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The same, and each stored email that the given one does not fulfil `required` for is read back
  // whole in its chunk's own transaction, as fetch_emails_async would read it (absent from `loaded`
  // when that failed).
  struct StoredEmails {
    CreatedMap created;
    std::unordered_map<std::shared_ptr<Email>, std::shared_ptr<Email>> loaded;
  };
  Halcyra::Task<StoredEmails> create_or_merge_and_load_async(std::vector<std::shared_ptr<Email>> emails,
                                                             EmailField required,
                                                             Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The pause between two chunks, in ms (at the test time scale).
  void set_chunk_pause_ms(unsigned ms) { chunk_pause_ms_ = ms; }

  // ---- Helpers run inside the caller's transaction

  std::optional<LocationIdentifier> do_get_location_for_id(
      Db::Connection& cx, const EmailIdentifier& id, ListFlags flags,
      const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  std::optional<LocationIdentifier> do_get_location_for_uid(
      Db::Connection& cx, const Imap::UID& uid, ListFlags flags,
      const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  std::optional<Locations> do_get_locations_for_ids(Db::Connection& cx, const IdList& ids, ListFlags flags,
                                                    const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  void do_read_fields(Db::Connection& cx, const Locations& locations, FieldsMap& map,
                      const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  std::optional<Locations> do_get_locations_for_uids(Db::Connection& cx,
                                                     const std::vector<std::shared_ptr<Imap::UID>>& uids,
                                                     ListFlags flags,
                                                     const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  std::optional<Locations> do_get_all_locations(Db::Connection& cx,
                                                const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  static Locations do_results_to_locations(Db::Result& result, int count, ListFlags flags,
                                           const Glib::RefPtr<Gio::Cancellable>& cancellable);
  int do_get_email_count(Db::Connection& cx, ListFlags flags,
                         const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  int do_get_marked_removed_count(Db::Connection& cx,
                                  const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  static std::shared_ptr<Imap::EmailFlags> do_get_email_flags_single(
      Db::Connection& cx, int64_t message_id, const Glib::RefPtr<Gio::Cancellable>& cancellable);
  std::optional<FlagsMap> do_get_email_flags(Db::Connection& cx, const IdList& ids,
                                             const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  // Writes the flags of emails known to be in this folder.
  void do_write_email_flags(Db::Connection& cx, const ImapFlagsMap& map,
                            const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  void do_set_email_flags(Db::Connection& cx, const ImapFlagsMap& map,
                          const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  int do_get_unread_count_for_ids(Db::Connection& cx, const IdList& ids,
                                  const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  // Never takes the stored count below 0.
  void do_add_to_unread_count(Db::Connection& cx, int change,
                              const Glib::RefPtr<Gio::Cancellable>& cancellable) const;

  // The row for the requested groups that the stored row has, and the stored mask.
  static std::shared_ptr<MessageRow> do_fetch_message_row(Db::Connection& cx, int64_t message_id,
                                                          EmailField requested, EmailField* stored_fields,
                                                          const Glib::RefPtr<Gio::Cancellable>& cancellable);
  // Appends the stored attachments to an email that has header and body; returns it.
  std::shared_ptr<Email> do_add_attachments(Db::Connection& cx, std::shared_ptr<Email> email,
                                            int64_t message_id,
                                            const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  // The same for the account folder `data_dir`, without a folder.
  static std::shared_ptr<Email> do_add_attachments(Db::Connection& cx,
                                                   const Glib::RefPtr<Gio::File>& data_dir,
                                                   std::shared_ptr<Email> email, int64_t message_id,
                                                   const Glib::RefPtr<Gio::Cancellable>& cancellable);
  // The whole index row of a stored email.
  static SearchIndexRow make_search_row(int64_t message_id, const Email& email);
  // Writes it now, over the row the index holds, if any.
  static void do_add_email_to_search_table(Db::Connection& cx, int64_t message_id, const Email& email,
                                           const Glib::RefPtr<Gio::Cancellable>& cancellable);
  // A seam for tests: writes one attachment file; a failure raises.
  using FileWriter = std::function<void(const Glib::RefPtr<Gio::File>& file, const std::string& bytes)>;
  // Writes the parts' attachment rows and files under `data_dir`; false when a file could not be
  // written (its row and any partial file are gone then, and the other parts are still saved).
  // Without `with_content_ids` the rows leave out the content id and description, for files older
  // than those columns.
  static bool do_save_attachments(Db::Connection& cx, const Glib::RefPtr<Gio::File>& data_dir,
                                  int64_t message_id, const std::vector<Mime::GRef<GMimePart>>& parts,
                                  const Glib::RefPtr<Gio::Cancellable>& cancellable,
                                  const FileWriter& writer = {}, bool with_content_ids = true);
  // Deletes the message's attachment files (only those inside the attachments folder) and rows.
  static void do_delete_attachments(Db::Connection& cx, const Glib::RefPtr<Gio::File>& data_dir,
                                    int64_t message_id);

  // ---- Signals

  sigc::signal<void(const IdList&)>& signal_email_complete() { return email_complete_; }
  sigc::signal<void(const UnreadMap&)>& signal_unread_updated() { return unread_updated_; }

  // Where attachment files go: the folder holding the database file.
  Glib::RefPtr<Gio::File> get_data_dir() const;

  void set_attachment_file_writer(FileWriter writer) { file_writer_ = std::move(writer); }

 protected:
  virtual void notify_email_complete(const IdList& ids) { email_complete_.emit(ids); }
  virtual void notify_unread_updated(const UnreadMap& map) { unread_updated_.emit(map); }

 private:
  struct StoreOutcome;
  struct Duplicate;
  struct ChunkResult;
  friend struct FolderStoreSteps;

  Halcyra::Task<std::optional<EmailList>> list_email_in_chunks_async(
      std::optional<Locations> locations, EmailField required_fields, ListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable);
  // One of the listing's lanes: chunks `lane`, `lane + lanes`, … of `locations` into `built`, until
  // they end or `stop` is set (another lane failed).
  Halcyra::Task<void> list_chunk_lane_async(const Locations& locations, size_t chunk, size_t lane,
                                            size_t lanes, EmailField required, ListFlags flags,
                                            const Glib::RefPtr<Gio::Cancellable>& cancellable,
                                            std::vector<EmailList>& built, bool& stop);
  Halcyra::Task<std::optional<Locations>> remove_complete_locations_in_chunks_async(
      std::optional<Locations> locations, Glib::RefPtr<Gio::Cancellable> cancellable);
  std::shared_ptr<Email> do_location_to_email(Db::Connection& cx, const LocationIdentifier& location,
                                              EmailField required_fields, ListFlags flags,
                                              const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  // The same from a row already read (none when the location has no stored message).
  std::shared_ptr<Email> do_row_to_email(Db::Connection& cx, const LocationIdentifier& location,
                                         const std::shared_ptr<MessageRow>& row, EmailField required_fields,
                                         ListFlags flags, const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  void do_mark_unmark_removed(Db::Connection& cx, const std::vector<std::shared_ptr<Imap::UID>>& uids,
                              bool mark, const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  // Unread emails among `locations` by their stored flags, marked ones included.
  int do_count_unread(Db::Connection& cx, const Locations& locations,
                      const Glib::RefPtr<Gio::Cancellable>& cancellable) const;
  // Sets the in-memory unseen count to the current one plus `change`; a negative result changes nothing.
  void add_to_unseen(int change);

  std::shared_ptr<EmailIdentifier> get_id_extremes(Db::Connection& cx, bool earliest,
                                                   const Glib::RefPtr<Gio::Cancellable>& cancellable) const;

  std::shared_ptr<Database> db_;
  std::shared_ptr<FolderPath> path_;
  std::shared_ptr<ContactStore> contact_store_;
  std::string account_owner_email_;
  int64_t folder_id_;
  std::shared_ptr<Imap::FolderProperties> properties_;
  unsigned chunk_pause_ms_ = 100;
  FileWriter file_writer_;

  sigc::signal<void(const IdList&)> email_complete_;
  sigc::signal<void(const UnreadMap&)> unread_updated_;
};

constexpr Folder::ListFlags operator|(Folder::ListFlags a, Folder::ListFlags b) {
  return Folder::ListFlags(unsigned(a) | unsigned(b));
}

}  // namespace Mirel::ImapDB
