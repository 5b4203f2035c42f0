#include "mail/client/folder-list/folder-list-account-branch.h"

#include <algorithm>

#include "common/log.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/folder.h"

namespace FolderList {

using Mirel::SpecialFolderType;

namespace {
// "MIREL_SPECIAL_FOLDER_TYPE_ALL_MAIL", as the enumeration value is named.
std::string type_name(SpecialFolderType type) {
  std::string nick = Mirel::to_string(type);
  std::transform(nick.begin(), nick.end(), nick.begin(), [](char c) { return c == '-' ? '_' : char(toupper(c)); });
  return "MIREL_SPECIAL_FOLDER_TYPE_" + nick;
}

int by_path(const FolderEntry& a, const FolderEntry& b) {
  return a.get_folder()->get_path()->compare_to(*b.get_folder()->get_path());
}

const FolderEntry& folder_entry(const Sidebar::Entry& entry, const char* check) {
  auto* folder = dynamic_cast<const FolderEntry*>(&entry);
  if (!folder) HLOG_FATAL("%s", check);
  return *folder;
}
}  // namespace

AccountBranch::AccountBranch(std::shared_ptr<Mirel::Account> account)
    : Branch(std::make_shared<Sidebar::Header>(account_name(*account->get_information()), true), Options::NONE,
             &AccountBranch::normal_folder_comparator, &AccountBranch::special_folder_comparator),
      account_(std::move(account)),
      user_folder_group_(std::make_shared<SpecialGrouping>(2, "", "tag")) {
  connections_ += account_->get_information()->signal_notify().connect([this](const std::string& name) {
    if (name != "nickname") return;
    if (auto header = std::dynamic_pointer_cast<Sidebar::Header>(get_root()))
      header->rename(account_name(*account_->get_information()));
  });
  graft(get_root(), user_folder_group_);
  connections_ += signal_entry_removed().connect([this](const EntryPtr& entry) {
    auto folder = std::dynamic_pointer_cast<FolderEntry>(entry);
    if (!folder) return;
    auto found = folder_entries_.find(folder->get_folder()->get_path());
    if (found != folder_entries_.end() && found->second == folder) folder_entries_.erase(found);
  });
}

AccountBranch::~AccountBranch() { connections_.clear(); }

std::shared_ptr<FolderEntry> AccountBranch::get_entry_for_path(const std::shared_ptr<Mirel::FolderPath>& path) const {
  auto found = folder_entries_.find(path);
  return found == folder_entries_.end() ? nullptr : found->second;
}

int AccountBranch::special_folder_comparator(const Sidebar::Entry& a, const Sidebar::Entry& b) {
  if (dynamic_cast<const Sidebar::Grouping*>(&a) || dynamic_cast<const Sidebar::Grouping*>(&b)) {
    auto* ga = dynamic_cast<const SpecialGrouping*>(&a);
    auto* gb = dynamic_cast<const SpecialGrouping*>(&b);
    if (!ga && !gb) HLOG_FATAL("a is SpecialGrouping || b is SpecialGrouping");
    return (ga ? ga->get_position() : 0) - (gb ? gb->get_position() : 0);
  }
  const auto& fa = folder_entry(a, "a is FolderEntry");
  const auto& fb = folder_entry(b, "b is FolderEntry");
  const auto type_a = fa.get_folder()->get_special_folder_type(), type_b = fb.get_folder()->get_special_folder_type();
  if (type_a == SpecialFolderType::NONE) HLOG_FATAL("type_a != Mirel.SpecialFolderType.NONE");
  if (type_b == SpecialFolderType::NONE) HLOG_FATAL("type_b != Mirel.SpecialFolderType.NONE");
  // A server may give two folders one role: they keep a fixed order by path.
  const int by_type = int(type_a) - int(type_b);
  return by_type != 0 ? by_type : by_path(fa, fb);
}

int AccountBranch::normal_folder_comparator(const Sidebar::Entry& a, const Sidebar::Entry& b) {
  const int by_name = g_utf8_collate(a.get_sidebar_name().c_str(), b.get_sidebar_name().c_str());
  if (by_name != 0) return by_name;
  auto* fa = dynamic_cast<const FolderEntry*>(&a);
  auto* fb = dynamic_cast<const FolderEntry*>(&b);
  return fa && fb ? by_path(*fa, *fb) : 0;
}

void AccountBranch::add_folder(const std::shared_ptr<Mirel::Folder>& folder) {
  if (!place_folder(folder)) return;
  // Then whatever waited for it, and what waited for those.
  std::vector<std::shared_ptr<Mirel::Folder>> ready = {folder};
  while (!ready.empty()) {
    auto parent = ready.back();
    ready.pop_back();
    auto found = waiting_.find(parent->get_path());
    if (found == waiting_.end()) continue;
    auto children = std::move(found->second);
    waiting_.erase(found);
    for (const auto& child : children)
      if (place_folder(child)) ready.push_back(child);
  }
}

bool AccountBranch::place_folder(const std::shared_ptr<Mirel::Folder>& folder) {
  const auto type = folder->get_special_folder_type();
  if (type == SpecialFolderType::SEARCH) return false;
  auto entry = std::make_shared<FolderEntry>(folder);
  EntryPtr parent;
  if (type != SpecialFolderType::NONE) {
    parent = get_root();
  } else {
    auto parent_path = folder->get_path()->get_parent();
    // A top-level mailbox is a root of its own.
    if (!parent_path) {
      parent = user_folder_group_;
    } else if (auto found = folder_entries_.find(parent_path); found != folder_entries_.end()) {
      parent = found->second;
    } else {
      HLOG_DEBUG("Holding folder %s until its parent is shown", folder->to_string().c_str());
      waiting_[parent_path].push_back(folder);
      return false;
    }
  }
  const std::string name = entry->get_sidebar_name();
  if (find_first_child(parent, [&name](const Sidebar::Entry& child) { return child.get_sidebar_name() == name; })) {
    HLOG_DEBUG("Could not add folder %s of type %s to folder list", folder->to_string().c_str(),
               type_name(type).c_str());
    return false;
  }
  graft(parent, entry);
  folder_entries_[folder->get_path()] = entry;
  return true;
}

void AccountBranch::remove_folder(const std::shared_ptr<Mirel::Folder>& folder) {
  if (auto parent_path = folder->get_path()->get_parent()) {
    if (auto found = waiting_.find(parent_path); found != waiting_.end()) {
      auto& list = found->second;
      list.erase(std::remove(list.begin(), list.end(), folder), list.end());
      if (list.empty()) waiting_.erase(found);
    }
  }
  auto entry = get_entry_for_path(folder->get_path());
  if (!entry) {
    HLOG_DEBUG("Could not remove folder %s", folder->to_string().c_str());
    return;
  }
  prune(entry);
  folder_entries_.erase(folder->get_path());
}

}  // namespace FolderList
