#pragma once
// Downloads in the background every field of the stored emails of a folder that still lack some,
// newest first, while the folder is open with its server: in chunks of about 32 KiB with a pause
// between them, a second after the folder opened or new mail arrived. Its semaphore counts the work
// outstanding, so a waiter can tell when everything has been fetched.
#include <giomm/cancellable.h>

#include <memory>
#include <set>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/nonblocking/counting-semaphore.h"
#include "mail/engine/nonblocking/mutex.h"

namespace Mirel::Scheduler {
class Scheduled;
}

namespace Mirel::ImapEngine {

class MinimalFolder;

class EmailPrefetcher : public BaseObject, public std::enable_shared_from_this<EmailPrefetcher> {
 public:
  static constexpr int64_t PREFETCH_CHUNK_BYTES = 32767;
  static constexpr unsigned PREFETCH_PAUSE_MS = 200;

  // Follows the folder's opens, closes and new mail; `start_delay_sec` is at least 1.
  static std::shared_ptr<EmailPrefetcher> create(const std::shared_ptr<MinimalFolder>& folder,
                                                 unsigned start_delay_sec);
  EmailPrefetcher(const std::shared_ptr<MinimalFolder>& folder, unsigned start_delay_sec);
  ~EmailPrefetcher() override;

  // The wait between scheduling and prefetching, at least 1 s; a run already scheduled keeps its own.
  unsigned get_start_delay_sec() const { return start_delay_sec_; }
  void set_start_delay_sec(unsigned sec);
  // The pause between two chunks (200 ms).
  unsigned get_pause_ms() const { return pause_ms_; }
  void set_pause_ms(unsigned ms) { pause_ms_ = ms; }

  // Zero when no prefetch work is left.
  const std::shared_ptr<Nonblocking::CountingSemaphore>& get_active_sem() const { return active_sem_; }

  // How emails of these sizes (newest first) travel: the positions of each chunk in turn. A chunk
  // grows until its total passes the limit, and an email above the limit travels alone.
  static std::vector<std::vector<size_t>> plan_chunks(const std::vector<int64_t>& sizes);

 private:
  struct NewestFirst {
    bool operator()(const std::shared_ptr<Email>& a, const std::shared_ptr<Email>& b) const;
  };
  using EmailSet = std::set<std::shared_ptr<Email>, NewestFirst>;

  void init();
  void on_opened(FolderOpenState state);
  void on_local_expansion(const Folder::IdList& ids);
  void on_closed();
  void schedule_prefetch(const std::optional<Folder::EmailList>& emails);
  static Halcyra::Task<void> do_prepare_all_local_async(std::shared_ptr<EmailPrefetcher> self);
  static Halcyra::Task<void> do_prepare_new_async(std::shared_ptr<EmailPrefetcher> self, Folder::IdList ids);
  static Halcyra::Task<void> do_prefetch_async(std::shared_ptr<EmailPrefetcher> self);
  Halcyra::Task<void> do_prefetch_batch_async(Glib::RefPtr<Gio::Cancellable> cancellable);
  // False when the run is to stop.
  Halcyra::Task<bool> do_prefetch_email_async(Folder::IdList ids, int64_t chunk_bytes,
                                              Glib::RefPtr<Gio::Cancellable> cancellable);
  std::string folder_text() const;

  std::weak_ptr<MinimalFolder> folder_;
  unsigned start_delay_sec_;
  unsigned pause_ms_ = PREFETCH_PAUSE_MS;
  std::shared_ptr<Nonblocking::CountingSemaphore> active_sem_ = Nonblocking::CountingSemaphore::create();
  std::shared_ptr<Nonblocking::Mutex> mutex_ = Nonblocking::Mutex::create();
  EmailSet prefetch_emails_;
  std::shared_ptr<Scheduler::Scheduled> schedule_timer_;
  bool timer_pending_ = false;
  Glib::RefPtr<Gio::Cancellable> cancellable_ = Gio::Cancellable::create();
  Halcyra::Connections connections_;
};

}  // namespace Mirel::ImapEngine
