#pragma once
// The collection kind that holds data sources; every global collection of library items derives
// from it. It adds the bulk life-cycle operations of sources (destroy the marked ones, optionally
// deleting their files; unlink them while keeping them alive; relink them) with the signals that let
// containers, pages and the database follow, and it indexes the backlinks its sources record while
// they are being unlinked.
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <unordered_map>

#include "photos/core/data-collection.h"
#include "photos/core/data-source.h"
#include "photos/core/detail/ordered-set.h"
#include "photos/core/source-backlink.h"

class SourceCollection : public DataCollection {
 public:
  explicit SourceCollection(std::string name);
  ~SourceCollection() override;

  bool valid_type(const DataObject& object) const override;

  // Whether this collection is the home of sources of that kind.
  virtual bool holds_type_of_source(const DataSource& source) const = 0;

  // Destroys every marked source, deleting its backing files when asked, whether or not that
  // succeeds. Answers the number of media sources whose files could not be deleted, and appends them
  // to `not_removed` when given.
  int destroy_marked(Marker& marker, bool delete_backing, const ProgressMonitor& progress = nullptr,
                     DataSourceList* not_removed = nullptr);
  // The unlinked sources; empty when none was unlinked.
  DataSourceList unlink_marked(Marker& marker, const ProgressMonitor& progress = nullptr);
  void relink(const std::shared_ptr<DataSource>& source);
  void relink_many(const DataSourceList& sources);

  // Called by sources while they are members.
  void internal_backlink_set(DataSource& source, const SourceBacklink& backlink);
  void internal_backlink_removed(DataSource& source, const SourceBacklink& backlink);

  virtual bool has_backlink(const SourceBacklink& backlink) const;
  virtual void remove_backlink(const SourceBacklink& backlink);

  // Called by a source unlinked from here that was destroyed while held elsewhere.
  virtual void notify_unlinked_destroyed(const std::shared_ptr<DataSource>& source);

  sigc::signal<void(const DataSourceList&)>& signal_items_unlinking() { return items_unlinking_; }
  sigc::signal<void(const DataSourceList&)>& signal_items_relinked() { return items_relinked_; }
  sigc::signal<void(const std::shared_ptr<DataSource>&)>& signal_item_destroyed() { return item_destroyed_; }
  sigc::signal<void(const DataSourceList&)>& signal_items_destroyed() { return items_destroyed_; }
  sigc::signal<void(const std::shared_ptr<DataSource>&)>& signal_unlinked_destroyed() {
    return unlinked_destroyed_;
  }
  sigc::signal<void(const SourceBacklink&, const DataSourceList&)>& signal_backlink_removed() {
    return backlink_removed_;
  }

 protected:
  virtual void notify_items_unlinking(const DataSourceList& sources);
  virtual void notify_items_relinked(const DataSourceList& sources);
  virtual void notify_item_destroyed(const std::shared_ptr<DataSource>& source);
  virtual void notify_items_destroyed(const DataSourceList& sources);
  virtual void notify_backlink_removed(const SourceBacklink& backlink, const DataSourceList& sources);

  // Whether a source whose files could not be deleted counts as a media source, the only kind the
  // destroy report lists. Media sources sit in a layer above this one, so the media collections
  // answer for them.
  virtual bool is_media_source(const DataSource& source) const;

 private:
  using SourceSet = PhotosCoreDetail::OrderedSet<std::shared_ptr<DataSource>>;

  std::optional<std::unordered_map<SourceBacklink, SourceSet, SourceBacklink::Hash>> backlinks_;

  sigc::signal<void(const DataSourceList&)> items_unlinking_;
  sigc::signal<void(const DataSourceList&)> items_relinked_;
  sigc::signal<void(const std::shared_ptr<DataSource>&)> item_destroyed_;
  sigc::signal<void(const DataSourceList&)> items_destroyed_;
  sigc::signal<void(const std::shared_ptr<DataSource>&)> unlinked_destroyed_;
  sigc::signal<void(const SourceBacklink&, const DataSourceList&)> backlink_removed_;
};
