#pragma once
// The Library section of the sidebar: the fixed views of the whole library. "Photos", "Raw Photos"
// and "Trash" are always there; the others show only while the library has something for them, and
// always come back at their own place, so the section reads photos, RAW photos, videos, flagged,
// last import, importing, missing files, trash (minus the hidden ones).
#include <unordered_map>

#include "common/connections.h"
#include "photos/sidebar/sidebar-branch.h"

class MediaSource;

// An entry of the Library section that shows itself only while its page has something to show.
class LibraryHideablePageEntry : public SidebarSimplePageEntry {
 public:
  bool get_visible() const { return visible_; }
  // Emits "visibility-changed" when the value changes.
  void set_visible(bool visible);

  sigc::signal<void(bool)>& signal_visibility_changed() { return visibility_changed_; }

 protected:
  LibraryHideablePageEntry() = default;

 private:
  bool visible_ = false;
  sigc::signal<void(bool)> visibility_changed_;
};

class LibraryPhotosEntry : public SidebarSimplePageEntry {
 public:
  LibraryPhotosEntry();
  std::string get_sidebar_name() override;
  SidebarIcon get_sidebar_icon() override { return icon_; }

 protected:
  std::unique_ptr<Page> create_page() override;

 private:
  SidebarIcon icon_;
};

class LibraryRawsEntry : public SidebarSimplePageEntry {
 public:
  LibraryRawsEntry();
  std::string get_sidebar_name() override;
  SidebarIcon get_sidebar_icon() override { return icon_; }

 protected:
  std::unique_ptr<Page> create_page() override;

 private:
  SidebarIcon icon_;
};

// Visible while the library holds a video.
class LibraryVideosEntry : public LibraryHideablePageEntry {
 public:
  LibraryVideosEntry();
  std::string get_sidebar_name() override;
  SidebarIcon get_sidebar_icon() override { return icon_; }

 protected:
  std::unique_ptr<Page> create_page() override;

 private:
  void update_visibility();
  SidebarIcon icon_;
  Halcyra::Connections connections_;
};

// Visible while anything of the library is flagged; media dropped on it are flagged, undoably.
class LibraryFlaggedSidebarEntry : public LibraryHideablePageEntry, public SidebarInternalDropTargetEntry {
 public:
  LibraryFlaggedSidebarEntry();
  std::string get_sidebar_name() override;
  SidebarIcon get_sidebar_icon() override;
  bool internal_drop_received(const std::vector<std::shared_ptr<MediaSource>>& media) override;
  bool internal_drop_received_arbitrary(const Gtk::SelectionData&) override { return false; }

 protected:
  std::unique_ptr<Page> create_page() override;

 private:
  void update_visibility();
  Halcyra::Connections connections_;
};

// Visible while the library has a last import.
class LibraryLastImportSidebarEntry : public LibraryHideablePageEntry {
 public:
  LibraryLastImportSidebarEntry();
  std::string get_sidebar_name() override;
  SidebarIcon get_sidebar_icon() override;

 protected:
  std::unique_ptr<Page> create_page() override;

 private:
  void update_visibility();
  Halcyra::Connections connections_;
};

class LibraryBranch : public SidebarBranch {
 public:
  // The place of each entry in the section.
  enum Position {
    PHOTOS = 0,
    RAWS = 1,
    VIDEOS = 2,
    FLAGGED = 3,
    LAST_IMPORT = 4,
    IMPORT_QUEUE = 5,
    OFFLINE = 6,
    TRASH = 7,
  };

  LibraryBranch();
  ~LibraryBranch() override;

  const std::shared_ptr<LibraryPhotosEntry>& get_photos_entry() const { return photos_entry_; }
  const std::shared_ptr<LibraryRawsEntry>& get_raws_entry() const { return raws_entry_; }
  const std::shared_ptr<LibraryVideosEntry>& get_videos_entry() const { return videos_entry_; }
  const std::shared_ptr<LibraryFlaggedSidebarEntry>& get_flagged_entry() const { return flagged_entry_; }
  const std::shared_ptr<LibraryLastImportSidebarEntry>& get_last_imported_entry() const {
    return last_imported_entry_;
  }

  // The position an entry was inserted at, or -1.
  int get_position(const SidebarEntry& entry) const;

 private:
  void insert(const EntryPtr& entry, int position);
  void follow(const std::shared_ptr<LibraryHideablePageEntry>& entry, int position);
  void evaluate(const std::shared_ptr<LibraryHideablePageEntry>& entry, int position);

  std::shared_ptr<LibraryPhotosEntry> photos_entry_;
  std::shared_ptr<LibraryVideosEntry> videos_entry_;
  std::shared_ptr<LibraryRawsEntry> raws_entry_;
  std::shared_ptr<LibraryLastImportSidebarEntry> last_imported_entry_;
  std::shared_ptr<LibraryFlaggedSidebarEntry> flagged_entry_;
  std::unordered_map<const SidebarEntry*, int> positions_;
  Halcyra::Connections connections_;
};
