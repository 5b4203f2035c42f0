/*
 * Turns an account's signals into entries of one priority queue and works them off with one
 * coroutine per open of the account. Handlers feed send_all(), mostly through a timer;
 * process_queue_async() takes a folder, process_folder_async() decides whether it needs work and
 * opens and closes it, and sync_folder_async() widens its stored window. Handlers and task share
 * the queue, made_available_ and outstanding_, so whatever adds to or takes from the queue must
 * keep outstanding_ in step: the account's downloading flag is computed from it.
 */
#include "mail/engine/imap-engine/account-synchronizer.h"

#include "common/awaiters.h"
#include "common/log.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/email-properties.h"
#include "mail/engine/api/folder-properties.h"
#include "mail/engine/common/scheduler.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/minimal-folder.h"

namespace Mirel::ImapEngine {

namespace {
std::string date_text(const Glib::DateTime& date) { return date.format("%FT%H:%M:%S%z").raw(); }

// Both members are empty for a folder with no stored mail; id alone is set when the oldest row has
// no properties yet.
struct OldestLocal {
  std::optional<Glib::DateTime> received;
  std::shared_ptr<EmailIdentifier> id;
};

Halcyra::Task<OldestLocal> oldest_local_async(std::shared_ptr<ImapDB::Folder> local,
                                              Glib::RefPtr<Gio::Cancellable> cancellable) {
  OldestLocal oldest;
  auto listed = co_await local->list_email_by_id_async(
      nullptr, 1, EmailField::PROPERTIES, ImapDB::Folder::ListFlags::OLDEST_TO_NEWEST, cancellable);
  if (listed && !listed->empty()) {
    auto& email = listed->front();
    if (email->get_properties()) oldest.received = email->get_properties()->get_date_received();
    oldest.id = email->get_id();
  }
  co_return oldest;
}
}  // namespace

// init() takes weak pointers from shared_from_this(), which works only once a shared_ptr owns the
// object, so the connecting cannot move into the constructor. An instance built directly hears no
// signals.
std::shared_ptr<AccountSynchronizer> AccountSynchronizer::create(std::shared_ptr<GenericAccount> account) {
  auto synchronizer = std::make_shared<AccountSynchronizer>(std::move(account));
  synchronizer->init();
  return synchronizer;
}

AccountSynchronizer::AccountSynchronizer(std::shared_ptr<GenericAccount> account)
    : account_(std::move(account)),
      bg_queue_(Nonblocking::Mailbox<std::shared_ptr<MinimalFolder>>::create(&bg_queue_comparator)) {
  bg_queue_->set_allow_duplicates(false);
  bg_queue_->set_requeue_duplicate(false);
}

AccountSynchronizer::~AccountSynchronizer() = default;

void AccountSynchronizer::init() {
  // The slots hold weak pointers because the object owns these connections: a strong one would
  // keep it alive through its own subscriptions.
  std::weak_ptr<AccountSynchronizer> weak = shared_from_this();
  connections_ += account_->signal_opened().connect([weak] {
    if (auto self = weak.lock()) self->on_account_opened();
  });
  connections_ += account_->signal_closed().connect([weak] {
    if (auto self = weak.lock()) self->on_account_closed();
  });
  connections_ += account_->signal_folders_available_unavailable().connect(
      [weak](const std::optional<FolderList>& available, const std::optional<FolderList>& unavailable) {
        if (auto self = weak.lock()) self->on_folders_available_unavailable(available, unavailable);
      });
  connections_ += account_->signal_folders_contents_altered().connect([weak](const FolderList& altered) {
    if (auto self = weak.lock()) self->on_folders_contents_altered(altered);
  });
  connections_ += account_->signal_email_sent().connect([weak](const std::shared_ptr<RFC822::Message>&) {
    if (auto self = weak.lock()) self->on_email_sent();
  });
}

// Unlisted types score 0, so ordinary folders come after every scored one except spam. Inbox
// against trash gives -70 - (-60) = -10, which puts the inbox first.
int AccountSynchronizer::score_folder(const Folder& folder) {
  switch (folder.get_special_folder_type()) {
    case SpecialFolderType::INBOX:
      return -70;
    case SpecialFolderType::TRASH:
      return -60;
    case SpecialFolderType::SENT:
      return -50;
    case SpecialFolderType::DRAFTS:
      return -40;
    case SpecialFolderType::FLAGGED:
      return -30;
    case SpecialFolderType::IMPORTANT:
      return -20;
    case SpecialFolderType::ALL_MAIL:
    case SpecialFolderType::ARCHIVE:
      return -10;
    case SpecialFolderType::SPAM:
      return 10;
    default:
      return 0;
  }
}

int AccountSynchronizer::bg_queue_comparator(const std::shared_ptr<MinimalFolder>& a,
                                             const std::shared_ptr<MinimalFolder>& b) {
  if (a == b) return 0;
  int diff = score_folder(*a) - score_folder(*b);
  if (diff != 0) return diff;
  return a->get_path()->compare_to(*b->get_path());
}

Glib::DateTime AccountSynchronizer::max_epoch() { return Glib::DateTime::create_local(2000, 1, 1, 0, 0, 0); }

// With a period of 14 and now at 20 May 12:00 the epoch is 6 May 12:00. A period of 0 gives now
// itself, so any older stored email already satisfies it.
Glib::DateTime AccountSynchronizer::epoch_for(int prefetch_period_days, const Glib::DateTime& now) {
  return prefetch_period_days < 0 ? max_epoch() : now.add_days(-prefetch_period_days);
}

// ---- The account's signals

void AccountSynchronizer::on_account_opened() {
  if (stopped_) return;
  // A task still running belongs to an open whose "closed" has not come; it goes on.
  if (is_running() && bg_cancellable_ && !bg_cancellable_->is_cancelled()) return;
  // Reached also while a cancelled task is still winding down, since only an uncancelled one
  // returns above; the new task then waits for the old one's semaphore, saved below before it is
  // replaced.
  std::weak_ptr<AccountSynchronizer> weak = shared_from_this();
  prefetch_connection_ =
      account_->get_information()->signal_notify().connect([weak](const std::string& name) {
        if (name != "prefetch-period-days") return;
        if (auto self = weak.lock()) self->on_account_prefetch_changed();
      });
  // Whatever was queued while closed names folder objects of the previous open.
  clear_queue();
  made_available_.clear();
  unavailable_paths_.clear();
  auto previous_ended = task_ended_;
  bg_cancellable_ = Gio::Cancellable::create();
  task_ended_ = Nonblocking::Semaphore::create();
  Halcyra::spawn(process_queue_async(shared_from_this(), previous_ended, bg_cancellable_, task_ended_),
                 "AccountSynchronizer.process_queue_async");
}

// Leaves bg_cancellable_ and task_ended_ in place, so the next open can see the cancellation and
// wait for the task's end. pending_checks_ is reset because timers of the old generation return
// before lowering it.
void AccountSynchronizer::on_account_closed() {
  prefetch_connection_.disconnect();
  if (bg_cancellable_) bg_cancellable_->cancel();
  clear_queue();
  unavailable_paths_.clear();
  ++generation_;
  pending_checks_ = 0;
  account_->set_is_downloading(false);
}

void AccountSynchronizer::on_account_prefetch_changed() {
  FolderList folders;
  try {
    folders = account_->list_folders();
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Unable to schedule re-sync for %s due to prefetch time changing: %s",
               account_->to_string().c_str(), e.what().c_str());
    return;
  }
  delayed_send_all(std::move(folders), true, queue_delay_msec_);
}

