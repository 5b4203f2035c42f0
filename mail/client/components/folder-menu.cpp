#include "mail/client/components/folder-menu.h"

#include <gtkmm/menuitem.h>

#include <algorithm>

#include "mail/engine/api/folder-path.h"
#include "mail/engine/api/folder-properties.h"
#include "mail/engine/api/folder.h"

int FolderMenu::position_of(const std::shared_ptr<Mirel::Folder>& folder) const {
  const auto it = std::find(folders_.begin(), folders_.end(), folder);
  return it == folders_.end() ? -1 : int(it - folders_.begin());
}

bool FolderMenu::has_folder(const std::shared_ptr<Mirel::Folder>& folder) const { return position_of(folder) >= 0; }

void FolderMenu::add_folder(const std::shared_ptr<Mirel::Folder>& folder) {
  if (!folder || has_folder(folder)) return;
  const auto properties = folder->get_properties();
  if (properties->get_is_openable() == Mirel::Trillian::FALSE_ || properties->get_is_local_only() ||
      properties->get_is_virtual())
    return;
  folders_.push_back(folder);
  std::stable_sort(folders_.begin(), folders_.end(),
                   [](const auto& a, const auto& b) { return a->get_path()->compare_to(*b->get_path()) < 0; });
  auto* item = Gtk::make_managed<Gtk::MenuItem>(folder->get_path()->to_string());
  std::weak_ptr<Mirel::Folder> weak = folder;
  item->signal_activate().connect([this, weak] {
    if (auto f = weak.lock()) folder_selected_.emit(f);
  });
  insert(*item, position_of(folder));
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
  folders_.erase(folders_.begin() + at);
  auto children = get_children();
  if (at < int(children.size())) {
    Gtk::Widget* child = children[size_t(at)];
    remove(*child);
    delete child;
  }
  show_all();
}

void FolderMenu::clear() {
  folders_.clear();
  for (Gtk::Widget* child : get_children()) {
    remove(*child);
    delete child;
  }
}
