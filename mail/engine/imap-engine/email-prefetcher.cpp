/*
 * Turns a folder's open, append and insert signals into throttled background fetches. A signal
 * starts a local listing of incomplete emails; the results gather in one ordered set, and a timer
 * later hands that set to a run that cuts it into chunks and requests them through the folder one
 * after another. A mutex keeps two runs from overlapping. Listings and the timer each take a
 * semaphore count before their work starts, and the run gives back the timer's count when it ends.
 * Closing the folder cancels the token its listings and fetches were given.
 */
#include "mail/engine/imap-engine/email-prefetcher.h"

#include <climits>

#include "common/awaiters.h"
#include "common/log.h"
#include "mail/engine/api/email-properties.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/common/scheduler.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/transport/deserializer.h"

namespace Mirel::ImapEngine {

namespace {
// An email listed without its properties (a row an upgrade left without them) counts as empty.
int64_t size_of(const Email& email) {
  // A size of 0 also means such an email passes the size limit of a run and adds nothing to its
  // chunk's total.
  auto& properties = email.get_properties();
  return properties ? properties->get_total_bytes() : 0;
}
}  // namespace

// Orders the pending set and also decides what counts as a duplicate: two emails with equal dates,
// or both without properties, are told apart by identifier alone. The identifiers are compared
// with the operands swapped, so ties run in descending order like the dates.
bool EmailPrefetcher::NewestFirst::operator()(const std::shared_ptr<Email>& a,
                                              const std::shared_ptr<Email>& b) const {
  auto& pa = a->get_properties();
  auto& pb = b->get_properties();
  if (pa && pb) {
    int cmp = pa->get_date_received().compare(pb->get_date_received());
    if (cmp != 0) return cmp > 0;
  } else if (pa || pb) {
    return bool(pa);  // without a date: after every dated email
  }
  return b->get_id()->natural_sort_comparator(*a->get_id()) < 0;
}

// Construction takes two steps because init() calls shared_from_this(), which works only once a
// shared_ptr owns the object.
std::shared_ptr<EmailPrefetcher> EmailPrefetcher::create(const std::shared_ptr<MinimalFolder>& folder,
                                                         unsigned start_delay_sec) {
  auto prefetcher = std::make_shared<EmailPrefetcher>(folder, start_delay_sec);
  prefetcher->init();
  return prefetcher;
}

EmailPrefetcher::EmailPrefetcher(const std::shared_ptr<MinimalFolder>& folder, unsigned start_delay_sec)
    : folder_(folder), start_delay_sec_(start_delay_sec) {
  if (start_delay_sec_ < 1) HLOG_FATAL("EmailPrefetcher: start delay %u below 1 s", start_delay_sec_);
}

void EmailPrefetcher::set_start_delay_sec(unsigned sec) {
  if (sec < 1) HLOG_FATAL("EmailPrefetcher: start delay %u below 1 s", sec);
  start_delay_sec_ = sec;
}

void EmailPrefetcher::init() {
  auto folder = folder_.lock();
  // The handlers capture a weak pointer, so being connected to the folder does not keep the
  // prefetcher alive.
  std::weak_ptr<EmailPrefetcher> weak = shared_from_this();
  connections_ += folder->signal_opened().connect([weak](FolderOpenState state, int) {
    if (auto self = weak.lock()) self->on_opened(state);
  });
  connections_ += folder->signal_closed().connect([weak](FolderCloseReason) {
    if (auto self = weak.lock()) self->on_closed();
  });
  auto expansion = [weak](const Folder::IdList& ids) {
    if (auto self = weak.lock()) self->on_local_expansion(ids);
  };
  connections_ += folder->signal_email_appended().connect(expansion);
  connections_ += folder->signal_email_inserted().connect(expansion);
}

EmailPrefetcher::~EmailPrefetcher() {
  if (timer_pending_) {
    HLOG_MESSAGE("Warning: Mirel.EmailPrefetcher destroyed before folder closed");
    if (schedule_timer_) schedule_timer_->cancel();
  }
}

std::string EmailPrefetcher::folder_text() const {
  auto folder = folder_.lock();
  return folder ? folder->to_string() : std::string("(gone)");
}

void EmailPrefetcher::on_opened(FolderOpenState state) {
  if (state != FolderOpenState::BOTH) return;
  // A cancelled token stays cancelled, so each full open needs a new one; with the token from the
  // last close, the listing and fetches would be cancelled from the start.
  cancellable_ = Gio::Cancellable::create();
  active_sem_->acquire();
  Halcyra::spawn(do_prepare_all_local_async(shared_from_this()),
                 "EmailPrefetcher.do_prepare_all_local_async");
}

void EmailPrefetcher::on_local_expansion(const Folder::IdList& ids) {
  auto folder = folder_.lock();
  // Nothing is lost by ignoring mail that arrives before the server side is up: the full listing
  // made on reaching BOTH looks for incomplete emails in the whole folder.
  if (!folder || folder->get_open_state() != FolderOpenState::BOTH) return;
  active_sem_->acquire();
  Halcyra::spawn(do_prepare_new_async(shared_from_this(), ids), "EmailPrefetcher.do_prepare_new_async");
}

void EmailPrefetcher::on_closed() {
  cancellable_->cancel();
  // An armed timer owns one semaphore count. Its callback will not run now, so the count is given
  // back here; once the timer has fired, the flag is false and do_prefetch_async gives it back
  // instead.
  if (timer_pending_) {
    timer_pending_ = false;
    if (schedule_timer_) schedule_timer_->cancel();
    schedule_timer_.reset();
    active_sem_->notify();
  }
}

// Rows lacking their properties are listed too: they are the ones most in need of a fetch.
constexpr auto LOCAL_LIST_FLAGS =
    ImapDB::Folder::ListFlags::ONLY_INCOMPLETE | ImapDB::Folder::ListFlags::PARTIAL_OK;

Halcyra::Task<void> EmailPrefetcher::do_prepare_all_local_async(std::shared_ptr<EmailPrefetcher> self) {
  auto folder = self->folder_.lock();
  if (folder) {
    HLOG_DEBUG("Listing all emails needing prefetching in %s...", self->folder_text().c_str());
    std::optional<Folder::EmailList> emails;
    bool listed = false;
    try {
      emails = co_await folder->get_local_folder()->list_email_by_id_async(
          nullptr, INT_MAX, EmailField::PROPERTIES, LOCAL_LIST_FLAGS, self->cancellable_);
      listed = true;
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Error while list local emails for %s: %s", self->folder_text().c_str(), e.what().c_str());
    }
    if (listed) {
      HLOG_DEBUG("Listed all emails needing prefetching in %s", self->folder_text().c_str());
      self->schedule_prefetch(emails);
    }
  }
  // Released only after schedule_prefetch has taken the timer's own count, so the semaphore does
  // not touch zero between listing and fetching and wake a waiter early. A failed listing releases
  // it too.
  self->active_sem_->notify();
}

Halcyra::Task<void> EmailPrefetcher::do_prepare_new_async(std::shared_ptr<EmailPrefetcher> self,
                                                          Folder::IdList ids) {
  auto folder = self->folder_.lock();
  if (folder) {
    HLOG_DEBUG("Listing new %d emails needing prefetching in %s...", int(ids.size()),
               self->folder_text().c_str());
    // The folder's own emails carry the local store's identifiers; anything else is not stored here.
    ImapDB::Folder::IdList local_ids;
    for (auto& id : ids)
      if (auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id)) local_ids.push_back(local);
    std::optional<Folder::EmailList> emails;
    bool listed = false;
    try {
      emails = co_await folder->get_local_folder()->list_email_by_sparse_id_async(
          local_ids, EmailField::PROPERTIES, LOCAL_LIST_FLAGS, self->cancellable_);
      listed = true;
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Error while list local emails for %s: %s", self->folder_text().c_str(), e.what().c_str());
    }
    if (listed) {
      HLOG_DEBUG("Listed new emails needing prefetching in %s", self->folder_text().c_str());
      self->schedule_prefetch(emails);
    }
  }
  self->active_sem_->notify();
}