// Paths are marked at once while the queuing waits for its timer, so a folder that vanishes during
// the delay is filtered out when the timer fires.
void AccountSynchronizer::on_folders_available_unavailable(const std::optional<FolderList>& available,
                                                           const std::optional<FolderList>& unavailable) {
  if (stopped_) return;
  if (available) {
    for (auto& folder : *available) unavailable_paths_.erase(folder->get_path());
    delayed_send_all(*available, true, queue_delay_msec_);
  }
  if (unavailable) {
    for (auto& folder : *unavailable) unavailable_paths_.insert(folder->get_path());
    revoke_all(*unavailable);
  }
}

// Passing false makes process_folder_async() sync without the depth check: a change can concern
// mail inside a window that already reaches the epoch.
void AccountSynchronizer::on_folders_contents_altered(const FolderList& altered) {
  delayed_send_all(altered, false, queue_delay_msec_);
}

void AccountSynchronizer::on_email_sent() {
  std::shared_ptr<Folder> sent;
  try {
    sent = account_->get_special_folder(SpecialFolderType::SENT);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Unable to retrieve Sent Mail from %s: %s", account_->to_string().c_str(), e.what().c_str());
    return;
  }
  if (sent) send_all({sent}, false);
}

// ---- Queuing

void AccountSynchronizer::delayed_send_all(FolderList folders, bool reason_available, unsigned msec) {
  auto self = shared_from_this();
  unsigned generation = generation_;
  // Folders about to be brought up to the download period: the account's mail is not all in until
  // they have been looked at.
  if (reason_available && !folders.empty()) {
    ++pending_checks_;
    account_->set_is_downloading(true);
  }
  Scheduler::after_msec(
      msec,
      [self, folders = std::move(folders), reason_available, generation] {
        // Has to skip the decrement below: the close or stop already set pending_checks_ to 0, and
        // lowering it again would give -1 or take away a check of the next open.
        if (self->stopped_ || self->generation_ != generation) return false;
        FolderList still_available;
        for (auto& folder : folders)
          if (!self->unavailable_paths_.count(folder->get_path())) still_available.push_back(folder);
        self->send_all(still_available, reason_available);
        // Tests the unfiltered list, as the increment did, so the two match even when every folder
        // has become unavailable. By now send_all() has counted the folders in outstanding_.
        if (reason_available && !folders.empty()) --self->pending_checks_;
        self->note_downloading();
        return false;
      },
      G_PRIORITY_DEFAULT);
}

