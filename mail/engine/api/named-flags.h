#pragma once
// An observable set of named flags. Every change is reported through notify_added/notify_removed,
// which subclasses override to act on each change (the IMAP layer keeps its own flag set in step).
#include <sigc++/signal.h>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mail/engine/api/named-flag.h"
#include "mail/engine/common/base-object.h"

namespace Mirel {

class NamedFlags : public BaseObject {
 public:
  using FlagList = std::vector<NamedFlag>;

  NamedFlags() = default;
  NamedFlags(const NamedFlags&) = delete;
  NamedFlags& operator=(const NamedFlags&) = delete;
  virtual ~NamedFlags() = default;

  static std::shared_ptr<NamedFlags> create() { return std::make_shared<NamedFlags>(); }

  bool contains(const NamedFlag& flag) const { return set_.count(flag) != 0; }
  // Whether any flag of this set is held by `flags`.
  bool contains_any(const NamedFlags& flags) const;
  // The flags in the order they were added; follows later changes.
  const FlagList& get_all() const { return list_; }
  size_t size() const { return list_.size(); }

  // A flag already held (in any letter case) changes nothing and is not reported.
  virtual void add(const NamedFlag& flag);
  // Reports the flags that were new, also when none were.
  virtual void add_all(const NamedFlags& flags);
  virtual bool remove(const NamedFlag& flag);
  // Reports the flags that were held, also when none were; true when some were.
  virtual bool remove_all(const NamedFlags& flags);

  // "[A B ]": every flag followed by one blank.
  std::string to_string() const;

  // Same flags, letter case aside.
  bool operator==(const NamedFlags& other) const;
  size_t hash() const;

  sigc::signal<void(const FlagList&)>& signal_added() { return added_; }
  sigc::signal<void(const FlagList&)>& signal_removed() { return removed_; }

 protected:
  virtual void notify_added(const FlagList& added) { added_.emit(added); }
  virtual void notify_removed(const FlagList& removed) { removed_.emit(removed); }

  // Changes the set without reporting; for subclasses that report in their own way.
  bool insert_flag(const NamedFlag& flag);
  bool erase_flag(const NamedFlag& flag);

 private:
  FlagList list_;
  std::unordered_set<NamedFlag> set_;
  sigc::signal<void(const FlagList&)> added_;
  sigc::signal<void(const FlagList&)> removed_;
};

}  // namespace Mirel

template <>
struct std::hash<Mirel::NamedFlags> {
  size_t operator()(const Mirel::NamedFlags& flags) const { return flags.hash(); }
};
