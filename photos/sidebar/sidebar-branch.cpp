/*
 * Keeps a tree of entries in comparator order and announces each change to its listeners. Nodes
 * own their children, while index_ maps an entry's address to its node, so finding an entry needs
 * no walk through the tree. An operation finds its node through node_of, changes the tree and the
 * index together, and emits the signal about the entry after that, so a handler can ask the branch
 * for parents and siblings in the new state. The option that hides an empty branch drives
 * set_show_branch from the constructor, graft and prune.
 */
#include "photos/sidebar/sidebar-branch.h"

#include <algorithm>

#include "common/log.h"

#define BRANCH_ASSERT(expr)                                                  \
  do {                                                                       \
    if (!(expr)) HLOG_FATAL("%s: assertion failed: (%s)", G_STRFUNC, #expr); \
  } while (0)

struct SidebarBranch::Node {
  EntryPtr entry;
  // Null for the root and for a node taken out of the tree. A plain pointer, since ownership runs
  // downwards only.
  Node* parent = nullptr;
  Comparator comparator;
  // Sorted by the comparator; empty when the node has no children.
  std::vector<std::unique_ptr<Node>> children;

  int index_of(const Node& child) const {
    for (size_t i = 0; i < children.size(); ++i)
      if (children[i].get() == &child) return static_cast<int>(i);
    return -1;
  }

  // An entry is never before itself, whatever the comparator returns for it. The comparator is
  // this node's own: it orders the node's children, not the node among its siblings.
  bool before(Node& a, Node& b) const { return &a != &b && comparator(*a.entry, *b.entry) < 0; }

  void add_child(std::unique_ptr<Node> child) {
    child->parent = this;
    // After the siblings the comparator calls equal: they keep the order they came in.
    auto at = std::upper_bound(children.begin(), children.end(), child,
                               [this](const auto& a, const auto& b) { return before(*a, *b); });
    children.insert(at, std::move(child));
  }

  // Hands ownership of the child to the caller. The node stays at the same address, so references
  // to it and its pointer in index_ remain valid while it goes to another parent.
  std::unique_ptr<Node> remove_child(Node& child) {
    const int i = index_of(child);
    BRANCH_ASSERT(i >= 0);
    std::unique_ptr<Node> taken = std::move(children[i]);
    children.erase(children.begin() + i);
    taken->parent = nullptr;
    return taken;
  }

  void sort() {
    std::stable_sort(children.begin(), children.end(),
                     [this](const auto& a, const auto& b) { return before(*a, *b); });
  }
};

SidebarBranch::SidebarBranch(EntryPtr root, SidebarBranchOptions options, Comparator default_comparator,
                             Comparator root_comparator)
    : root_(std::make_unique<Node>()), options_(options), default_comparator_(std::move(default_comparator)) {
  BRANCH_ASSERT(root);
  root_->entry = std::move(root);
  root_->comparator = root_comparator ? std::move(root_comparator) : default_comparator_;
  index_[root_->entry.get()] = root_.get();
  // No handler can be connected yet, so this only sets the starting value.
  if (options_.is_hide_if_empty()) set_show_branch(false);
}

SidebarBranch::~SidebarBranch() = default;

const SidebarBranch::EntryPtr& SidebarBranch::get_root() const { return root_->entry; }

void SidebarBranch::set_show_branch(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  show_branch_.emit(shown);
}

// Entries are told apart by address, not by name. One without a node ends the program with the
// operation's name in the message.
SidebarBranch::Node& SidebarBranch::node_of(const SidebarEntry& entry, const char* operation) const {
  auto it = index_.find(&entry);
  if (it == index_.end()) HLOG_FATAL("%s: entry is not in the branch", operation);
  return *it->second;
}

void SidebarBranch::graft(SidebarEntry& parent, EntryPtr entry, Comparator comparator) {
  BRANCH_ASSERT(entry);
  Node& parent_node = node_of(parent, G_STRFUNC);
  BRANCH_ASSERT(!has_entry(*entry));
  // Shown before the entry exists: a tree that follows shows the root alone first.
  if (options_.is_hide_if_empty()) set_show_branch(true);
  auto node = std::make_unique<Node>();
  node->entry = entry;
  node->comparator = comparator ? std::move(comparator) : default_comparator_;
  // The index takes the plain pointer before the node is moved into its parent; after that move
  // `node` is empty.
  index_[entry.get()] = node.get();
  parent_node.add_child(std::move(node));
  entry_added_.emit(entry);
}

void SidebarBranch::prune_children(Node& node) {
  for (auto& child : node.children) prune_children(*child);
  // The whole level is detached before its first signal, so a handler that asks for the parent's
  // children gets none. Siblings not yet reported are still in index_ at that point; each leaves
  // it just before its own signal.
  std::vector<std::unique_ptr<Node>> detached = std::move(node.children);
  node.children.clear();
  for (auto& child : detached) {
    child->parent = nullptr;
    index_.erase(child->entry.get());
    entry_removed_.emit(child->entry);
  }
}

void SidebarBranch::prune(SidebarEntry& entry) {
  Node& node = node_of(entry, G_STRFUNC);
  BRANCH_ASSERT(&node != root_.get());
  prune_children(node);
  BRANCH_ASSERT(node.parent);
  std::unique_ptr<Node> taken = node.parent->remove_child(node);
  index_.erase(taken->entry.get());
  entry_removed_.emit(taken->entry);
  if (options_.is_hide_if_empty() && root_->children.empty()) set_show_branch(false);
}

void SidebarBranch::reparent(SidebarEntry& new_parent, SidebarEntry& entry) {
  Node& node = node_of(entry, G_STRFUNC);
  BRANCH_ASSERT(&node != root_.get());
  Node& parent_node = node_of(new_parent, G_STRFUNC);
  BRANCH_ASSERT(node.parent);
  // Read before the move, because add_child overwrites node.parent and the signal still needs the
  // old one.
  Node* old_parent = node.parent;
  parent_node.add_child(old_parent->remove_child(node));
  entry_reparented_.emit(node.entry, old_parent->entry);
}

void SidebarBranch::reorder(SidebarEntry& entry) {
  Node& node = node_of(entry, G_STRFUNC);
  BRANCH_ASSERT(&node != root_.get());
  Node* parent = node.parent;
  BRANCH_ASSERT(parent && !parent->children.empty());
  // The signal names this entry alone, so only its sort key should have changed since the last
  // sort. With siblings a, b, c and a now sorting last, the index goes from 0 to 2 and the move is
  // announced; an unchanged index stays silent.
  const int old_index = parent->index_of(node);
  BRANCH_ASSERT(old_index >= 0);
  parent->sort();
  const int new_index = parent->index_of(node);
  BRANCH_ASSERT(new_index >= 0);
  if (old_index != new_index) entry_moved_.emit(node.entry);
}

void SidebarBranch::reorder_children(Node& node, bool recursive) {
  if (node.children.empty()) return;
  node.sort();
  if (recursive)
    for (auto& child : node.children) reorder_children(*child, true);
  children_reordered_.emit(node.entry);
}

void SidebarBranch::reorder_all() { reorder_children(*root_, true); }

void SidebarBranch::reorder_children(SidebarEntry& entry, bool recursive) {
  reorder_children(node_of(entry, G_STRFUNC), recursive);
}

// A level is sorted and announced before the levels below it, the reverse of a recursive
// reorder_children, which announces a level after its descendants.
void SidebarBranch::change_comparator(Node& node, const Comparator& comparator, bool recursive) {
  node.comparator = comparator;
  reorder_children(node, false);
  if (recursive)
    for (auto& child : node.children) change_comparator(*child, comparator, true);
}

void SidebarBranch::change_all_comparators(Comparator comparator) { change_comparator(*root_, comparator, true); }

void SidebarBranch::change_comparator(SidebarEntry& entry, bool recursive, Comparator comparator) {
  change_comparator(node_of(entry, G_STRFUNC), comparator, recursive);
}

int SidebarBranch::get_child_count(SidebarEntry& parent) const {
  return static_cast<int>(node_of(parent, G_STRFUNC).children.size());
}

std::optional<std::vector<SidebarBranch::EntryPtr>> SidebarBranch::get_children(SidebarEntry& parent) const {
  const Node& node = node_of(parent, G_STRFUNC);
  if (node.children.empty()) return std::nullopt;
  std::vector<EntryPtr> children;
  children.reserve(node.children.size());
  for (const auto& child : node.children) children.push_back(child->entry);
  return children;
}

SidebarBranch::EntryPtr SidebarBranch::find_first_child(SidebarEntry& parent, const Predicate& predicate) const {
  for (const auto& child : node_of(parent, G_STRFUNC).children)
    if (predicate(*child->entry)) return child->entry;
  return {};
}

SidebarBranch::EntryPtr SidebarBranch::get_parent(SidebarEntry& entry) const {
  const Node& node = node_of(entry, G_STRFUNC);
  return node.parent ? node.parent->entry : EntryPtr{};
}

SidebarBranch::EntryPtr SidebarBranch::get_previous_sibling(SidebarEntry& entry) const {
  const Node& node = node_of(entry, G_STRFUNC);
  if (!node.parent) return {};
  const int i = node.parent->index_of(node);
  return i > 0 ? node.parent->children[i - 1]->entry : EntryPtr{};
}

SidebarBranch::EntryPtr SidebarBranch::get_next_sibling(SidebarEntry& entry) const {
  const Node& node = node_of(entry, G_STRFUNC);
  if (!node.parent) return {};
  const int i = node.parent->index_of(node);
  // The last child has no next sibling: of 3 children, the one at index 2 fails the test 2 + 1 <
  // 3.
  return i >= 0 && i + 1 < static_cast<int>(node.parent->children.size()) ? node.parent->children[i + 1]->entry
                                                                          : EntryPtr{};
}

SidebarRootOnlyBranch::SidebarRootOnlyBranch(EntryPtr root)
    : SidebarBranch(std::move(root), SidebarBranchOptions{}, &SidebarRootOnlyBranch::null_comparator) {}
