/*
 * Keeps containers in step with the sources of the attached collections. When sources unlink, each
 * is given a backlink to its containers and the containers break their links; when sources relink,
 * those backlinks are read to find the containers and link them again. Both handlers first group
 * the sources by container, so that a container gets one bulk call, and freeze the attached
 * collections meanwhile. An emptied container goes through evaporate into the holding tank or is
 * destroyed. It leaves the tank by gaining contents, by an explicit relink, or by being destroyed
 * once it has no links.
 */
#include "photos/core/container-source-collection.h"

#include <utility>

#include "photos/core/detail/check.h"

namespace {

// Sources filed per container, containers in the order first met.
class SourcesByContainer {
 public:
  // Filing s1 under A, s1 under B and s2 under A gives A with s1, s2 and then B with s1.
  // Containers are compared by pointer in a linear scan, and a source filed twice under one
  // container is listed twice.
  void file(const std::shared_ptr<DataSource>& container, const std::shared_ptr<DataSource>& source) {
    for (auto& [c, sources] : entries_) {
      if (c == container) {
        sources.push_back(source);
        return;
      }
    }
    entries_.emplace_back(container, DataSourceList{source});
  }
  const std::vector<std::pair<std::shared_ptr<DataSource>, DataSourceList>>& entries() const {
    return entries_;
  }

 private:
  std::vector<std::pair<std::shared_ptr<DataSource>, DataSourceList>> entries_;
};

}  // namespace

ContainerSourceCollection::ContainerSourceCollection(std::string backlink_name, std::string name,
                                                     SourceKeyFunction key_function)
    : DatabaseSourceCollection(std::move(name), std::move(key_function)),
      backlink_name_(std::move(backlink_name)) {}

// Disconnects while the members that the handlers use still exist, as the attached collections may
// outlive this one.
ContainerSourceCollection::~ContainerSourceCollection() { detach_all_collections(); }

// Every source in this collection must also be a ContainerSource; one that is not fails the
// assertion.
ContainerSource& ContainerSourceCollection::as_container(DataSource& source) {
  auto* container = dynamic_cast<ContainerSource*>(&source);
  CORE_ASSERT(container != nullptr);
  return *container;
}

void ContainerSourceCollection::attach_collection(const std::shared_ptr<SourceCollection>& collection) {
  CORE_RETURN_IF_FAIL(collection != nullptr);
  for (const auto& attached : attached_) {
    // A second attachment would connect the handlers again and run each of them twice per signal.
    if (attached == collection) {
      HLOG_WARNING("attempted to multiple-attach '%s' to '%s'", collection->to_string().c_str(),
                   to_string().c_str());
      return;
    }
  }
  attached_.push_back(collection);
  attached_connections_ += collection->signal_items_unlinking().connect(
      sigc::mem_fun(*this, &ContainerSourceCollection::on_contained_sources_unlinking));
  attached_connections_ += collection->signal_items_relinked().connect(
      sigc::mem_fun(*this, &ContainerSourceCollection::on_contained_sources_relinked));
  attached_connections_ += collection->signal_item_destroyed().connect(
      sigc::mem_fun(*this, &ContainerSourceCollection::on_contained_source_destroyed));
  // A source can be destroyed as a member or after it was unlinked. Either may take the last link
  // from a held container, so both signals share a handler.
  attached_connections_ += collection->signal_unlinked_destroyed().connect(
      sigc::mem_fun(*this, &ContainerSourceCollection::on_contained_source_destroyed));
}

void ContainerSourceCollection::detach_all_collections() {
  attached_connections_.clear();
  attached_.clear();
}

// Each freeze needs a matching thaw; the handlers below make the pair around their work.
void ContainerSourceCollection::freeze_attached_notifications() {
  for (const auto& collection : attached_) collection->freeze_notifications();
}

void ContainerSourceCollection::thaw_attached_notifications() {
  for (const auto& collection : attached_) collection->thaw_notifications();
}

// All containers are looked up before any link is broken, because breaking links changes what the
// lookup answers. With s1 in A and B and s2 in A, A breaks s1 and s2 in one call and B breaks s1.
void ContainerSourceCollection::on_contained_sources_unlinking(const DataSourceList& unlinking) {
  freeze_attached_notifications();
  SourcesByContainer map;
  for (const auto& source : unlinking) {
    auto containers = get_containers_holding_source(*source);
    if (!containers) continue;
    for (const auto& container : *containers) {
      map.file(container, source);
      // The backlink must be set before the links are broken: a container that becomes empty calls
      // evaporate, which destroys it unless a backlink to it is found.
      source->set_backlink(as_container(*container).get_backlink());
    }
  }
  for (const auto& [container, sources] : map.entries()) as_container(*container).break_link_many(sources);
  thaw_attached_notifications();
}

