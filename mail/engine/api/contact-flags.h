#pragma once
// The flags of one contact, stored as their names separated by single blanks.
#include <memory>
#include <string>

#include "mail/engine/api/named-flags.h"

namespace Mirel {

class ContactFlags : public NamedFlags {
 public:
  ContactFlags() = default;

  static std::shared_ptr<ContactFlags> create() { return std::make_shared<ContactFlags>(); }

  static const NamedFlag& get_ALWAYS_LOAD_REMOTE_IMAGES();

  bool always_load_remote_images() const { return contains(get_ALWAYS_LOAD_REMOTE_IMAGES()); }

  // No blank at either end; "" for an empty set.
  std::string serialize() const;
  // Any text gives a set: every blank-separated piece becomes a flag.
  static std::shared_ptr<ContactFlags> deserialize(const std::string& str);
};

}  // namespace Mirel
