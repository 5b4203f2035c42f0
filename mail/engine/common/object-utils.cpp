/*
 * Makes writable properties of one object follow those of another. mirror_properties() finds the
 * declarations both objects list, by address, and makes a Binding for each, whose slot on the
 * source's change signal runs the copy until it is disconnected.
 */
#include "mail/engine/common/object-utils.h"

#include <algorithm>

namespace Mirel::ObjectUtils {

Binding::Binding(const PropertySpec& property, PropertyOwner& source, PropertyOwner& destination)
    : property_(property), connection_(property.changed(source).connect([&property, &source, &destination] {
        property.copy(source, destination);
      })) {}

Binding::~Binding() { unbind(); }

// Disconnecting twice does no harm, so unbind() may come before destruction.
void Binding::unbind() { connection_.disconnect(); }

std::optional<BindingList> mirror_properties(PropertyOwner& source, PropertyOwner& destination,
                                             BindingFlags flags) {
  const auto ours = source.list_properties();
  const auto theirs = destination.list_properties();
  BindingList bindings;
  for (const PropertySpec* property : ours) {
    if (!property->is_writable() || std::find(theirs.begin(), theirs.end(), property) == theirs.end())
      continue;
    if (flags == BindingFlags::SYNC_CREATE) property->copy(source, destination);
    bindings.push_back(std::make_unique<Binding>(*property, source, destination));
  }
  // The caller thus never gets an empty list.
  if (bindings.empty()) return std::nullopt;
  return bindings;
}

void unmirror_properties(BindingList& bindings) {
  for (auto& binding : bindings) binding->unbind();
  bindings.clear();
}

}  // namespace Mirel::ObjectUtils
