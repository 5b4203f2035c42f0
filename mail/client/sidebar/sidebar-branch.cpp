#include "mail/client/sidebar/sidebar-branch.h"

#include <algorithm>

#include "common/log.h"

namespace Sidebar {

struct Branch::Node {
  EntryPtr entry;
  Node* parent = nullptr;  // not owned; none for the root
  Comparator comparator;
  // Sorted; empty when the node has no children.
  std::vector<NodePtr> children;
  // Breaks ties among siblings: the one grafted first stays first.
  uint64_t sequence = 0;
};

namespace {
void require(bool condition, const char* text) {
  if (!condition) HLOG_FATAL("%s", text);
}
}  // namespace

Branch::Branch(EntryPtr root, Options options, Comparator default_comparator, Comparator root_comparator)
    : options_(options), default_comparator_(default_comparator) {
  require(root != nullptr, "root != null");
  root_ = make_node(root, root_comparator ? root_comparator : default_comparator);
  map_.emplace(root.get(), root_);
  if (has(Options::HIDE_IF_EMPTY)) set_show_branch(false);
}

Branch::~Branch() = default;

const Branch::EntryPtr& Branch::get_root() const { return root_->entry; }

void Branch::set_show_branch(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  show_branch_.emit(shown);
}

Branch::NodePtr Branch::make_node(const EntryPtr& entry, Comparator comparator) {
  auto node = std::make_shared<Node>();
  node->entry = entry;
  node->comparator = comparator ? comparator : default_comparator_;
  node->sequence = next_sequence_++;
  return node;
}

Branch::Node& Branch::node_of(const EntryPtr& entry, const char* check) const {
  auto found = entry ? map_.find(entry.get()) : map_.end();
  require(found != map_.end(), check);
  return *found->second;
}

bool Branch::has_entry(const EntryPtr& entry) const {
  if (!entry) {
    HLOG_CRITICAL("SIDEBAR_IS_ENTRY (entry)");
    return false;
  }
  return map_.count(entry.get()) > 0;
}

void Branch::sort_children(Node& node) {
  auto less = [&node](const NodePtr& a, const NodePtr& b) {
    const int c = node.comparator(*a->entry, *b->entry);
    return c != 0 ? c < 0 : a->sequence < b->sequence;
  };
  std::sort(node.children.begin(), node.children.end(), less);
}

void Branch::add_child(Node& parent, const NodePtr& child) {
  child->parent = &parent;
  auto less = [&parent](const NodePtr& a, const NodePtr& b) {
    const int c = parent.comparator(*a->entry, *b->entry);
    return c != 0 ? c < 0 : a->sequence < b->sequence;
  };
  parent.children.insert(std::upper_bound(parent.children.begin(), parent.children.end(), child, less), child);
}

// By identity, not by the comparator: the child's sort key may have changed.
void Branch::remove_child(Node& parent, const Node& child) {
  require(!parent.children.empty(), "children != null");
  auto found = std::find_if(parent.children.begin(), parent.children.end(),
                            [&child](const NodePtr& n) { return n.get() == &child; });
  require(found != parent.children.end(), "found");
  (*found)->parent = nullptr;
  parent.children.erase(found);
}

int Branch::index_of(const Node& parent, const Node& child) {
  for (size_t i = 0; i < parent.children.size(); ++i)
    if (parent.children[i].get() == &child) return int(i);
  return -1;
}

void Branch::graft(const EntryPtr& parent, const EntryPtr& entry, Comparator comparator) {
  if (!parent || !entry) {
    HLOG_CRITICAL("SIDEBAR_IS_ENTRY (%s)", parent ? "entry" : "parent");
    return;
  }
  Node& parent_node = node_of(parent, "map.has_key(parent)");
  require(!map_.count(entry.get()), "!map.has_key(entry)");
  // A view that shows the branch only while shown has its rows before it hears of the entry.
  if (has(Options::HIDE_IF_EMPTY)) set_show_branch(true);
  auto node = make_node(entry, comparator);
  add_child(parent_node, node);
  map_.emplace(entry.get(), node);
  entry_added_.emit(entry);
}

void Branch::prune_children(Node& node) {
  if (node.children.empty()) return;
  for (const auto& child : node.children) prune_children(*child);
  // Detached before any is announced, so a handler that asks the branch sees it consistent.
  auto former = std::exchange(node.children, {});
  for (const auto& child : former) {
    child->parent = nullptr;
    map_.erase(child->entry.get());
    entry_removed_.emit(child->entry);
  }
}

void Branch::prune(const EntryPtr& entry) {
  if (!entry) {
    HLOG_CRITICAL("SIDEBAR_IS_ENTRY (entry)");
    return;
  }
  require(entry != root_->entry, "entry != root.entry");
  Node& node = node_of(entry, "map.has_key(entry)");
  auto keep = map_.at(entry.get());  // the node outlives its removal from the map
  prune_children(node);
  require(node.parent != nullptr, "entry_node.parent != null");
  remove_child(*node.parent, node);
  require(map_.erase(entry.get()) == 1, "removed");
  entry_removed_.emit(entry);
  if (has(Options::HIDE_IF_EMPTY) && root_->children.empty()) set_show_branch(false);
}

void Branch::reparent(const EntryPtr& new_parent, const EntryPtr& entry) {
  if (!new_parent || !entry) {
    HLOG_CRITICAL("SIDEBAR_IS_ENTRY (%s)", new_parent ? "entry" : "parent");
    return;
  }
  require(entry != root_->entry, "entry != root.entry");
  Node& node = node_of(entry, "map.has_key(entry)");
  Node& parent_node = node_of(new_parent, "map.has_key(parent)");
  require(node.parent != nullptr, "entry_node.parent != null");
  auto keep = map_.at(entry.get());
  auto old_parent = node.parent->entry;
  remove_child(*node.parent, node);
  add_child(parent_node, keep);
  entry_reparented_.emit(entry, old_parent);
}

void Branch::reorder(const EntryPtr& entry) {
  if (!entry) {
    HLOG_CRITICAL("SIDEBAR_IS_ENTRY (entry)");
    return;
  }
  require(entry != root_->entry, "entry != root.entry");
  Node& node = node_of(entry, "map.has_key(entry)");
  require(node.parent != nullptr, "entry_node.parent != null");
  Node& parent = *node.parent;
  require(!parent.children.empty(), "children != null");
  const int old_index = index_of(parent, node);
  require(old_index >= 0, "old_index >= 0");
  sort_children(parent);
  const int new_index = index_of(parent, node);
  require(new_index >= 0, "new_index >= 0");
  if (old_index != new_index) entry_moved_.emit(entry);
}

void Branch::reorder_children(Node& node, bool recursive) {
  if (node.children.empty()) return;
  sort_children(node);
  if (recursive)
    for (auto child : std::vector<NodePtr>(node.children)) reorder_children(*child, true);
  children_reordered_.emit(node.entry);
}

void Branch::reorder_all() { reorder_children(*root_, true); }

void Branch::reorder_children(const EntryPtr& entry, bool recursive) {
  if (!entry) {
    HLOG_CRITICAL("SIDEBAR_IS_ENTRY (entry)");
    return;
  }
  reorder_children(node_of(entry, "map.has_key(entry)"), recursive);
}

void Branch::change_comparator(Node& node, bool recursive, Comparator comparator) {
  node.comparator = comparator;
  if (node.children.empty()) return;
  sort_children(node);
  children_reordered_.emit(node.entry);
  if (recursive)
    for (auto child : std::vector<NodePtr>(node.children)) change_comparator(*child, true, comparator);
}

void Branch::change_all_comparators(Comparator comparator) { change_comparator(*root_, true, comparator); }

void Branch::change_comparator(const EntryPtr& entry, bool recursive, Comparator comparator) {
  if (!entry) {
    HLOG_CRITICAL("SIDEBAR_IS_ENTRY (entry)");
    return;
  }
  change_comparator(node_of(entry, "map.has_key(entry)"), recursive, comparator);
}

int Branch::get_child_count(const EntryPtr& parent) const {
  if (!parent) {
    HLOG_CRITICAL("SIDEBAR_IS_ENTRY (parent)");
    return 0;
  }
  return int(node_of(parent, "map.has_key(parent)").children.size());
}

std::optional<Branch::EntryList> Branch::get_children(const EntryPtr& parent) const {
  if (!parent) {
    HLOG_CRITICAL("SIDEBAR_IS_ENTRY (parent)");
    return std::nullopt;
  }
  const Node& node = node_of(parent, "map.has_key(parent)");
  if (node.children.empty()) return std::nullopt;
  EntryList entries;
  for (const auto& child : node.children) entries.push_back(child->entry);
  return entries;
}

Branch::EntryPtr Branch::find_first_child(const EntryPtr& parent,
                                          const std::function<bool(const Entry&)>& predicate) const {
  if (!parent) {
    HLOG_CRITICAL("SIDEBAR_IS_ENTRY (parent)");
    return nullptr;
  }
  for (const auto& child : node_of(parent, "map.has_key(parent)").children)
    if (predicate(*child->entry)) return child->entry;
  return nullptr;
}

Branch::EntryPtr Branch::get_parent(const EntryPtr& entry) const {
  if (!entry) {
    HLOG_CRITICAL("SIDEBAR_IS_ENTRY (entry)");
    return nullptr;
  }
  const Node& node = node_of(entry, "map.has_key(entry)");
  return node.parent ? node.parent->entry : nullptr;
}

Branch::EntryPtr Branch::sibling(const EntryPtr& entry, int offset) const {
  if (!entry) {
    HLOG_CRITICAL("SIDEBAR_IS_ENTRY (entry)");
    return nullptr;
  }
  const Node& node = node_of(entry, "map.has_key(entry)");
  if (!node.parent) return nullptr;
  const auto& siblings = node.parent->children;
  require(!siblings.empty(), "parent.children != null");
  const int index = index_of(*node.parent, node) + offset;
  return index >= 0 && size_t(index) < siblings.size() ? siblings[size_t(index)]->entry : nullptr;
}

Branch::EntryPtr Branch::get_previous_sibling(const EntryPtr& entry) const { return sibling(entry, -1); }

Branch::EntryPtr Branch::get_next_sibling(const EntryPtr& entry) const { return sibling(entry, 1); }

RootOnlyBranch::RootOnlyBranch(EntryPtr root)
    : Branch(std::move(root), Options::NONE, &RootOnlyBranch::null_comparator, &RootOnlyBranch::null_comparator) {}

int RootOnlyBranch::null_comparator(const Entry& a, const Entry& b) { return &a == &b ? 0 : -1; }

}  // namespace Sidebar