// Called with 1 at the end of a turn whose folder is still counted: outstanding_ 1 gives 1 > 1,
// false, and nothing is left; with another folder waiting, 2 > 1 keeps the flag set.
void AccountSynchronizer::note_downloading(int running) {
  account_->set_is_downloading(pending_checks_ > 0 || outstanding_ > running);
}

void AccountSynchronizer::send_all(const FolderList& folders, bool reason_available) {
  for (auto& folder : folders) {
    auto minimal = std::dynamic_pointer_cast<MinimalFolder>(folder);
    if (!minimal) continue;
    // An open folder follows the server's changes by itself, but its local copy reaches only as far
    // back as its users listed (the inbox the window shows at the first run): it is widened to the
    // download period like the others.
    if (!reason_available && minimal->get_open_state() != FolderOpenState::CLOSED) continue;
    // The folder in hand gets no second entry, and no flag is left behind for a later queuing to
    // inherit.
    if (minimal == current_folder_) {
      made_available_.erase(minimal);
      continue;
    }
    // Counted only if it was really added. The latest reason wins even for a folder already
    // waiting: announced as available and then as altered, it is synced without the depth check.
    if (bg_queue_->send(minimal)) ++outstanding_;
    if (reason_available)
      made_available_.insert(minimal);
    else
      made_available_.erase(minimal);
  }
}

void AccountSynchronizer::revoke_all(const FolderList& folders) {
  for (auto& folder : folders) {
    auto minimal = std::dynamic_pointer_cast<MinimalFolder>(folder);
    if (!minimal) continue;
    if (bg_queue_->revoke(minimal)) --outstanding_;
    made_available_.erase(minimal);
  }
}

// Compares the objects and not their paths, so an object of an earlier open does not pass. If the
// list cannot be read, the folder counts as not held.
bool AccountSynchronizer::is_account_folder(const std::shared_ptr<MinimalFolder>& folder) const {
  try {
    for (auto& f : account_->list_folders())
      if (f == folder) return true;
  } catch (const Glib::Error&) {
  }
  return false;
}

void AccountSynchronizer::clear_queue() { outstanding_ -= bg_queue_->clear(); }

// ---- The background task

