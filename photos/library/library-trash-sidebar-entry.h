#pragma once
// The Library section's "Trash": a full or empty trash icon after the trash of every media collection,
// the trash page, and a drop target that moves the media dropped on it to the trash, undoably.
#include "common/connections.h"
#include "photos/sidebar/sidebar-entry.h"

class MediaSource;

class LibraryTrashSidebarEntry : public SidebarSimplePageEntry, public SidebarInternalDropTargetEntry {
 public:
  // The shared full and empty icons, made at start-up and dropped at shutdown.
  static void init();
  static void terminate();

  LibraryTrashSidebarEntry();
  ~LibraryTrashSidebarEntry() override;

  std::string get_sidebar_name() override;
  SidebarIcon get_sidebar_icon() override;
  bool internal_drop_received(const std::vector<std::shared_ptr<MediaSource>>& media) override;
  bool internal_drop_received_arbitrary(const Gtk::SelectionData&) override { return false; }

 protected:
  std::unique_ptr<Page> create_page() override;

 private:
  Halcyra::Connections connections_;
};
