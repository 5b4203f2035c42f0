#pragma once
// The Library section's "Importing..." entry: hidden until a batch import is queued on its page, and
// hidden again once the page's queue has drained.
#include <memory>

#include "common/connections.h"
#include "photos/library/library-branch.h"

class BatchImport;
class ImportQueuePage;

class LibraryImportQueueSidebarEntry : public LibraryNamedPageEntry<LibraryHideablePageEntry> {
 public:
  LibraryImportQueueSidebarEntry();
  ~LibraryImportQueueSidebarEntry() override;

  // Shows the entry, then queues the batch on its page (made when needed).
  void enqueue_and_schedule(const std::shared_ptr<BatchImport>& batch, bool allow_user_cancel);
  // Null until the first batch is queued and after the page went.
  ImportQueuePage* get_queue_page();

 protected:
  std::unique_ptr<Page> create_page() override;
  bool compute_visible() override;

 private:
  ImportQueuePage* page_ = nullptr;
  Halcyra::Connections page_connections_;
  // Hiding the entry destroys the page: never from inside the page's own signal.
  Halcyra::ScopedConnection hide_idle_;
  Halcyra::ScopedConnection destroying_;
};
