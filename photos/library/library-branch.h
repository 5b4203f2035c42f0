#pragma once
// The Library section of the sidebar: the fixed views of the whole library. "Photos", "Raw Photos"
// and "Trash" are always there; the others show only while the library has something for them, and
// always come back at their own place, so the section reads photos, RAW photos, videos, flagged,
// last import, importing, missing files, trash (minus the hidden ones).
#include <giomm/themedicon.h>

#include <unordered_map>

#include "common/connections.h"
#include "photos/sidebar/sidebar-branch.h"

class LibraryImportQueueSidebarEntry;
class LibraryOfflineSidebarEntry;
class LibraryTrashSidebarEntry;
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
  // Whether the library has something for the page now.
  virtual bool compute_visible() = 0;
  void update_visibility() { set_visible(compute_visible()); }
  // The signals the visibility follows, for the entry's life.
  Halcyra::Connections visibility_sources_;

 private:
  bool visible_ = false;
  sigc::signal<void(bool)> visibility_changed_;
};

// An entry with a fixed name and a themed icon, made once or anew for every request.
template <class Base>
class LibraryNamedPageEntry : public Base {
 public:
  std::string get_sidebar_name() override { return name_; }
  SidebarIcon get_sidebar_icon() override {
    if (icon_) return icon_;
    return Gio::ThemedIcon::create(icon_name_);
  }

 protected:
  LibraryNamedPageEntry(std::string name, std::string icon_name, bool icon_once)
      : name_(std::move(name)), icon_name_(std::move(icon_name)) {
    if (icon_once) icon_ = Gio::ThemedIcon::create(icon_name_);
  }

 private:
  std::string name_;
  std::string icon_name_;
  SidebarIcon icon_;
};

class LibraryPhotosEntry : public LibraryNamedPageEntry<SidebarSimplePageEntry> {
 public:
  LibraryPhotosEntry();

 protected:
  std::unique_ptr<Page> create_page() override;
};

class LibraryRawsEntry : public LibraryNamedPageEntry<SidebarSimplePageEntry> {
 public:
  LibraryRawsEntry();

 protected:
  std::unique_ptr<Page> create_page() override;
};

// Visible while the library holds a video.
class LibraryVideosEntry : public LibraryNamedPageEntry<LibraryHideablePageEntry> {
 public:
  LibraryVideosEntry();

 protected:
  std::unique_ptr<Page> create_page() override;
  bool compute_visible() override;
};

// Visible while anything of the library is flagged; media dropped on it are flagged, undoably.
class LibraryFlaggedSidebarEntry : public LibraryNamedPageEntry<LibraryHideablePageEntry>,
                                   public SidebarInternalDropTargetEntry {
 public:
  LibraryFlaggedSidebarEntry();
  bool internal_drop_received(const std::vector<std::shared_ptr<MediaSource>>& media) override;
  bool internal_drop_received_arbitrary(const Gtk::SelectionData&) override { return false; }

 protected:
  std::unique_ptr<Page> create_page() override;
  bool compute_visible() override;
};

// Visible while the library has a last import.
class LibraryLastImportSidebarEntry : public LibraryNamedPageEntry<LibraryHideablePageEntry> {
 public:
  LibraryLastImportSidebarEntry();

 protected:
  std::unique_ptr<Page> create_page() override;
  bool compute_visible() override;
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
  const std::shared_ptr<LibraryImportQueueSidebarEntry>& get_import_queue_entry() const {
    return import_queue_entry_;
  }

  const std::shared_ptr<LibraryOfflineSidebarEntry>& get_offline_entry() const { return offline_entry_; }
  const std::shared_ptr<LibraryTrashSidebarEntry>& get_trash_entry() const { return trash_entry_; }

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
  std::shared_ptr<LibraryImportQueueSidebarEntry> import_queue_entry_;
  std::shared_ptr<LibraryOfflineSidebarEntry> offline_entry_;
  std::shared_ptr<LibraryTrashSidebarEntry> trash_entry_;
  std::unordered_map<const SidebarEntry*, int> positions_;
  Halcyra::Connections connections_;
};
