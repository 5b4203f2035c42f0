#pragma once
// The pages of the Library section: all photos, RAW photos, videos, flagged media, the last import,
// and the whole library. Each mirrors every media collection of the registry and keeps the media its
// view manager accepts; all keep their sort order in the same library-wide settings.
#include <functional>
#include <memory>
#include <optional>

#include "common/connections.h"
#include "photos/core/alteration.h"
#include "photos/core/progress-monitor.h"
#include "photos/media/media-source.h"
#include "photos/pages/collection/collection-page.h"

// The sort order and the mirroring the six pages share.
class LibraryCollectionPage : public CollectionPage {
 public:
  void get_config_photos_sort(bool& ascending, MediaPageSortBy& sort_by) override;
  void set_config_photos_sort(bool ascending, MediaPageSortBy sort_by) override;

 protected:
  explicit LibraryCollectionPage(const std::string& name);
  // Mirrors every media collection of the registry through `manager` (a new CollectionViewManager
  // for each when null), re-testing media on `alteration`.
  void mirror_registry(const std::shared_ptr<ThumbnailViewManager>& manager, const Alteration::Ptr& alteration,
                       const ProgressMonitor& progress = nullptr);
};

// The search bar of the photos, RAW, videos and flagged pages: no flag filter.
class LibraryPageSearchViewFilter : public CollectionPageCollectionSearchViewFilter {
 public:
  int get_criteria() override {
    return SEARCH_FILTER_CRITERIA_TEXT | SEARCH_FILTER_CRITERIA_MEDIA | SEARCH_FILTER_CRITERIA_RATING;
  }
};

class LibraryMainPage : public LibraryCollectionPage {
 public:
  explicit LibraryMainPage(const ProgressMonitor& progress = nullptr);
  std::string get_back_name() override;
};

// A page whose view manager accepts the media that pass one test.
class LibraryFilteredPage : public LibraryCollectionPage {
 public:
  std::shared_ptr<SearchViewFilter> get_search_view_filter() override { return search_filter_; }

 protected:
  LibraryFilteredPage(const std::string& name, std::function<bool(MediaSource&)> accepts,
                      const Alteration::Ptr& alteration, const ProgressMonitor& progress);

 private:
  std::shared_ptr<LibraryPageSearchViewFilter> search_filter_ = std::make_shared<LibraryPageSearchViewFilter>();
};

class LibraryPhotosPage : public LibraryFilteredPage {
 public:
  explicit LibraryPhotosPage(const ProgressMonitor& progress = nullptr);
  std::string get_view_empty_message() override;
};

class LibraryRawsPage : public LibraryFilteredPage {
 public:
  explicit LibraryRawsPage(const ProgressMonitor& progress = nullptr);
  std::string get_view_empty_message() override;
};

class LibraryVideosPage : public LibraryFilteredPage {
 public:
  explicit LibraryVideosPage(const ProgressMonitor& progress = nullptr);
};

class FlaggedPage : public LibraryFilteredPage {
 public:
  FlaggedPage();
};

class LastImportPage : public LibraryCollectionPage {
 public:
  LastImportPage();
  ~LastImportPage() override;
  std::optional<ImportID> get_import_id() const { return import_id_; }

 private:
  void on_import_rolls_altered();

  std::optional<ImportID> import_id_;
  Alteration::Ptr alteration_ = Alteration::create("metadata", "import-id");
  Halcyra::Connections connections_;
};
