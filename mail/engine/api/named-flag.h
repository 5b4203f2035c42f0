#pragma once
// One flag of a message or contact, named without regard to letter case: UNREAD and unread are one
// flag. The name keeps the spelling it was made with.
#include <cstddef>
#include <string>

namespace Mirel {

class NamedFlag {
 public:
  explicit NamedFlag(std::string name);

  const std::string& get_name() const { return name_; }
  std::string serialize() const { return name_; }
  std::string to_string() const { return name_; }

  // By Unicode lower-casing of the names.
  bool operator==(const NamedFlag& other) const;
  size_t hash() const;

 private:
  std::string name_;
};

}  // namespace Mirel

template <>
struct std::hash<Mirel::NamedFlag> {
  size_t operator()(const Mirel::NamedFlag& flag) const { return flag.hash(); }
};