void EmailPrefetcher::schedule_prefetch(const std::optional<Folder::EmailList>& emails) {
  if (!emails || emails->empty()) return;
  HLOG_DEBUG("%s: scheduling %d emails for prefetching", folder_text().c_str(), int(emails->size()));
  // An email already pending, say from the full listing and again as a new arrival, is kept once.
  prefetch_emails_.insert(emails->begin(), emails->end());
  // A timer already armed takes these too when it fires: re-arming it at every listing of a long
  // discovery would hold every fetch back until the whole folder is listed.
  if (timer_pending_) return;
  // One count per armed timer, not per listing. With a 1 s delay, a listing at 0 s arms the timer,
  // one at 0.6 s just adds its emails, and both sets go at 1 s.
  active_sem_->acquire();
  timer_pending_ = true;
  std::shared_ptr<EmailPrefetcher> self = shared_from_this();
  schedule_timer_ = Scheduler::after_sec(
      start_delay_sec_,
      [self]() {
        // Cleared before the run is spawned, so that emails listed during the run arm a new timer,
        // and a close from here on does not give the count back a second time.
        self->timer_pending_ = false;
        self->schedule_timer_.reset();
        Halcyra::spawn(do_prefetch_async(self), "EmailPrefetcher.do_prefetch_async");
        return false;
      },
      G_PRIORITY_DEFAULT);
}

Halcyra::Task<void> EmailPrefetcher::do_prefetch_async(std::shared_ptr<EmailPrefetcher> self) {
  // Kept in a local because reopening the folder replaces the member, while this run must stay
  // tied to the token it began with.
  auto cancellable = self->cancellable_;
  // Stays -1 if the claim throws, which tells the end of the function that there is no lock to
  // release.
  int token = -1;
  try {
    token = co_await self->mutex_->claim_async(cancellable);
    co_await self->do_prefetch_batch_async(cancellable);
  } catch (const Glib::Error& e) {
    if (!Halcyra::is_cancelled(e))
      HLOG_DEBUG("Error while prefetching emails for %s: %s", self->folder_text().c_str(), e.what().c_str());
  }
  self->active_sem_->notify();
  if (token != -1) {
    try {
      self->mutex_->release(token);
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Unable to release email prefetcher mutex: %s", e.what().c_str());
    }
  }
}