Halcyra::Task<void> AccountSynchronizer::stop_async() {
  auto self = shared_from_this();
  // Set before the wait, so timers that fire during it queue nothing and a new open starts no
  // task.
  stopped_ = true;
  pending_checks_ = 0;
  account_->set_is_downloading(false);
  if (bg_cancellable_) bg_cancellable_->cancel();
  // Each task starts only after the one before it ended, so the last one's end is everyone's.
  auto ended = task_ended_;
  if (!ended) co_return;
  try {
    co_await ended->wait_async();
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error waiting for AccountSynchronizer background task for %s to complete: %s",
               account_->to_string().c_str(), e.what().c_str());
  }
}

// Static, with the object passed in, so the coroutine itself keeps the synchronizer alive.
// Cancellable and semaphore are parameters because a later open replaces the members while this
// task may still run.
Halcyra::Task<void> AccountSynchronizer::process_queue_async(
    std::shared_ptr<AccountSynchronizer> self, std::shared_ptr<Nonblocking::Semaphore> previous_ended,
    Glib::RefPtr<Gio::Cancellable> cancellable, std::shared_ptr<Nonblocking::Semaphore> ended) {
  if (previous_ended) {
    try {
      co_await previous_ended->wait_async();
    } catch (const Glib::Error&) {
    }
  }
  while (!cancellable->is_cancelled()) {
    std::shared_ptr<MinimalFolder> folder;
    try {
      folder = co_await self->bg_queue_->recv_async(cancellable);
    } catch (const Glib::Error& e) {
      if (!Halcyra::is_cancelled(e))
        HLOG_DEBUG("Failed to receive next folder for background sync: %s", e.what().c_str());
      break;
    }
    // Held by the queue until now; from here on by this turn of the loop.
    struct Outstanding {
      // A reference, so the destructor lowers the member itself whichever way the turn ends:
      // continue, break or an exception.
      int& count;
      ~Outstanding() { --count; }
    } outstanding{self->outstanding_};
    if (cancellable->is_cancelled()) {
      // The folder is the next open's (or nobody's): back into the queue for that open's task.
      if (self->bg_queue_->send(folder)) ++self->outstanding_;
      break;
    }
    // Gone while it was handed over (the account is closing), or an object of an earlier open.
    if (self->unavailable_paths_.count(folder->get_path()) || !self->is_account_folder(folder)) {
      self->made_available_.erase(folder);
      continue;
    }
    self->current_folder_ = folder;
    auto epoch = epoch_for(self->account_->get_information()->get_prefetch_period_days(),
                           Glib::DateTime::create_now_local());
    bool availability_check = self->made_available_.erase(folder) > 0;
    bool go_on = co_await self->process_folder_async(folder, availability_check, epoch, cancellable);
    self->current_folder_.reset();
    // This turn's folder is still counted.
    self->note_downloading(1);
    // False only for a cancellation; a folder that failed returns true, so the rest of the queue
    // still gets its turn.
    if (!go_on) break;
  }
  self->account_->set_is_downloading(false);
  // A later open's task may be waiting already: what is queued now is its.
  if (self->bg_cancellable_ == cancellable) {
    self->clear_queue();
    self->made_available_.clear();
  }
  // Comes last, after the shared state is settled, because the next open's task and stop_async()
  // continue from this signal, and is_running() turns false with it.
  ended->notify();
}

