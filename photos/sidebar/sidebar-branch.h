#pragma once
// The model of one section of the sidebar: a tree of entries under a fixed root, kept in order at
// every level by comparators, with display options and a shown flag. It knows nothing of widgets;
// the sidebar tree grafts whole branches and follows them through the signals below, which are
// emitted synchronously with the branch in the state each one describes.
//
// Every operation that names an entry requires it to be in the branch (graft: the parent, and the
// entry must not be); the root is never pruned, reparented or reordered. Breaking that is a
// programming error that ends the program.
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "photos/sidebar/sidebar-entry.h"

struct SidebarBranchOptions {
  enum Flag : unsigned {
    NONE = 0,
    // Hidden while the root has no children.
    HIDE_IF_EMPTY = 1,
    // The tree expands down to every newly added entry.
    AUTO_OPEN_ON_NEW_CHILD = 2,
    // Grafted while shown, the tree expands along the first children down to the deepest.
    STARTUP_EXPAND_TO_FIRST_CHILD = 4,
    // Grafted while shown, the tree expands the root row.
    STARTUP_OPEN_GROUPING = 8,
  };
  unsigned value = NONE;

  bool is_hide_if_empty() const { return value & HIDE_IF_EMPTY; }
  bool is_auto_open_on_new_child() const { return value & AUTO_OPEN_ON_NEW_CHILD; }
  bool is_startup_expand_to_first_child() const { return value & STARTUP_EXPAND_TO_FIRST_CHILD; }
  bool is_startup_open_grouping() const { return value & STARTUP_OPEN_GROUPING; }
};

class SidebarBranch {
 public:
  using EntryPtr = std::shared_ptr<SidebarEntry>;
  // Three-way: negative when the first comes before the second. It must break every tie between
  // different siblings; siblings it calls equal keep the order they were added in.
  using Comparator = std::function<int(SidebarEntry&, SidebarEntry&)>;
  using Predicate = std::function<bool(SidebarEntry&)>;

  // The root's children are ordered by `root_comparator`, or by the default when none is given.
  SidebarBranch(EntryPtr root, SidebarBranchOptions options, Comparator default_comparator,
                Comparator root_comparator = {});
  virtual ~SidebarBranch();
  SidebarBranch(const SidebarBranch&) = delete;
  SidebarBranch& operator=(const SidebarBranch&) = delete;

  const EntryPtr& get_root() const;
  SidebarBranchOptions get_options() const { return options_; }
  bool get_show_branch() const { return shown_; }
  // Emits "show-branch" when the value changes.
  void set_show_branch(bool shown);
  bool is_auto_open_on_new_child() const { return options_.is_auto_open_on_new_child(); }
  bool is_startup_expand_to_first_child() const { return options_.is_startup_expand_to_first_child(); }
  bool is_startup_open_grouping() const { return options_.is_startup_open_grouping(); }

  // `comparator` orders the new entry's own children; the default does when none is given.
  void graft(SidebarEntry& parent, EntryPtr entry, Comparator comparator = {});
  // The entry and everything below it.
  void prune(SidebarEntry& entry);
  // The entry moves with its subtree. Empty old parents stay; the caller prunes them.
  void reparent(SidebarEntry& new_parent, SidebarEntry& entry);
  bool has_entry(const SidebarEntry& entry) const { return index_.count(&entry) > 0; }

  // Re-sorts the entry among its siblings after its sort key changed.
  void reorder(SidebarEntry& entry);
  void reorder_all();
  void reorder_children(SidebarEntry& entry, bool recursive);
  // The default comparator for later grafts stays.
  void change_all_comparators(Comparator comparator);
  void change_comparator(SidebarEntry& entry, bool recursive, Comparator comparator);

  int get_child_count(SidebarEntry& parent) const;
  // In order; none (not an empty list) when the parent has no children.
  std::optional<std::vector<EntryPtr>> get_children(SidebarEntry& parent) const;
  EntryPtr find_first_child(SidebarEntry& parent, const Predicate& predicate) const;
  // None for the root.
  EntryPtr get_parent(SidebarEntry& entry) const;
  EntryPtr get_previous_sibling(SidebarEntry& entry) const;
  EntryPtr get_next_sibling(SidebarEntry& entry) const;

  sigc::signal<void(const EntryPtr&)>& signal_entry_added() { return entry_added_; }
  // Once for each entry a prune takes out, deepest first; the entry is no longer in the branch.
  sigc::signal<void(const EntryPtr&)>& signal_entry_removed() { return entry_removed_; }
  // After a reorder that changed the entry's place among its siblings.
  sigc::signal<void(const EntryPtr&)>& signal_entry_moved() { return entry_moved_; }
  // The entry and its old parent.
  sigc::signal<void(const EntryPtr&, const EntryPtr&)>& signal_entry_reparented() { return entry_reparented_; }
  // The parent whose children were re-sorted.
  sigc::signal<void(const EntryPtr&)>& signal_children_reordered() { return children_reordered_; }
  sigc::signal<void(bool)>& signal_show_branch() { return show_branch_; }

 private:
  struct Node;

  Node& node_of(const SidebarEntry& entry, const char* operation) const;
  void sort_children(Node& node);
  void reorder_children(Node& node, bool recursive);
  void change_comparator(Node& node, const Comparator& comparator, bool recursive);
  void prune_children(Node& node);

  std::unique_ptr<Node> root_;
  SidebarBranchOptions options_;
  bool shown_ = true;
  Comparator default_comparator_;
  std::unordered_map<const SidebarEntry*, Node*> index_;

  sigc::signal<void(const EntryPtr&)> entry_added_;
  sigc::signal<void(const EntryPtr&)> entry_removed_;
  sigc::signal<void(const EntryPtr&)> entry_moved_;
  sigc::signal<void(const EntryPtr&, const EntryPtr&)> entry_reparented_;
  sigc::signal<void(const EntryPtr&)> children_reordered_;
  sigc::signal<void(bool)> show_branch_;
};

// A branch that holds its root and nothing else; its comparator is no ordering.
class SidebarRootOnlyBranch : public SidebarBranch {
 public:
  explicit SidebarRootOnlyBranch(EntryPtr root);
  // 0 for the same entry, -1 otherwise.
  static int null_comparator(SidebarEntry& a, SidebarEntry& b) { return &a == &b ? 0 : -1; }
};
