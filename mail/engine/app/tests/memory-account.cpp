/*
 * Keeps emails as records in the account, one per number, while folders hold nothing but sets of
 * those numbers, so an email filed in two folders is one record seen twice. Async operations yield
 * to the main loop first, then test cancellation, the open count and planted errors, and only then
 * change anything. Changes to a folder's contents go through place(), deliver() and expunge(), the
 * last two also signalling on folder and account. Email objects are built from the record on
 * demand by make_email(). Folders refer to their account weakly, so a test must keep the account
 * alive while it uses them.
 */
#include "mail/engine/app/tests/memory-account.h"

#include "common/awaiters.h"
#include "common/printf.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-root.h"
#include "mail/engine/rfc822/rfc822-date.h"
#include "mail/engine/rfc822/rfc822-subject.h"

namespace Mirel::AppTest {

namespace {
class TestProperties : public EmailProperties {
 public:
  explicit TestProperties(Glib::DateTime received) : EmailProperties(std::move(received), 0) {}
  std::string to_string() const override { return "TestProperties"; }
};

// An empty list becomes null, so an email without such a header carries no list at all instead of
// one with no entries.
std::shared_ptr<RFC822::MessageIDList> id_list(const std::vector<std::string>& ids) {
  if (ids.empty()) return nullptr;
  RFC822::MessageIDList::List list;
  for (const auto& id : ids) list.push_back(RFC822::MessageID::create(id));
  return RFC822::MessageIDList::create(std::move(list));
}

// Null and identifiers of another type both give 0. store() never hands out 0, so the holds()
// checks further down pass over such identifiers without a separate test.
int number_of(const std::shared_ptr<EmailIdentifier>& id) {
  auto test_id = std::dynamic_pointer_cast<TestId>(id);
  return test_id ? test_id->number : 0;
}
}  // namespace

// Builds the error without throwing it, so it can sit in a field such as open_error until an
// operation throws it.
Glib::Error engine_error(int code, const std::string& message) {
  return make_engine_error(EngineError(code), message);
}

// Zero padding makes 7 read "m00000007", which keeps text order equal to number order up to
// 99999999.
TestId::TestId(int number) : EmailIdentifier(Halcyra::format("m%08d", number)), number(number) {}

// An identifier of another type compares as equal, there being no number to order by.
int TestId::natural_sort_comparator(const EmailIdentifier& other) const {
  auto* o = dynamic_cast<const TestId*>(&other);
  if (!o) return 0;
  return number < o->number ? -1 : (number > o->number ? 1 : 0);
}

// --- folder ---

MemoryFolder::MemoryFolder(const std::shared_ptr<MemoryAccount>& account, std::shared_ptr<FolderPath> path,
                           SpecialFolderType type)
    : account_(account),
      path_(std::move(path)),
      type_(type),
      properties_(std::make_shared<Fixture::Properties>()) {}

std::shared_ptr<Account> MemoryFolder::get_account() const { return account_.lock(); }

// Gives the main loop a turn before an operation goes on. Other code may close the folder or
// cancel during that turn, which is why callers make their checks after this wait and not before
// it.
Halcyra::Task<void> MemoryFolder::settle() { co_await Halcyra::idle(G_PRIORITY_DEFAULT); }

// Goes by the open count, not by state_, so the folder stays usable until the last of several
// openers has closed it.
void MemoryFolder::check_open(const char* method) const {
  if (open_count == 0)
    raise_engine_error(EngineError::NOT_OPEN,
                       Halcyra::format("%s failed: folder %s is not open", method, to_string().c_str()));
}

// A cancelled or refused open leaves both counters alone, so it needs no matching close. Two
// successful opens return true then false, leave open_count at 2 and call for two closes; only the
// first sets the state and signals. open_error keeps failing opens until the test clears it.
Halcyra::Task<bool> MemoryFolder::open_async(FolderOpenFlags, Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await settle();
  Halcyra::check_cancelled(cancellable);
  if (open_error) throw *open_error;
  ++opens;
  if (open_count++ > 0) co_return false;
  state_ = state_on_open;
  notify_opened(state_, int(numbers_.size()));
  co_return true;
}

// open_async() finishes the opening by itself, so there is nothing to wait for here beyond
// confirming that the folder is open.
Halcyra::Task<void> MemoryFolder::wait_for_open_async(Glib::RefPtr<Gio::Cancellable>) {
  co_await settle();
  check_open("wait_for_open_async");
}

// Returns true only for the close that brings the count to 0. Closing a folder that is not open
// returns false and is not recorded in `closes`, while a planted error leaves the folder as open
// as it was.
Halcyra::Task<bool> MemoryFolder::close_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await settle();
  Halcyra::check_cancelled(cancellable);
  if (close_error) throw *close_error;
  if (open_count == 0) co_return false;
  ++closes;
  if (--open_count > 0) co_return false;
  // Set before the two signals, so that a handler asking for the open state already sees CLOSED.
  state_ = FolderOpenState::CLOSED;
  notify_closed(FolderCloseReason::LOCAL_CLOSE);
  notify_closed(FolderCloseReason::FOLDER_CLOSED);
  co_return true;
}

