#pragma once
// The global collection of a kind of container (events, tags). It is attached to the member
// collections whose sources the containers hold (library photos, videos) and keeps the containers
// consistent when those sources are unlinked (trashed, taken offline), relinked or destroyed: an
// unlinking source keeps a backlink to each container that held it, and a container that loses its
// last source while a backlink to it remains is held here, unlinked, until it gets sources back or
// can no longer get them.
//
// The attached collections only carry this collection's connections, which it drops when detached
// or destroyed; held containers are owned here.
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/core/database-source-collection.h"
#include "photos/core/detail/ordered-set.h"
#include "photos/core/source-interfaces.h"

class ContainerSourceCollection : public DatabaseSourceCollection {
 public:
  ~ContainerSourceCollection() override;

  const std::string& get_backlink_name() const { return backlink_name_; }

  void attach_collection(const std::shared_ptr<SourceCollection>& collection);
  void detach_all_collections();

  // The containers call these when their contents change. A held container that grows comes back
  // before the growth is announced.
  virtual void notify_container_contents_added(ContainerSource& container, const DataSourceList& added,
                                               bool relinked);
  virtual void notify_container_contents_removed(ContainerSource& container, const DataSourceList& removed,
                                                 bool unlinked);
  // Added or removed may be null.
  virtual void notify_container_contents_altered(ContainerSource& container, const DataSourceList* added,
                                                 bool relinked, const DataSourceList* removed, bool unlinked);
  virtual void notify_backlink_to_container_removed(ContainerSource& container,
                                                    const DataSourceList& sources);

  // The containers of this collection that hold the source; none when none does.
  virtual std::optional<DataSourceList> get_containers_holding_source(const DataSource& source) const = 0;
  // The container a backlink of this collection's name names, member or held; null when none.
  virtual std::shared_ptr<DataSource> convert_backlink_to_container(const SourceBacklink& backlink) const = 0;

  // The held containers, in the order they were put here.
  DataSourceList get_holding_tank() const { return holding_tank_.to_vector(); }
  bool is_held(const DataSource& container) const;
  // For containers stored as unlinked when the library is loaded.
  void init_add_unlinked(const std::shared_ptr<DataSource>& container);
  void init_add_many_unlinked(const DataSourceList& containers);
  // False (and nothing done) when the container is not held.
  bool relink_from_holding_tank(const std::shared_ptr<DataSource>& container);
  // Called by a container that became empty: held while a backlink to it remains, else destroyed.
  void evaporate(DataSource& container);

  void freeze_attached_notifications();
  void thaw_attached_notifications();

  // Container, sources, flag.
  using ContentsSignal = sigc::signal<void(ContainerSource&, const DataSourceList&, bool)>;
  ContentsSignal& signal_container_contents_added() { return contents_added_; }
  ContentsSignal& signal_container_contents_removed() { return contents_removed_; }
  // Container, added or null, relinked, removed or null, unlinked.
  sigc::signal<void(ContainerSource&, const DataSourceList*, bool, const DataSourceList*, bool)>&
  signal_container_contents_altered() {
    return contents_altered_;
  }
  sigc::signal<void(ContainerSource&, const DataSourceList&)>& signal_backlink_to_container_removed() {
    return backlink_to_container_removed_;
  }

  static ContainerSource& as_container(DataSource& source);

 protected:
  ContainerSourceCollection(std::string backlink_name, std::string name, SourceKeyFunction key_function);

  // Whether a held container without links stays held when a member source is destroyed (tags do).
  virtual bool keeps_held_without_links(const DataSource&) const { return false; }

  void notify_item_destroyed(const std::shared_ptr<DataSource>& source) override;
  void notify_backlink_removed(const SourceBacklink& backlink, const DataSourceList& sources) override;

 private:
  using SourceSet = PhotosCoreDetail::OrderedSet<std::shared_ptr<DataSource>>;

  void on_contained_sources_unlinking(const DataSourceList& unlinking);
  void on_contained_sources_relinked(const DataSourceList& relinked);
  void on_contained_source_destroyed(const std::shared_ptr<DataSource>& source);

  std::string backlink_name_;
  std::vector<std::shared_ptr<SourceCollection>> attached_;
  Halcyra::Connections attached_connections_;
  SourceSet holding_tank_;

  ContentsSignal contents_added_;
  ContentsSignal contents_removed_;
  sigc::signal<void(ContainerSource&, const DataSourceList*, bool, const DataSourceList*, bool)>
      contents_altered_;
  sigc::signal<void(ContainerSource&, const DataSourceList&)> backlink_to_container_removed_;
};
