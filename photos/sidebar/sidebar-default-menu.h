#pragma once
// The sidebar's menu over empty space, with its two actions: a new saved search and a new tag. The
// window that owns the tree says what they do; unset, an action does nothing.
#include <functional>
#include <memory>

namespace Gtk {
class Menu;
}

struct SidebarDefaultMenuActions {
  std::function<void()> new_search;
  std::function<void()> new_tag;
};

class SidebarDefaultMenu {
 public:
  // A UI file that cannot be read ends the program: the menu is part of every sidebar.
  SidebarDefaultMenu();
  ~SidebarDefaultMenu();

  Gtk::Menu* get_menu();
  SidebarDefaultMenuActions& actions() { return actions_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  SidebarDefaultMenuActions actions_;
};