Halcyra::Task<void> MemoryFolder::wait_for_close_async(Glib::RefPtr<Gio::Cancellable>) { co_await settle(); }

// The open count is untouched: the same openers still owe the same closes.
void MemoryFolder::go_remote(FolderOpenState state) {
  state_ = state;
  notify_opened(state, int(numbers_.size()));
}

// Identifiers the folder does not hold are ignored. Asked for 5, 9 and 3 while holding only 3 and
// 5, it gives 3 as lowest and 5 as highest; with none held both stay null.
Halcyra::Task<Folder::Boundaries> MemoryFolder::find_boundaries_async(IdList ids,
                                                                      Glib::RefPtr<Gio::Cancellable>) {
  co_await settle();
  Boundaries boundaries;
  for (const auto& id : ids) {
    int n = number_of(id);
    if (!holds(n)) continue;
    if (!boundaries.lowest || n < number_of(boundaries.lowest)) boundaries.lowest = id;
    if (!boundaries.highest || n > number_of(boundaries.highest)) boundaries.highest = id;
  }
  co_return boundaries;
}

// Walks the numbers in the flagged direction. Holding 2, 4, 6 and 8, a newest-to-oldest listing
// from 6 with count 2 passes 8, drops 6 unless the including flag is set, and returns 4 and 2. The
// requested fields are not consulted; an email carries what its record has.
Halcyra::Task<std::optional<Folder::EmailList>> MemoryFolder::list_email_by_id_async(
    std::shared_ptr<EmailIdentifier> initial_id, int count, EmailField, FolderListFlags flags,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await settle();
  Halcyra::check_cancelled(cancellable);
  // Recorded ahead of the planted error, so a failed listing shows up in the records, but a
  // cancelled one does not.
  list_calls.push_back({number_of(initial_id), count, flags});
  if (list_error) throw *list_error;
  auto acc = account();
  EmailList emails;
  std::vector<int> order(numbers_.begin(), numbers_.end());
  if (is_newest_to_oldest(flags)) std::reverse(order.begin(), order.end());
  bool started = !initial_id;
  int initial = number_of(initial_id);
  for (int n : order) {
    // The size is cast to int so that a zero or negative count stops the walk at once and gives
    // nullopt.
    if (int(emails.size()) >= count) break;
    if (!started) {
      // Compares by order and not by equality, so listing also works from an email that has since
      // left the folder: from a missing 5 upwards it starts at 6.
      bool past = is_newest_to_oldest(flags) ? n <= initial : n >= initial;
      if (!past) continue;
      started = true;
      // Only the initial email itself is dropped. A neighbour found in place of a missing one is
      // listed whatever the flag says.
      if (n == initial && !is_including_id(flags)) continue;
    }
    emails.push_back(acc->make_email(n));
  }
  if (emails.empty()) co_return std::nullopt;
  co_return emails;
}

// Results follow the order of the request, not of the numbers, and identifiers not held are left
// out.
Halcyra::Task<std::optional<Folder::EmailList>> MemoryFolder::list_email_by_sparse_id_async(
    IdList ids, EmailField, FolderListFlags, Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await settle();
  Halcyra::check_cancelled(cancellable);
  // The reference is used up before the coroutine could suspend again; another call's emplace_back
  // could otherwise move the vector's elements under it.
  auto& asked = sparse_list_calls.emplace_back();
  for (const auto& id : ids) asked.push_back(number_of(id));
  if (list_error) throw *list_error;
  auto acc = account();
  EmailList emails;
  for (const auto& id : ids)
    if (holds(number_of(id))) emails.push_back(acc->make_email(number_of(id)));
  if (emails.empty()) co_return std::nullopt;
  co_return emails;
}