Halcyra::Task<bool> AccountSynchronizer::process_folder_async(std::shared_ptr<MinimalFolder> folder,
                                                              bool availability_check, Glib::DateTime epoch,
                                                              Glib::RefPtr<Gio::Cancellable> cancellable) {
  std::optional<Glib::DateTime> oldest_local;
  std::shared_ptr<EmailIdentifier> oldest_local_id;
  int local_count = 0;
  // Rows a crash left with only part of their fields: the count may match the server's, the folder is
  // still not in step.
  bool incomplete = false;
  auto& local = folder->get_local_folder();
  // After an error other than a cancellation the values read so far stand. If the first read
  // fails, the folder is treated like one with nothing stored.
  try {
    auto oldest = co_await oldest_local_async(local, cancellable);
    oldest_local = oldest.received;
    oldest_local_id = oldest.id;
    local_count = co_await local->get_email_count_async(ImapDB::Folder::ListFlags::NONE, cancellable);
    // Any row: a first sync completes the newest first, so after a crash the newest is complete and
    // the ones left lie below it.
    incomplete = co_await local->has_incomplete_email_async(cancellable);
  } catch (const Glib::Error& e) {
    if (Halcyra::is_cancelled(e)) co_return false;
    HLOG_DEBUG("Unable to fetch oldest local email for %s: %s", folder->to_string().c_str(),
               e.what().c_str());
  }

  int email_total = folder->get_properties()->get_email_total();
  if (!availability_check) {
    HLOG_DEBUG("Folder %s changed, synchronizing...", folder->to_string().c_str());
  } else if (oldest_local) {
    // With an epoch of 1 June, an oldest email of 20 May is enough; one of 10 June is enough only
    // if the counts match, say 40 and 40, as nothing older is left to get. Incomplete rows rule
    // out both shortcuts.
    if (!incomplete && (oldest_local->compare(epoch) < 0 || email_total == local_count)) co_return true;
    HLOG_DEBUG(
        "Oldest local email in %s not old enough (%s vs. %s) or rows incomplete (%s), email_total=%d vs. "
        "local_count=%d, synchronizing...",
        folder->to_string().c_str(), date_text(*oldest_local).c_str(), date_text(epoch).c_str(),
        incomplete ? "true" : "false", email_total, local_count);
  } else {
    if (email_total == 0) co_return true;
    HLOG_DEBUG("No oldest message found for %s, synchronizing...", folder->to_string().c_str());
  }

  try {
    co_await folder->open_async(FolderOpenFlags::FAST_OPEN, cancellable);
  } catch (const Glib::Error& e) {
    if (Halcyra::is_cancelled(e)) co_return false;
    HLOG_DEBUG("Unable to open %s: %s", folder->to_string().c_str(), e.what().c_str());
    // Queued as altered, so the retry goes to the open without the depth check, and the delay does
    // not hold up the downloading flag.
    delayed_send_all(FolderList(1, folder), false, retry_delay_msec_);
    co_return true;
  }

  // Kept in a variable because the opened folder must be closed after a cancellation or a failure
  // too.
  bool result = true;
  try {
    co_await sync_folder_async(folder, epoch, oldest_local, oldest_local_id, cancellable);
    // Both numbers date from before the open. If they differed, say 55 on the server and 40
    // stored, the sync may have changed which emails are stored, so the unseen count is updated.
    if (email_total != local_count) {
      std::shared_ptr<Folder> unseen = folder;
      co_await account_->update_unseen_async(std::move(unseen), cancellable);
    }
  } catch (const Glib::Error& e) {
    if (Halcyra::is_cancelled(e)) {
      result = false;
    } else {
      HLOG_DEBUG("Error background syncing folder %s: %s", folder->to_string().c_str(), e.what().c_str());
      delayed_send_all(FolderList(1, folder), false, retry_delay_msec_);
    }
  }

  try {
    // Done only once the server folder is closed too: a folder taken again at once (queued anew while
    // it was worked on) would otherwise open beside the closing of its previous server side, which
    // takes the new open for a broken connection and reestablishes it under the new open's feet.
    bool closing = co_await folder->close_async();
    // Neither call is passed the cancellable, since the folder has to be closed after a
    // cancellation as well.
    if (closing) co_await folder->wait_for_close_async();
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error closing %s: %s", folder->to_string().c_str(), e.what().c_str());
  }
  co_return result;
}

