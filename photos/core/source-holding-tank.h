#pragma once
// Keeps the unlinked sources of one source collection (a trash can, an offline bin). A held source
// belongs to no collection: the tank orders it, answers its alterations, and puts it back into the
// collection when an alteration shows it should no longer be held.
//
// The tank belongs to the collection whose sources it holds, so its link to that collection does not
// own it; the collection must outlive the tank. Tanks are owned through std::shared_ptr (held sources
// refer back to their tank weakly).
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <string>

#include "common/connections.h"
#include "photos/core/alteration.h"
#include "photos/core/data-set.h"
#include "photos/core/data-source.h"
#include "photos/core/detail/ordered-set.h"
#include "photos/core/progress-monitor.h"

class SourceCollection;

class SourceHoldingTank : public std::enable_shared_from_this<SourceHoldingTank> {
 public:
  // True when an altered held source must stay held.
  using KeepCheck = std::function<bool(DataSource&, const Alteration&)>;

  static std::shared_ptr<SourceHoldingTank> create(SourceCollection& sources, KeepCheck check_to_keep);
  virtual ~SourceHoldingTank();
  SourceHoldingTank(const SourceHoldingTank&) = delete;
  SourceHoldingTank& operator=(const SourceHoldingTank&) = delete;

  int get_count() const { return tank_.get_count(); }
  // The held sources in tank order.
  DataSourceList get_all() const;
  // Held, or being unlinked into the tank right now.
  bool contains(const DataSource& source) const;

  // For sources that start unlinked when the library is loaded.
  void add_many(const DataSourceList& sources);
  void unlink_and_hold(const DataSourceList& sources);
  void destroy_orphans(const DataSourceList& sources, bool delete_backing,
                       const ProgressMonitor& progress = nullptr, DataSourceList* not_removed = nullptr);

  bool has_backlink(const SourceBacklink& backlink) const;
  void remove_backlink(const SourceBacklink& backlink);

  // Called by a held source.
  void internal_notify_altered(const std::shared_ptr<DataSource>& source, const Alteration::Ptr& alteration);

  std::string to_string() const;

  // Added or null, removed or null.
  sigc::signal<void(const DataSourceList*, const DataSourceList*)>& signal_contents_altered() {
    return contents_altered_;
  }

 protected:
  SourceHoldingTank(SourceCollection& sources, KeepCheck check_to_keep);

  // Tells the added sources they are held here and the removed ones that they are free, then emits
  // "contents-altered".
  virtual void notify_contents_altered(const DataSourceList* added, const DataSourceList* removed);

 private:
  using SourceSet = PhotosCoreDetail::OrderedSet<std::shared_ptr<DataSource>>;

  void on_source_destroyed(const std::shared_ptr<DataSource>& source);
  void on_source_collection_thawed();

  SourceCollection& sources_;
  KeepCheck check_to_keep_;
  DataSet tank_;
  SourceSet relinks_;
  SourceSet unlinking_;
  int64_t ordinal_ = 0;
  Halcyra::Connections connections_;
  sigc::signal<void(const DataSourceList*, const DataSourceList*)> contents_altered_;
};