// Works in one pass and keeps the given order. Sizes 10000, 30000, 5000, 40000, 100 give {0,1},
// {2}, {3}, {4}: the second brings the total to 40000 and closes the chunk, and the fourth, being
// over the limit, first pushes out the 5000 before it.
std::vector<std::vector<size_t>> EmailPrefetcher::plan_chunks(const std::vector<int64_t>& sizes) {
  std::vector<std::vector<size_t>> chunks;
  std::vector<size_t> chunk;
  int64_t total = 0;
  for (size_t i = 0; i < sizes.size();) {
    if (sizes[i] > PREFETCH_CHUNK_BYTES && !chunk.empty()) {
      chunks.push_back(std::move(chunk));
      // A moved-from vector has unspecified contents, so it is cleared before reuse. The empty
      // chunk also keeps this branch from being taken again for the same email.
      chunk.clear();
      total = 0;
      continue;  // the same email again, now in a chunk of its own
    }
    chunk.push_back(i);
    total += sizes[i];
    ++i;
    // A total of exactly 32767 leaves the chunk open for one more email. As emails sharing a chunk
    // are each within the limit, such a chunk stays at or below 65534 bytes.
    if (total > PREFETCH_CHUNK_BYTES) {
      chunks.push_back(std::move(chunk));
      chunk.clear();
      total = 0;
    }
  }
  if (!chunk.empty()) chunks.push_back(std::move(chunk));
  return chunks;
}

Halcyra::Task<void> EmailPrefetcher::do_prefetch_batch_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto hold = shared_from_this();
  EmailSet emails;
  // Taking the whole set before the first suspension leaves the member empty for listings that
  // finish meanwhile; those emails go to the next run. Emails taken here are not put back if the
  // run stops early, but while incomplete they are found again by the listing at the next full
  // open.
  emails.swap(prefetch_emails_);
  if (emails.empty()) co_return;
  HLOG_DEBUG("do_prefetch_batch_async %s start_total=%d", folder_text().c_str(), int(emails.size()));
  // A message larger than a connection reads is refused, and its connection with it: asking again at
  // each reconnect would only drop the connection again.
  const auto most = static_cast<int64_t>(Imap::Deserializer::Limits{}.max_literal_length);
  // The two vectors run in parallel: position i in a planned chunk names both an email and its
  // size, so skipped emails must be left out of both.
  std::vector<std::shared_ptr<Email>> ordered;
  std::vector<int64_t> sizes;
  for (auto& email : emails) {
    const int64_t size = size_of(*email);
    if (size > most) {
      HLOG_DEBUG("%s: not prefetching %s of %lld bytes", folder_text().c_str(),
                 email->get_id()->to_string().c_str(), static_cast<long long>(size));
      continue;
    }
    ordered.push_back(email);
    sizes.push_back(size);
  }
  auto chunks = plan_chunks(sizes);
  int count = 0;
  for (size_t c = 0; c < chunks.size(); ++c) {
    Folder::IdList ids;
    int64_t bytes = 0;
    for (auto i : chunks[c]) {
      ids.push_back(ordered[i]->get_id());
      bytes += sizes[i];
    }
    count += int(ids.size());
    bool go_on = co_await do_prefetch_email_async(std::move(ids), bytes, cancellable);
    if (!go_on) break;
    // There is no pause after the last chunk, which would only delay the semaphore and the lock.
    if (c + 1 < chunks.size()) co_await Halcyra::sleep_ms(pause_ms_, cancellable);
  }
  HLOG_DEBUG("finished do_prefetch_batch_async %s end_total=%d", folder_text().c_str(), count);
}

Halcyra::Task<bool> EmailPrefetcher::do_prefetch_email_async(Folder::IdList ids, int64_t chunk_bytes,
                                                             Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto folder = folder_.lock();
  if (!folder) co_return false;
  HLOG_DEBUG("do_prefetch_email_async: %s prefetching %d emails (%lldb)", folder_text().c_str(),
             int(ids.size()), static_cast<long long>(chunk_bytes));
  try {
    // The returned emails are discarded; the call is made for the download it causes.
    co_await folder->list_email_by_sparse_id_async(ids, EmailField::ALL, FolderListFlags::NONE, cancellable);
  } catch (const Glib::Error& e) {
    // Cancellation or a folder no longer open would defeat the remaining chunks as well, so the
    // run ends. Other errors are logged and cost just this chunk: the result is still true and the
    // next chunk is tried.
    if (Halcyra::is_cancelled(e) || is_engine_error(e, EngineError::NOT_OPEN)) co_return false;
    HLOG_DEBUG("Error prefetching %d emails for %s: %s", int(ids.size()), folder_text().c_str(),
               e.what().c_str());
  }
  co_return true;
}

}  // namespace Mirel::ImapEngine
