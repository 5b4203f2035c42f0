/*
 * Keeps a menu of folders sorted by path and emits the chosen folder when an item is activated.
 * The folder list, the name watches and the menu's children run in parallel: index i means the
 * same folder in all three, so adding and removing must change them together. Labels depend on the
 * other listed folders, so a change to a special folder or to a display name rewrites them all.
 */
#include "mail/client/components/folder-menu.h"

#include <gtkmm/menuitem.h>

#include <algorithm>

#include "mail/engine/api/folder-path.h"
#include "mail/engine/api/folder-properties.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/special-folder-type.h"

// Compares pointers, not paths; -1 means not listed.
int FolderMenu::position_of(const std::shared_ptr<Mirel::Folder>& folder) const {
  const auto it = std::find(folders_.begin(), folders_.end(), folder);
  return it == folders_.end() ? -1 : int(it - folders_.begin());
}

// Walks up from the folder and stops at the nearest listed special one. Bills under Work under a
// special folder shown as Inbox collects Bills, Work, Inbox and gives "Inbox/Work/Bills". With no
// such ancestor the path runs to the root; a special folder is just its display name.
std::string FolderMenu::label_of(const Mirel::Folder& folder) const {
  std::vector<std::string> names = {folder.get_display_name()};
  if (folder.get_special_folder_type() == Mirel::SpecialFolderType::NONE) {
    for (auto parent = folder.get_path()->get_parent(); parent; parent = parent->get_parent()) {
      const auto listed = std::find_if(folders_.begin(), folders_.end(),
                                       [&](const auto& f) { return *f->get_path() == *parent; });
      if (listed != folders_.end() &&
          (*listed)->get_special_folder_type() != Mirel::SpecialFolderType::NONE) {
        names.push_back((*listed)->get_display_name());
        break;
      }
      // An account's unnamed root names nothing.
      if (!parent->get_basename().empty()) names.push_back(parent->get_basename());
    }
  }
  std::string label;
  for (auto name = names.rbegin(); name != names.rend(); ++name) label += (label.empty() ? "" : "/") + *name;
  return label;
}

void FolderMenu::relabel() {
  auto children = get_children();
  for (size_t i = 0; i < children.size() && i < folders_.size(); ++i)
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(children[i])) item->set_label(label_of(*folders_[i]));
}

bool FolderMenu::has_folder(const std::shared_ptr<Mirel::Folder>& folder) const { return position_of(folder) >= 0; }

void FolderMenu::add_folder(const std::shared_ptr<Mirel::Folder>& folder) {
  if (!folder || has_folder(folder)) return;
  const auto properties = folder->get_properties();
  // Only a definite FALSE_ keeps a folder out; one whose openness is not yet known is listed.
  if (properties->get_is_openable() == Mirel::Trillian::FALSE_ || properties->get_is_local_only() ||
      properties->get_is_virtual())
    return;
  folders_.push_back(folder);
  std::stable_sort(folders_.begin(), folders_.end(),
                   [](const auto& a, const auto& b) { return a->get_path()->compare_to(*b->get_path()) < 0; });
  auto* item = Gtk::make_managed<Gtk::MenuItem>(label_of(*folder));
  // The item does not keep its folder alive; once the folder is gone, a click emits nothing.
  std::weak_ptr<Mirel::Folder> weak = folder;
  item->signal_activate().connect([this, weak] {
    if (auto f = weak.lock()) folder_selected_.emit(f);
  });
  // The sort moved the new folder, so its place is looked up again. The others keep their order,
  // so one insert brings the children back in step.
  const int at = position_of(folder);
  insert(*item, at);
  sigc::connection watch =
      folder->signal_display_name_changed().connect(sigc::mem_fun(*this, &FolderMenu::relabel));
  name_watches_.insert(name_watches_.begin() + at, Halcyra::ScopedConnection(watch));
  // Folders below a special one are named after it.
  if (folder->get_special_folder_type() != Mirel::SpecialFolderType::NONE) relabel();
  show_all();
}

void FolderMenu::enable_disable_folder(const std::shared_ptr<Mirel::Folder>& folder, bool sensitive) {
  const int at = position_of(folder);
  if (at < 0) return;
  auto children = get_children();
  if (at < int(children.size())) children[size_t(at)]->set_sensitive(sensitive);
}

void FolderMenu::remove_folder(const std::shared_ptr<Mirel::Folder>& folder) {
  const int at = position_of(folder);
  if (at < 0) return;
  // Read before the erase, since the argument may refer to an element of folders_ itself.
  const bool special = folder->get_special_folder_type() != Mirel::SpecialFolderType::NONE;
  folders_.erase(folders_.begin() + at);
  name_watches_.erase(name_watches_.begin() + at);
  auto children = get_children();
  if (at < int(children.size())) {
    Gtk::Widget* child = children[size_t(at)];
    remove(*child);
    delete child;
  }
  // Folders below it lose their named ancestor and need labels built from the remaining path.
  if (special) relabel();
  show_all();
}

void FolderMenu::clear() {
  folders_.clear();
  name_watches_.clear();
  // get_children returns a separate vector, so removing items does not disturb the loop.
  for (Gtk::Widget* child : get_children()) {
    remove(*child);
    delete child;
  }
}
