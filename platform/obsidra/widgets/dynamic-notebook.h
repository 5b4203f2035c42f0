#pragma once
// A notebook whose tabs the user adds, closes, reorders, duplicates, drags to other notebooks of the
// same group or out of the window, and brings back after closing them.
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/notebook.h>

#include <deque>
#include <memory>
#include <vector>

#include "common/connections.h"
#include "platform/obsidra/widgets/tab.h"

namespace Obsidra::Widgets {

class DynamicNotebook : public Gtk::EventBox {
 public:
  enum class TabBarBehavior { ALWAYS = 0, SINGLE = 1, NEVER = 2 };

  DynamicNotebook();
  ~DynamicNotebook() override;

  bool get_allow_new_window() const { return allow_new_window_; }
  void set_allow_new_window(bool allow);
  bool get_allow_duplication() const { return allow_duplication_; }
  void set_allow_duplication(bool allow) { allow_duplication_ = allow; }
  bool get_allow_restoring() const { return allow_restoring_; }
  void set_allow_restoring(bool allow);
  int get_max_restorable_tabs() const { return max_restorable_tabs_; }
  void set_max_restorable_tabs(int max);
  Glib::ustring get_group_name() const { return notebook_.get_group_name(); }
  void set_group_name(const Glib::ustring& name) { notebook_.set_group_name(name); }
  TabBarBehavior get_tab_bar_behavior() const { return tab_bar_behavior_; }
  void set_tab_bar_behavior(TabBarBehavior behavior);

  int get_n_tabs() const { return static_cast<int>(tabs_.size()); }
  std::shared_ptr<Tab> get_tab_by_index(int index) const;
  std::shared_ptr<Tab> get_current() const;
  void set_current(const std::shared_ptr<Tab>& tab);
  const std::vector<std::shared_ptr<Tab>>& get_tabs() const { return tabs_; }
  // Inserts at `index` (-1 appends) and returns where the tab went; emits "tab-added".
  int insert_tab(const std::shared_ptr<Tab>& tab, int index);
  // Takes the tab out without closing it (it is not kept for restoring); emits "tab-removed".
  void remove_tab(const std::shared_ptr<Tab>& tab);
  void next_page();
  void previous_page();

  // Closed tabs that can still come back, the most recent first.
  const std::deque<std::shared_ptr<Tab>>& get_closed_tabs() const { return closed_tabs_; }
  // Emits "tab-restored" for the most recently closed tab; false when there is none.
  bool restore_last_tab();
  // Asks "close-tab-requested" and closes the tab when every handler agrees.
  void request_close(const std::shared_ptr<Tab>& tab);
  // Emits "tab-duplicated" when duplication is allowed.
  void duplicate(const std::shared_ptr<Tab>& tab);

  sigc::signal<void(std::shared_ptr<Tab>)>& signal_tab_added() { return tab_added_; }
  sigc::signal<void(std::shared_ptr<Tab>)>& signal_tab_removed() { return tab_removed_; }
  sigc::signal<void(std::shared_ptr<Tab>, std::shared_ptr<Tab>)>& signal_tab_switched() {
    return tab_switched_;
  }
  // A tab dropped outside every notebook of the group, at screen position (x, y).
  sigc::signal<void(std::shared_ptr<Tab>, int, int)>& signal_tab_moved() { return tab_moved_; }
  sigc::signal<void(std::shared_ptr<Tab>, int)>& signal_tab_reordered() { return tab_reordered_; }
  // Label, restore data and icon of the closed tab to bring back.
  sigc::signal<void(Glib::ustring, std::string, Glib::RefPtr<Gio::Icon>)>& signal_tab_restored() {
    return tab_restored_;
  }
  sigc::signal<void(std::shared_ptr<Tab>)>& signal_tab_duplicated() { return tab_duplicated_; }

  // Every handler must answer true for the tab to close; without handlers it closes.
  struct AllTrue {
    using result_type = bool;
    template <class I>
    bool operator()(I first, I last) const {
      for (; first != last; ++first)
        if (!*first) return false;
      return true;
    }
  };
  sigc::signal<bool(std::shared_ptr<Tab>)>::accumulated<AllTrue>& signal_close_tab_requested() {
    return close_tab_requested_;
  }
  sigc::signal<void()>& signal_new_tab_requested() { return new_tab_requested_; }

  // The notebook inside, for drags and for tests.
  Gtk::Notebook& get_notebook() { return notebook_; }
  Gtk::Button& get_add_button() { return add_button_; }
  Gtk::MenuButton& get_restore_button() { return restore_button_; }

 private:
  void on_page_added(Gtk::Widget* page, guint index);
  void on_page_removed(Gtk::Widget* page, guint index);
  void on_switch_page(Gtk::Widget* page, guint index);
  void on_page_reordered(Gtk::Widget* page, guint index);
  Gtk::Notebook* on_create_window(Gtk::Widget* page, int x, int y);
  bool on_tab_button_press(GdkEventButton* event, std::weak_ptr<Tab> tab);
  void keep_closed(const std::shared_ptr<Tab>& tab);
  void trim_closed();
  void update_tab_bar();
  void update_restore_menu();
  void clear_restore_menu();
  std::shared_ptr<Tab> tab_of(Gtk::Widget* page) const;

  // Declared first so it goes last, after every member its handlers use.
  Gtk::Notebook notebook_;
  Halcyra::Connections notebook_connections_;
  Gtk::Button add_button_;
  Gtk::MenuButton restore_button_;
  Gtk::Menu restore_menu_;
  Gtk::Menu tab_menu_;
  std::vector<std::shared_ptr<Tab>> tabs_;
  std::deque<std::shared_ptr<Tab>> closed_tabs_;
  // Tabs that just left, kept until the main loop has turned (see on_page_removed) or this goes.
  std::vector<std::shared_ptr<Tab>> leaving_;
  sigc::connection leaving_idle_;
  std::weak_ptr<Tab> current_;
  // Set while a tab leaves through a close, so it is kept for restoring.
  Tab* closing_ = nullptr;
  bool allow_new_window_ = false;
  bool allow_duplication_ = false;
  bool allow_restoring_ = false;
  int max_restorable_tabs_ = 10;
  TabBarBehavior tab_bar_behavior_ = TabBarBehavior::ALWAYS;

  sigc::signal<void(std::shared_ptr<Tab>)> tab_added_;
  sigc::signal<void(std::shared_ptr<Tab>)> tab_removed_;
  sigc::signal<void(std::shared_ptr<Tab>, std::shared_ptr<Tab>)> tab_switched_;
  sigc::signal<void(std::shared_ptr<Tab>, int, int)> tab_moved_;
  sigc::signal<void(std::shared_ptr<Tab>, int)> tab_reordered_;
  sigc::signal<void(Glib::ustring, std::string, Glib::RefPtr<Gio::Icon>)> tab_restored_;
  sigc::signal<void(std::shared_ptr<Tab>)> tab_duplicated_;
  sigc::signal<bool(std::shared_ptr<Tab>)>::accumulated<AllTrue> close_tab_requested_;
  sigc::signal<void()> new_tab_requested_;
};

}  // namespace Obsidra::Widgets