// The reverse of unlinking, driven by the backlinks the sources kept. A backlink that leads to no
// container is logged and skipped, and the source's other backlinks are still followed. A held
// container returns to the collection when it reports its new contents.
void ContainerSourceCollection::on_contained_sources_relinked(const DataSourceList& relinked) {
  freeze_attached_notifications();
  SourcesByContainer map;
  for (const auto& source : relinked) {
    for (const auto& backlink : source->get_backlinks(backlink_name_)) {
      if (auto container = convert_backlink_to_container(backlink))
        map.file(container, source);
      else
        HLOG_WARNING("Unable to relink %s to container backlink %s", source->to_string().c_str(),
                     backlink.to_string().c_str());
    }
  }
  for (const auto& [container, sources] : map.entries())
    as_container(*container).establish_link_many(sources);
  thaw_attached_notifications();
}

// Which source was destroyed does not matter: every held container is checked for remaining links.
// The orphans are gathered first because removing them changes the tank being walked.
void ContainerSourceCollection::on_contained_source_destroyed(const std::shared_ptr<DataSource>&) {
  DataSourceList orphans;
  for (const auto& container : holding_tank_)
    if (!as_container(*container).has_links() && !keeps_held_without_links(*container))
      orphans.push_back(container);
  for (const auto& container : orphans) {
    // Taken out first, so that nothing run by the destruction still finds the container held.
    holding_tank_.remove(container);
    container->destroy_orphan(true);
  }
}

void ContainerSourceCollection::notify_container_contents_added(ContainerSource& container,
                                                                const DataSourceList& added, bool relinked) {
  auto& source = dynamic_cast<DataSource&>(container);
  auto shared = std::static_pointer_cast<DataSource>(source.shared_from_this());
  // remove answers whether the container was held, so one that is already a member is not
  // relinked. Relinking comes before the signal so that listeners find the container in the
  // collection.
  if (holding_tank_.remove(shared)) relink(shared);
  contents_added_.emit(container, added, relinked);
}

void ContainerSourceCollection::notify_container_contents_removed(ContainerSource& container,
                                                                  const DataSourceList& removed,
                                                                  bool unlinked) {
  contents_removed_.emit(container, removed, unlinked);
}

void ContainerSourceCollection::notify_container_contents_altered(ContainerSource& container,
                                                                  const DataSourceList* added, bool relinked,
                                                                  const DataSourceList* removed,
                                                                  bool unlinked) {
  contents_altered_.emit(container, added, relinked, removed, unlinked);
}

void ContainerSourceCollection::notify_backlink_to_container_removed(ContainerSource& container,
                                                                     const DataSourceList& sources) {
  backlink_to_container_removed_.emit(container, sources);
}

void ContainerSourceCollection::notify_item_destroyed(const std::shared_ptr<DataSource>& source) {
  // The backlink is taken from the container and cleared from the attached collections before the
  // base class announces the destruction.
  SourceBacklink backlink = as_container(*source).get_backlink();
  for (const auto& collection : attached_) collection->remove_backlink(backlink);
  DatabaseSourceCollection::notify_item_destroyed(source);
}

void ContainerSourceCollection::notify_backlink_removed(const SourceBacklink& backlink,
                                                        const DataSourceList& sources) {
  DatabaseSourceCollection::notify_backlink_removed(backlink, sources);
  // A backlink that names no container here goes to the base class only.
  if (auto container = convert_backlink_to_container(backlink))
    notify_backlink_to_container_removed(as_container(*container), sources);
}

bool ContainerSourceCollection::is_held(const DataSource& container) const {
  for (const auto& held : holding_tank_)
    if (held.get() == &container) return true;
  return false;
}

void ContainerSourceCollection::init_add_unlinked(const std::shared_ptr<DataSource>& container) {
  CORE_RETURN_IF_FAIL(container != nullptr);
  holding_tank_.add(container);
}

void ContainerSourceCollection::init_add_many_unlinked(const DataSourceList& containers) {
  for (const auto& container : containers) init_add_unlinked(container);
}

bool ContainerSourceCollection::relink_from_holding_tank(const std::shared_ptr<DataSource>& container) {
  CORE_RETURN_VAL_IF_FAIL(container != nullptr, false);
  // Removed from the tank before relinking, so the container is not both held and a member while
  // relink runs.
  if (!holding_tank_.remove(container)) return false;
  relink(container);
  return true;
}

// The first attached collection with a backlink to the container decides that it is held;
// destruction is reached only after none has one. If photos have no backlink but videos do, the
// loop passes photos and holds the container at videos. The container must still be a member,
// since it is marked here, and the shared pointer keeps it alive while it is unlinked and moved to
// the tank.
void ContainerSourceCollection::evaporate(DataSource& container) {
  auto shared = std::static_pointer_cast<DataSource>(container.shared_from_this());
  SourceBacklink backlink = as_container(container).get_backlink();
  for (const auto& collection : attached_) {
    if (!collection->has_backlink(backlink)) continue;
    auto marker = mark(shared);
    unlink_marked(*marker);
    CORE_ASSERT(!holding_tank_.contains(shared));
    holding_tank_.add(shared);
    return;
  }
  auto marker = mark(shared);
  destroy_marked(*marker, true);
}
