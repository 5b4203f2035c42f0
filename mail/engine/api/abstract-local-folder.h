#pragma once
// The base of folders that exist only in the local store (search results, the outbox). Instead of a
// server connection it keeps one open count for all its users: the first open opens, only the close
// that brings the count back to zero closes. Every operation completes from the main loop, never
// inside the call that started it.
#include <memory>

#include "mail/engine/api/folder.h"
#include "mail/engine/api/reentrant-progress-monitor.h"
#include "mail/engine/nonblocking/semaphore.h"

namespace Mirel {

class AbstractLocalFolder : public Folder {
 public:
  bool is_open() const { return open_count_ > 0; }
  // Engine error NOT_OPEN "<folder> not open" while closed; subclasses call it before each local
  // operation.
  void check_open() const;

  // LOCAL while open, else CLOSED.
  FolderOpenState get_open_state() const override;
  // The first open emits "opened" with LOCAL and the properties' total and answers true; later opens
  // only count. Flags are not looked at.
  Halcyra::Task<bool> open_async(FolderOpenFlags flags,
                                 Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // Fails with NOT_OPEN while closed.
  Halcyra::Task<void> wait_for_open_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // The close that ends the last use emits "closed" with LOCAL_CLOSE, then with FOLDER_CLOSED. Always
  // answers false.
  Halcyra::Task<bool> close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // Until the next full close; at once after one, until the folder is opened again.
  Halcyra::Task<void> wait_for_close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // Never started or stopped here; subclasses drive it.
  std::shared_ptr<ProgressMonitor> get_opening_monitor() const override { return opening_monitor_; }

 protected:
  AbstractLocalFolder() = default;

 private:
  std::shared_ptr<ReentrantProgressMonitor> opening_monitor_ =
      ReentrantProgressMonitor::create(ProgressType::ACTIVITY);
  int open_count_ = 0;
  std::shared_ptr<Nonblocking::Semaphore> closed_semaphore_ = Nonblocking::Semaphore::create();
};

}  // namespace Mirel