Halcyra::Task<std::optional<Folder::FieldMap>> MemoryFolder::list_local_email_fields_async(
    IdList, Glib::RefPtr<Gio::Cancellable>) {
  co_await settle();
  co_return std::nullopt;
}

// Neither the open count nor list_error has a say here; the email only has to be in the folder.
Halcyra::Task<std::shared_ptr<Email>> MemoryFolder::fetch_email_async(
    std::shared_ptr<EmailIdentifier> id, EmailField, FolderListFlags,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await settle();
  Halcyra::check_cancelled(cancellable);
  if (!holds(number_of(id)))
    raise_engine_error(EngineError::NOT_FOUND,
                       Halcyra::format("%s: no email %s", to_string().c_str(), id->to_string().c_str()));
  co_return account()->make_email(number_of(id));
}

// Each number needs a record in the account, because listing it later calls make_email(), which
// throws for an unknown one.
void MemoryFolder::place(const std::vector<int>& numbers) { numbers_.insert(numbers.begin(), numbers.end()); }

// The numbers go in before the signals, so handlers find the emails already held. The folder
// signals first, then the account. The list is announced as given, including numbers that were
// there before.
void MemoryFolder::deliver(const std::vector<int>& numbers) {
  place(numbers);
  IdList ids;
  auto acc = account();
  for (int n : numbers) ids.push_back(acc->id(n));
  notify_email_appended(ids);
  acc->notify_email_appended(shared_from_this(), ids);
}

// Announces only what was really there: expunging 3 and 4 from a folder holding 3 reports 3 alone,
// and nothing at all if neither is held. The account keeps the record, so the email can still be
// fetched or searched for.
void MemoryFolder::expunge(const std::vector<int>& numbers) {
  IdList ids;
  auto acc = account();
  for (int n : numbers)
    if (numbers_.erase(n)) ids.push_back(acc->id(n));
  if (ids.empty()) return;
  notify_email_removed(ids);
  acc->notify_email_removed(shared_from_this(), ids);
}

// --- capabilities ---

namespace {
// Takes its arguments by reference across a suspension, so the caller must keep them alive until
// this completes. It edits the account's record, which means the new flags show in whichever
// folders hold the email.
Halcyra::Task<void> mark_in(MemoryFolder& folder, MemoryAccount& account, const Folder::IdList& ids,
                            const std::shared_ptr<EmailFlags>& add,
                            const std::shared_ptr<EmailFlags>& remove) {
  Folder::FlagMap changed;
  for (const auto& id : ids) {
    int n = number_of(id);
    if (!folder.holds(n)) continue;
    auto& message = account.message(n);
    // Only unread and draft are modelled. Additions run before removals, so a flag named in both
    // ends up cleared.
    auto apply = [&](const std::shared_ptr<EmailFlags>& flags, bool value) {
      if (!flags) return;
      if (flags->is_unread()) message.unread = value;
      if (flags->is_draft()) message.draft = value;
    };
    apply(add, true);
    apply(remove, false);
    changed.emplace(id, account.make_email(n)->get_email_flags());
  }
  // The records have changed by now but the signal comes one loop turn later, so other code can
  // see the new flags before being told of them.
  co_await Halcyra::idle(G_PRIORITY_DEFAULT);
  if (!changed.empty()) account.notify_email_flags_changed(folder.shared_from_this(), changed);
}
}  // namespace

// Only the source must be open. The destination gains the same numbers, not new records, so later
// flag changes show in both folders.
Halcyra::Task<void> MailFolder::copy_email_async(IdList ids, std::shared_ptr<FolderPath> destination,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await settle();
  Halcyra::check_cancelled(cancellable);
  check_open("copy_email_async");
  ++copy_calls;
  auto target = account()->folder_by_path(*destination);
  if (!target) raise_engine_error(EngineError::NOT_FOUND, "no destination " + destination->to_string());
  std::vector<int> numbers;
  for (const auto& id : ids)
    if (holds(number_of(id))) numbers.push_back(number_of(id));
  target->deliver(numbers);
}

// Shared by the folder kinds that can mark, hence the public method's name in the not-open error.
Halcyra::Task<void> MemoryFolder::mark_here(IdList ids, std::shared_ptr<EmailFlags> flags_to_add,
                                            std::shared_ptr<EmailFlags> flags_to_remove,
                                            Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await settle();
  Halcyra::check_cancelled(cancellable);
  check_open("mark_email_async");
  ++mark_calls;
  // A strong reference held in this frame keeps the account alive while mark_in() is suspended
  // with a plain reference to it.
  auto owner = account();
  co_await mark_in(*this, *owner, ids, flags_to_add, flags_to_remove);
}

