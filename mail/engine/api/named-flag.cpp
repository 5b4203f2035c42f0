/*
 * Equality and hash both ignore letter case, so equal flags hash alike, as the unordered set of
 * flags needs.
 */
#include "mail/engine/api/named-flag.h"

#include "mail/engine/util/util-string.h"

namespace Mirel {

NamedFlag::NamedFlag(std::string name) : name_(std::move(name)) {}

bool NamedFlag::operator==(const NamedFlag& other) const { return String::stri_equal(name_, other.name_); }

size_t NamedFlag::hash() const { return String::stri_hash(name_); }

}  // namespace Mirel
