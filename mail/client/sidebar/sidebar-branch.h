#pragma once
// One top-level section of the sidebar: a tree of entries under one root entry, each level kept
// sorted by its node's comparator, announcing every change by a signal after the structure holds it.
// The tree view mirrors grafted branches through these signals; what an entry shows is the entry's.
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "mail/client/sidebar/sidebar-entry.h"

namespace Sidebar {

class Branch {
 public:
  enum class Options : unsigned {
    NONE = 0,
    // Shown only while the root has a child.
    HIDE_IF_EMPTY = 1,
    // The view expands down to each newly added entry.
    AUTO_OPEN_ON_NEW_CHILD = 2,
    // Grafted while shown, the view expands down the chain of first children.
    STARTUP_EXPAND_TO_FIRST_CHILD = 4,
    // Grafted while shown, the view expands the root.
    STARTUP_OPEN_GROUPING = 8,
  };
  using EntryPtr = std::shared_ptr<Entry>;
  using EntryList = std::vector<EntryPtr>;
  // Negative when the first sorts before the second. Siblings that compare equal keep the order in
  // which they were grafted: a tie never merges two entries.
  using Comparator = int (*)(const Entry& a, const Entry& b);

  // Without a root comparator the root's children use the default one.
  Branch(EntryPtr root, Options options, Comparator default_comparator, Comparator root_comparator = nullptr);
  Branch(const Branch&) = delete;
  Branch& operator=(const Branch&) = delete;
  virtual ~Branch();

  const EntryPtr& get_root() const;
  bool get_show_branch() const { return shown_; }
  // Announced only when it changes.
  void set_show_branch(bool shown);
  bool is_auto_open_on_new_child() const { return has(Options::AUTO_OPEN_ON_NEW_CHILD); }
  bool is_startup_expand_to_first_child() const { return has(Options::STARTUP_EXPAND_TO_FIRST_CHILD); }
  bool is_startup_open_grouping() const { return has(Options::STARTUP_OPEN_GROUPING); }

  // The new entry's own children are ordered by `comparator`, or by the default one.
  void graft(const EntryPtr& parent, const EntryPtr& entry, Comparator comparator = nullptr);
  // The entry and its whole subtree.
  void prune(const EntryPtr& entry);
  // With its subtree and its own comparator.
  void reparent(const EntryPtr& new_parent, const EntryPtr& entry);
  bool has_entry(const EntryPtr& entry) const;
  // Re-sorts the entry among its siblings after what it sorts by has changed.
  void reorder(const EntryPtr& entry);
  void reorder_all();
  void reorder_children(const EntryPtr& entry, bool recursive);
  void change_all_comparators(Comparator comparator);
  void change_comparator(const EntryPtr& entry, bool recursive, Comparator comparator);

  int get_child_count(const EntryPtr& parent) const;
  // None (not an empty list) for an entry without children.
  std::optional<EntryList> get_children(const EntryPtr& parent) const;
  EntryPtr find_first_child(const EntryPtr& parent, const std::function<bool(const Entry&)>& predicate) const;
  // None for the root.
  EntryPtr get_parent(const EntryPtr& entry) const;
  EntryPtr get_previous_sibling(const EntryPtr& entry) const;
  EntryPtr get_next_sibling(const EntryPtr& entry) const;

  sigc::signal<void(const EntryPtr&)>& signal_entry_added() { return entry_added_; }
  // For every entry leaving by a prune: the descendants first, then the pruned entry.
  sigc::signal<void(const EntryPtr&)>& signal_entry_removed() { return entry_removed_; }
  sigc::signal<void(const EntryPtr&)>& signal_entry_moved() { return entry_moved_; }
  // The entry and its old parent.
  sigc::signal<void(const EntryPtr&, const EntryPtr&)>& signal_entry_reparented() { return entry_reparented_; }
  sigc::signal<void(const EntryPtr&)>& signal_children_reordered() { return children_reordered_; }
  sigc::signal<void(bool)>& signal_show_branch() { return show_branch_; }

 private:
  struct Node;
  using NodePtr = std::shared_ptr<Node>;

  bool has(Options option) const { return (unsigned(options_) & unsigned(option)) != 0; }
  Node& node_of(const EntryPtr& entry, const char* check) const;
  // The sibling `offset` places away in sorted order, or none.
  EntryPtr sibling(const EntryPtr& entry, int offset) const;
  NodePtr make_node(const EntryPtr& entry, Comparator comparator);
  static void add_child(Node& parent, const NodePtr& child);
  static void remove_child(Node& parent, const Node& child);
  static void sort_children(Node& node);
  static int index_of(const Node& parent, const Node& child);
  void prune_children(Node& node);
  void reorder_children(Node& node, bool recursive);
  void change_comparator(Node& node, bool recursive, Comparator comparator);

  NodePtr root_;
  Options options_;
  bool shown_ = true;
  Comparator default_comparator_;
  std::unordered_map<const Entry*, NodePtr> map_;
  uint64_t next_sequence_ = 0;

  sigc::signal<void(const EntryPtr&)> entry_added_, entry_removed_, entry_moved_, children_reordered_;
  sigc::signal<void(const EntryPtr&, const EntryPtr&)> entry_reparented_;
  sigc::signal<void(bool)> show_branch_;
};

constexpr Branch::Options operator|(Branch::Options a, Branch::Options b) {
  return Branch::Options(unsigned(a) | unsigned(b));
}

// A branch of nothing but its root.
class RootOnlyBranch : public Branch {
 public:
  explicit RootOnlyBranch(EntryPtr root);
  // 0 for one and the same entry, -1 otherwise.
  static int null_comparator(const Entry& a, const Entry& b);
};

}  // namespace Sidebar