// No header is read from the message, so the new email has an empty subject and no Message-ID.
Halcyra::Task<std::shared_ptr<EmailIdentifier>> MailFolder::create_email_async(
    std::shared_ptr<RFC822::Message> rfc822, std::shared_ptr<EmailFlags> flags,
    std::optional<Glib::DateTime> date_received, std::shared_ptr<EmailIdentifier> id,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await settle();
  // The wait is not given the cancellable: a cancellation, or a close, made while the gate holds
  // is noticed only once it opens.
  if (create_gate) co_await create_gate->wait_async();
  Halcyra::check_cancelled(cancellable);
  check_open("create_email_async");
  if (create_error) throw *create_error;
  Message message;
  message.rfc822 = std::move(rfc822);
  message.draft = flags && flags->is_draft();
  message.received = date_received ? date_received->to_unix() : 0;
  int number = account()->store(std::move(message));
  // Initializer lists inside coroutine frames trip this compiler; plain vectors do not.
  std::vector<int> created(1, number);
  // Uses place(), so a created email is not announced as an arrival.
  place(created);
  // The new email is in place before the old one goes. The removal repeats the usual checks,
  // counts in `removals`, uses up a planted failure if there is one, and its error leaves through
  // this method.
  if (id) {
    IdList replaced(1, id);
    co_await remove_email_async(std::move(replaced), cancellable);
  }
  co_return account()->id(number);
}

// A planted failure is spent only by a call that gets past the cancellation and open checks. With
// removal_failures at 2, two such calls throw and the third removes; `removals` counts only the
// third.
Halcyra::Task<void> MailFolder::remove_email_async(IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await settle();
  Halcyra::check_cancelled(cancellable);
  check_open("remove_email_async");
  if (removal_failures > 0) {
    --removal_failures;
    raise_engine_error(EngineError::NOT_AVAILABLE, "removal refused by the test");
  }
  ++removals;
  std::vector<int> numbers;
  for (const auto& id : ids) numbers.push_back(number_of(id));
  expunge(numbers);
}

namespace {
// Undoes a move by moving the emails back.
class MoveBack : public Revokable {
 public:
  MoveBack(std::shared_ptr<MemoryFolder> from, std::shared_ptr<MemoryFolder> to, std::vector<int> numbers)
      : Revokable(0), from_(std::move(from)), to_(std::move(to)), numbers_(std::move(numbers)) {}

 protected:
  // Goes through expunge() and deliver(), so an undo is announced like any other removal and
  // arrival. The object is made invalid before the signal, so handlers see it as already spent.
  Halcyra::Task<void> internal_revoke_async(Glib::RefPtr<Gio::Cancellable>) override {
    co_await Halcyra::idle(G_PRIORITY_DEFAULT);
    to_->expunge(numbers_);
    from_->deliver(numbers_);
    set_invalid();
    notify_revoked();
  }
  // The emails moved when the move was made, so committing only ends the chance to undo it.
  Halcyra::Task<void> internal_commit_async(Glib::RefPtr<Gio::Cancellable>) override {
    co_await Halcyra::idle(G_PRIORITY_DEFAULT);
    set_invalid();
    notify_committed(nullptr);
  }

 private:
  // Holds the folders strongly but not the account, which must still exist on revoke because
  // deliver() and expunge() use it.
  std::shared_ptr<MemoryFolder> from_, to_;
  std::vector<int> numbers_;
};
}  // namespace

// Returns null, with no signals, when the folder holds none of the emails.
Halcyra::Task<std::shared_ptr<Revokable>> MailFolder::move_email_async(
    IdList ids, std::shared_ptr<FolderPath> destination, Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await settle();
  Halcyra::check_cancelled(cancellable);
  check_open("move_email_async");
  auto target = account()->folder_by_path(*destination);
  if (!target) raise_engine_error(EngineError::NOT_FOUND, "no destination " + destination->to_string());
  std::vector<int> numbers;
  for (const auto& id : ids)
    if (holds(number_of(id))) numbers.push_back(number_of(id));
  if (numbers.empty()) co_return nullptr;
  // Removal must come first: if the destination is this same folder, the opposite order would add
  // nothing and then take the emails out.
  expunge(numbers);
  target->deliver(numbers);
  co_return Revokable::create<MoveBack>(std::static_pointer_cast<MemoryFolder>(shared_from_this()), target,
                                        numbers);
}

