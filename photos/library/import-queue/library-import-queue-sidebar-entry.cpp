/*
 * Keeps the entry in the sidebar while batches are queued. enqueue_and_schedule shows it and hands
 * the batch to the page, which create_page makes and watches through its two batch signals. page_
 * is a borrowed pointer, set to null when the page is being destroyed, and visibility is computed
 * from it.
 */
#include "photos/library/import-queue/library-import-queue-sidebar-entry.h"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>

#include "photos/library/import-queue/import-queue-page.h"

LibraryImportQueueSidebarEntry::LibraryImportQueueSidebarEntry()
    : LibraryNamedPageEntry(_("Importing..."), "go-down", false) {
  destroying_ = signal_destroying_page().connect([this](Page&) {
    page_connections_.clear();
    hide_idle_.disconnect();
    page_ = nullptr;
  });
}

LibraryImportQueueSidebarEntry::~LibraryImportQueueSidebarEntry() {
  page_connections_.clear();
  hide_idle_.disconnect();
}

ImportQueuePage* LibraryImportQueueSidebarEntry::get_queue_page() { return page_; }

void LibraryImportQueueSidebarEntry::enqueue_and_schedule(const std::shared_ptr<BatchImport>& batch,
                                                          bool allow_user_cancel) {
  hide_idle_.disconnect();
  // Set directly, because compute_visible still gives false here when the page is not made yet or
  // its queue is empty.
  set_visible(true);
  static_cast<ImportQueuePage&>(get_page()).enqueue_and_schedule(batch, allow_user_cancel);
}

std::unique_ptr<Page> LibraryImportQueueSidebarEntry::create_page() {
  auto page = std::make_unique<ImportQueuePage>();
  page_ = page.get();
  page_connections_ += page->signal_batch_added().connect([this](const std::shared_ptr<BatchImport>&) {
    hide_idle_.disconnect();
    update_visibility();
  });
  page_connections_ += page->signal_batch_removed().connect([this](const std::shared_ptr<BatchImport>&) {
    // The count is read when the idle runs: with one of two batches removed it is 1 and the entry
    // stays, at 0 it hides.
    hide_idle_ = Glib::signal_idle().connect([this] {
      update_visibility();
      return false;
    });
  });
  return page;
}

bool LibraryImportQueueSidebarEntry::compute_visible() { return page_ && page_->get_batch_count() > 0; }
