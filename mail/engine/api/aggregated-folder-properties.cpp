#include "mail/engine/api/aggregated-folder-properties.h"

namespace Mirel {

AggregatedFolderProperties::AggregatedFolderProperties(bool is_local_only, bool is_virtual) {
  apply(0, 0, Trillian::UNKNOWN, Trillian::UNKNOWN, Trillian::UNKNOWN, is_local_only, is_virtual, false);
}

std::shared_ptr<AggregatedFolderProperties> AggregatedFolderProperties::create(bool is_local_only,
                                                                               bool is_virtual) {
  return std::make_shared<AggregatedFolderProperties>(is_local_only, is_virtual);
}

namespace {
// One way, child to aggregate, with the current value copied at once.
template <class Getter, class Setter>
sigc::connection bind(sigc::signal<void()>& changed, FolderProperties& child, FolderProperties& self,
                      Getter get, Setter set) {
  (self.*set)((child.*get)());
  return changed.connect([&child, &self, get, set] { (self.*set)((child.*get)()); });
}
}  // namespace

void AggregatedFolderProperties::add(const std::shared_ptr<FolderProperties>& child) {
  if (!child) return;
  auto binding = std::make_unique<Binding>();
  binding->child = child;
  auto& c = *child;
  auto& self = static_cast<FolderProperties&>(*this);
  binding->connections += bind(c.signal_email_total_changed(), c, self, &FolderProperties::get_email_total,
                               &FolderProperties::set_email_total);
  binding->connections += bind(c.signal_email_unread_changed(), c, self, &FolderProperties::get_email_unread,
                               &FolderProperties::set_email_unread);
  binding->connections += bind(c.signal_has_children_changed(), c, self, &FolderProperties::get_has_children,
                               &FolderProperties::set_has_children);
  binding->connections +=
      bind(c.signal_supports_children_changed(), c, self, &FolderProperties::get_supports_children,
           &FolderProperties::set_supports_children);
  binding->connections += bind(c.signal_is_openable_changed(), c, self, &FolderProperties::get_is_openable,
                               &FolderProperties::set_is_openable);
  binding->connections +=
      bind(c.signal_create_never_returns_id_changed(), c, self,
           &FolderProperties::get_create_never_returns_id, &FolderProperties::set_create_never_returns_id);
  bindings_[child.get()] = std::move(binding);
}

bool AggregatedFolderProperties::remove(const std::shared_ptr<FolderProperties>& child) {
  if (!child) return false;
  auto it = bindings_.find(child.get());
  // An entry left by a child that died at this address is not this child's.
  if (it == bindings_.end() || it->second->child.lock() != child) return false;
  bindings_.erase(it);
  return true;
}

}  // namespace Mirel
