#include "mail/engine/common/object-utils.h"

#include <algorithm>

namespace Mirel::ObjectUtils {

Binding::Binding(const PropertySpec& spec, PropertyOwner& source, PropertyOwner& destination)
    : spec_(spec),
      connection_(
          spec.changed(source).connect([&spec, &source, &destination] { spec.copy(source, destination); })) {}

Binding::~Binding() { unbind(); }

void Binding::unbind() { connection_.disconnect(); }

std::optional<BindingList> mirror_properties(PropertyOwner& source, PropertyOwner& destination,
                                             BindingFlags flags) {
  const auto ours = source.list_properties();
  const auto theirs = destination.list_properties();
  BindingList bindings;
  for (const PropertySpec* spec : ours) {
    if (!spec->is_writable() || std::find(theirs.begin(), theirs.end(), spec) == theirs.end()) continue;
    if (flags == BindingFlags::SYNC_CREATE) spec->copy(source, destination);
    bindings.push_back(std::make_unique<Binding>(*spec, source, destination));
  }
  if (bindings.empty()) return std::nullopt;
  return bindings;
}

void unmirror_properties(BindingList& bindings) {
  for (auto& binding : bindings) binding->unbind();
  bindings.clear();
}

}  // namespace Mirel::ObjectUtils
