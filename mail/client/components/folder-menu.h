#pragma once
// The pop-up menu of the current account's folders, sorted by path, that a copy or a move targets.
// Folders are named as the folder list names them: a special folder by its role ("Inbox", "Sent
// Mail"), any other by its name after those of the folders it sits in ("Inbox/Receipts").
#include <gtkmm/menu.h>

#include <memory>
#include <string>
#include <vector>

#include "common/connections.h"

namespace Mirel {
class Folder;
}

class FolderMenu : public Gtk::Menu {
 public:
  FolderMenu() = default;

  bool has_folder(const std::shared_ptr<Mirel::Folder>& folder) const;
  // Skips a listed folder and those that can never be opened, are local-only or virtual.
  void add_folder(const std::shared_ptr<Mirel::Folder>& folder);
  void enable_disable_folder(const std::shared_ptr<Mirel::Folder>& folder, bool sensitive);
  void remove_folder(const std::shared_ptr<Mirel::Folder>& folder);
  void clear();

  sigc::signal<void(const std::shared_ptr<Mirel::Folder>&)>& signal_folder_selected() { return folder_selected_; }

 private:
  int position_of(const std::shared_ptr<Mirel::Folder>& folder) const;
  std::string label_of(const Mirel::Folder& folder) const;
  // A folder named after another may change its name when that one changes its role.
  void relabel();
  std::vector<std::shared_ptr<Mirel::Folder>> folders_;
  std::vector<Halcyra::ScopedConnection> name_watches_;
  sigc::signal<void(const std::shared_ptr<Mirel::Folder>&)> folder_selected_;
};