Halcyra::Task<void> AccountSynchronizer::sync_folder_async(std::shared_ptr<MinimalFolder> folder,
                                                           Glib::DateTime epoch,
                                                           std::optional<Glib::DateTime> oldest_local,
                                                           std::shared_ptr<EmailIdentifier> oldest_local_id,
                                                           Glib::RefPtr<Gio::Cancellable> cancellable) {
  HLOG_DEBUG("Background sync'ing %s", folder->to_string().c_str());
  co_await folder->wait_for_open_async(cancellable);
  // The open's normalization may have detached what was stored (a new UIDVALIDITY empties the folder):
  // the oldest stored email is the one left after it.
  {
    auto local = folder->get_local_folder();
    auto oldest = co_await oldest_local_async(local, cancellable);
    oldest_local = oldest.received;
    oldest_local_id = oldest.id;
  }

  if (oldest_local && oldest_local->compare(epoch) <= 0) {
    HLOG_DEBUG("No expansion necessary for %s, oldest local (%s) is before epoch (%s)",
               folder->to_string().c_str(), date_text(*oldest_local).c_str(), date_text(epoch).c_str());
  } else {
    const auto floor = max_epoch();
    auto current_epoch = oldest_local ? *oldest_local : Glib::DateTime::create_now_local();
    auto& local = folder->get_local_folder();
    bool first_window_fetched = false;
    // From an oldest email of 20 May and an epoch of 1 March the steps are 20 April, 20 March and,
    // as 20 February lies before the epoch, 1 March, after which the condition fails.
    do {
      int local_count = co_await local->get_email_count_async(ImapDB::Folder::ListFlags::NONE, cancellable);
      int email_total = folder->get_properties()->get_email_total();
      if (local_count >= email_total) {
        HLOG_DEBUG("Total vector normalization for %s: %d/%d emails", folder->to_string().c_str(),
                   local_count, email_total);
        break;
      }
      current_epoch = current_epoch.add_months(-1);
      // A step from 15 January 2000 lands on 15 December 1999, below the floor. With a negative
      // period the epoch is the floor itself, so the loop ends after this branch.
      if (current_epoch.compare(floor) < 0) {
        HLOG_DEBUG("Background sync reached max epoch of %s, fetching all mail from %s",
                   date_text(floor).c_str(), folder->to_string().c_str());
        co_await folder->list_email_by_id_async(nullptr, 1, EmailField::NONE,
                                                FolderListFlags::OLDEST_TO_NEWEST, cancellable);
      } else {
        if (current_epoch.compare(epoch) < 0) current_epoch = epoch;
        HLOG_DEBUG("Background sync'ing %s to %s", folder->to_string().c_str(),
                   date_text(current_epoch).c_str());
        auto earliest =
            co_await folder->find_earliest_email_async(current_epoch, oldest_local_id, cancellable);
        if (earliest) {
          // The next search is bounded by this email, so each step asks only for what lies before
          // it.
          oldest_local_id = earliest;
          // The newest mail is what the user looks at first: its bodies and envelopes go through the
          // folder's queue before the next steps, which would otherwise take turns with them.
          if (!first_window_fetched) {
            first_window_fetched = true;
            co_await wait_for_prefetcher_async(folder, cancellable);
          }
        } else if (current_epoch.compare(epoch) <= 0) {
          // One email older than the window can move the oldest stored date past the epoch, so
          // that the next availability check skips the folder. Without it, a gap in the mail would
          // fail the date test again.
          HLOG_DEBUG("Unable to locate epoch messages on remote folder %s%s, fetching one past oldest...",
                     folder->to_string().c_str(), oldest_local_id ? " earlier than oldest local" : "");
          co_await folder->list_email_by_id_async(oldest_local_id, 1, EmailField::NONE, FolderListFlags::NONE,
                                                  cancellable);
        }
      }
      co_await Halcyra::sleep_ms(step_pause_msec_, cancellable);
    } while (current_epoch.compare(epoch) > 0);
  }

  // process_folder_async() closes the folder next, so the prefetcher must be done before this
  // returns; the wait applies also when no month had to be added.
  co_await wait_for_prefetcher_async(folder, cancellable);
  HLOG_DEBUG("Done background sync'ing %s", folder->to_string().c_str());
}

Halcyra::Task<void> AccountSynchronizer::wait_for_prefetcher_async(
    std::shared_ptr<MinimalFolder> folder, Glib::RefPtr<Gio::Cancellable> cancellable) {
  HLOG_DEBUG("Waiting for email prefetcher to complete %s...", folder->to_string().c_str());
  try {
    co_await folder->get_email_prefetcher()->get_active_sem()->wait_async(cancellable);
  } catch (const Glib::Error& e) {
    // Passed on so that the task ends; any other error is only logged, and the folder counts as
    // synced without a retry.
    if (Halcyra::is_cancelled(e)) throw;
    HLOG_DEBUG("Error waiting for email prefetcher to complete %s: %s", folder->to_string().c_str(),
               e.what().c_str());
  }
}

}  // namespace Mirel::ImapEngine