// Adds only the lookup of the archive folder; cancellation and the open check are left to
// move_email_async(), so a missing archive is reported ahead of either.
Halcyra::Task<std::shared_ptr<Revokable>> MailFolder::archive_email_async(
    IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto archive = account()->get_special_folder(SpecialFolderType::ARCHIVE);
  if (!archive) raise_engine_error(EngineError::NOT_FOUND, "no archive folder");
  auto path = archive->get_path();
  co_return co_await move_email_async(std::move(ids), std::move(path), std::move(cancellable));
}

// --- account ---

MemoryAccount::MemoryAccount(std::string name)
    : Fixture::Account(std::move(name), AccountInformation::create(), true),
      root_(std::make_shared<Fixture::Root>("")) {}

// Storing under 10 makes the next automatic number 11, and a later explicit 4 does not wind it
// back. Reusing a number replaces its record.
int MemoryAccount::store(Message message) {
  if (message.number == 0) message.number = next_number_;
  next_number_ = std::max(next_number_, message.number + 1);
  int number = message.number;
  messages_[number] = std::move(message);
  return number;
}

std::shared_ptr<TestId> MemoryAccount::id(int number) const { return std::make_shared<TestId>(number); }

// A fresh snapshot per call: emails made earlier do not follow later changes to the record. Groups
// named in `missing` are left unset, as in a partly loaded email. Throws std::out_of_range for an
// unknown number.
std::shared_ptr<Email> MemoryAccount::make_email(int number) const {
  const auto& m = messages_.at(number);
  auto email = Email::create(id(number));
  // Despite its name, this glibmm overload takes seconds since the epoch and does not read the
  // clock.
  if (!EmailFieldUtil::is_any_set(m.missing, EmailField::DATE))
    email->set_send_date(RFC822::Date::create_from_date_time(Glib::DateTime::create_now_utc(m.sent)));
  if (!EmailFieldUtil::is_any_set(m.missing, EmailField::REFERENCES))
    email->set_full_references(m.message_id.empty() ? nullptr : RFC822::MessageID::create(m.message_id),
                               id_list(m.in_reply_to), id_list(m.references));
  if (!EmailFieldUtil::is_any_set(m.missing, EmailField::SUBJECT))
    email->set_message_subject(RFC822::Subject::create(m.subject));
  if (!EmailFieldUtil::is_any_set(m.missing, EmailField::PROPERTIES))
    email->set_email_properties(std::make_shared<TestProperties>(Glib::DateTime::create_now_utc(m.received)));
  // Flags are set even when empty, which tells an email known to be read from one whose flags are
  // unknown.
  if (!EmailFieldUtil::is_any_set(m.missing, EmailField::FLAGS)) {
    auto flags = EmailFlags::create();
    if (m.unread) flags->add(EmailFlags::get_UNREAD());
    if (m.draft) flags->add(EmailFlags::get_DRAFT());
    email->set_flags(flags);
  }
  return email;
}

std::shared_ptr<MemoryFolder> MemoryAccount::folder_by_path(const FolderPath& path) const {
  for (const auto& folder : folders_)
    if (*folder->get_path() == path) return folder;
  return nullptr;
}

std::vector<std::shared_ptr<MemoryFolder>> MemoryAccount::folders_of(int number) const {
  std::vector<std::shared_ptr<MemoryFolder>> found;
  for (const auto& folder : folders_)
    if (folder->holds(number)) found.push_back(folder);
  return found;
}

Halcyra::Task<bool> MemoryAccount::folder_exists_async(std::shared_ptr<FolderPath> path,
                                                       Glib::RefPtr<Gio::Cancellable>) {
  co_await Halcyra::idle(G_PRIORITY_DEFAULT);
  co_return folder_by_path(*path) != nullptr;
}

Halcyra::Task<std::shared_ptr<Folder>> MemoryAccount::fetch_folder_async(
    std::shared_ptr<FolderPath> path, Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await Halcyra::idle(G_PRIORITY_DEFAULT);
  Halcyra::check_cancelled(cancellable);
  // Tested before the lookup, so a listed path fails with NOT_AVAILABLE while
  // folder_exists_async() can still answer true for it.
  for (const auto& bad : unfetchable)
    if (*bad == *path) raise_engine_error(EngineError::NOT_AVAILABLE, "cannot fetch " + path->to_string());
  auto folder = folder_by_path(*path);
  if (!folder) raise_engine_error(EngineError::NOT_FOUND, "no folder " + path->to_string());
  co_return folder;
}

Halcyra::Task<std::shared_ptr<Folder>> MemoryAccount::get_required_special_folder_async(
    SpecialFolderType type, Glib::RefPtr<Gio::Cancellable>) {
  co_await Halcyra::idle(G_PRIORITY_DEFAULT);
  co_return get_special_folder(type);
}

// Finds the email with this Message-ID and those naming it in In-Reply-To; an email that has it
// only in its references is not found.
Halcyra::Task<std::optional<Account::EmailPaths>> MemoryAccount::local_search_message_id_async(
    std::shared_ptr<RFC822::MessageID> message_id, EmailField requested_fields, bool partial_ok,
    std::optional<PathList> folder_blacklist, std::shared_ptr<EmailFlags> flag_blacklist,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await Halcyra::idle(G_PRIORITY_DEFAULT);
  Halcyra::check_cancelled(cancellable);
  // Both sides are read through MessageID, so they are compared in the same form however the test
  // wrote them.
  for (const auto& failing : failing_searches)
    if (RFC822::MessageID(failing).get_value() == message_id->get_value())
      raise_engine_error(EngineError::DATABASE_NOT_ACCESSIBLE, "search refused by the test");
  EmailPaths found;
  for (const auto& [number, m] : messages_) {
    bool matches =
        RFC822::MessageID(m.message_id).get_value() == message_id->get_value() && !m.message_id.empty();
    for (const auto& parent : m.in_reply_to)
      if (RFC822::MessageID(parent).get_value() == message_id->get_value()) matches = true;
    if (!matches) continue;
    // Unless partial results are allowed, lacking even one of the requested field groups rules the
    // email out.
    if (!partial_ok && EmailFieldUtil::is_any_set(m.missing, requested_fields)) continue;
    auto holders = folders_of(number);
    bool excluded = false;
    // A null path in the blacklist stands for emails in no folder. One blacklisted holder excludes
    // the email entirely, even if other folders hold it too.
    if (folder_blacklist)
      for (const auto& path : *folder_blacklist) {
        if (!path && holders.empty()) excluded = true;
        for (const auto& holder : holders)
          if (path && *holder->get_path() == *path) excluded = true;
      }
    auto email = make_email(number);
    if (flag_blacklist && email->get_email_flags() && email->get_email_flags()->contains_any(*flag_blacklist))
      excluded = true;
    if (excluded) continue;
    // An email in no folder is entered once with a null path, one in two folders once per path,
    // both under the same Email object.
    if (holders.empty()) found.emplace(email, nullptr);
    for (const auto& holder : holders) found.emplace(email, holder->get_path());
  }
  if (found.empty()) co_return std::nullopt;
  co_return found;
}

// Looks in the account's records and not in folders, so an expunged email is still found.
Halcyra::Task<std::shared_ptr<Email>> MemoryAccount::local_fetch_email_async(
    std::shared_ptr<EmailIdentifier> id, EmailField, Glib::RefPtr<Gio::Cancellable>) {
  co_await Halcyra::idle(G_PRIORITY_DEFAULT);
  int n = number_of(id);
  if (!has_message(n)) raise_engine_error(EngineError::NOT_FOUND, "no email " + id->to_string());
  co_return make_email(n);
}

Halcyra::Task<std::optional<Account::IdPaths>> MemoryAccount::get_containing_folders_async(
    IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await Halcyra::idle(G_PRIORITY_DEFAULT);
  Halcyra::check_cancelled(cancellable);
  ++containing_lookups;
  // The counter has already been raised for this call: with containing_error_after at 2, the first
  // two lookups work and the third and later ones throw.
  if (containing_error && containing_lookups > containing_error_after) throw *containing_error;
  IdPaths paths;
  // Identifiers that no folder holds are simply absent from the result; nullopt means that none of
  // them was found anywhere.
  for (const auto& id : ids)
    for (const auto& folder : folders_of(number_of(id))) paths.emplace(id, folder->get_path());
  if (paths.empty()) co_return std::nullopt;
  co_return paths;
}

}  // namespace Mirel::AppTest
