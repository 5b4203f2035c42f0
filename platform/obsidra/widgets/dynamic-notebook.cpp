/*
 * Keeps a list of tabs in step with the pages of an inner GTK notebook. The bookkeeping is done in
 * the page-added and page-removed handlers, which GTK runs inside the insert or remove call, so
 * tabs dragged in or out take the same path as insert_tab and remove_tab. A close runs through
 * request_close, which marks the tab in closing_ so that the removal handler keeps it for
 * restoring. Restoring and duplicating insert nothing themselves, they only emit signals. The list
 * is in order of arrival, while indices follow the pages on screen.
 */
#include "platform/obsidra/widgets/dynamic-notebook.h"

#include <glibmm/main.h>
#include <gtkmm/menuitem.h>

#include <algorithm>

namespace Obsidra::Widgets {

DynamicNotebook::DynamicNotebook() {
  notebook_.set_scrollable(true);
  notebook_.set_show_border(false);
  add_button_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_MENU);
  add_button_.set_relief(Gtk::RELIEF_NONE);
  add_button_.set_tooltip_text("New Tab");
  add_button_.signal_clicked().connect([this] { new_tab_requested_.emit(); });
  add_button_.show_all();
  notebook_.set_action_widget(&add_button_, Gtk::PACK_START);
  restore_button_.set_image_from_icon_name("document-open-recent-symbolic", Gtk::ICON_SIZE_MENU);
  restore_button_.set_relief(Gtk::RELIEF_NONE);
  restore_button_.set_tooltip_text("Closed Tabs");
  restore_button_.set_popup(restore_menu_);
  restore_button_.set_sensitive(false);
  notebook_.set_action_widget(&restore_button_, Gtk::PACK_END);
  // A show_all from outside passes the button by, so only set_allow_restoring makes it appear.
  restore_button_.set_no_show_all(true);

  notebook_connections_ +=
      notebook_.signal_page_added().connect(sigc::mem_fun(*this, &DynamicNotebook::on_page_added));
  notebook_connections_ +=
      notebook_.signal_page_removed().connect(sigc::mem_fun(*this, &DynamicNotebook::on_page_removed));
  // Connected to run after GTK's own handler, which does the switch, so get_current already gives
  // the new tab.
  notebook_connections_ +=
      notebook_.signal_switch_page().connect(sigc::mem_fun(*this, &DynamicNotebook::on_switch_page), true);
  notebook_connections_ +=
      notebook_.signal_page_reordered().connect(sigc::mem_fun(*this, &DynamicNotebook::on_page_reordered));
  g_signal_connect(
      notebook_.gobj(), "create-window",
      G_CALLBACK(+[](GtkNotebook*, GtkWidget* page, gint x, gint y, gpointer self) -> GtkNotebook* {
        auto* nb = static_cast<DynamicNotebook*>(self);
        nb->on_create_window(Glib::wrap(page), x, y);
        return nullptr;
      }),
      this);
  add(notebook_);
  notebook_.show();
  update_tab_bar();
}

DynamicNotebook::~DynamicNotebook() {
  // The idle callback uses this object, so it must not run once destruction has begun.
  leaving_idle_.disconnect();
  // The inner notebook outlives the members its handlers use: pages leaving with it are not removals.
  notebook_connections_.clear();
  // The create-window handler was connected through the C API and is not among the connections
  // cleared above.
  g_signal_handlers_disconnect_by_data(notebook_.gobj(), this);
  // Pages and their labels leave before the tabs that own the labels go.
  while (notebook_.get_n_pages() > 0) notebook_.remove_page(0);
  // With the handlers gone, the loop above left the list full. Tabs that others still hold must
  // forget this notebook, or their close() would call into a dead object.
  for (auto& t : tabs_) t->notebook_ = nullptr;
  for (auto& t : closed_tabs_) t->notebook_ = nullptr;
  clear_restore_menu();
}

void DynamicNotebook::set_allow_new_window(bool allow) {
  allow_new_window_ = allow;
  // Covers the tabs already here; on_page_added applies the setting to later ones.
  for (auto& t : tabs_) notebook_.set_tab_detachable(t->get_page(), allow);
}

void DynamicNotebook::set_allow_restoring(bool allow) {
  allow_restoring_ = allow;
  restore_button_.set_visible(allow);
  if (!allow) {
    while (!closed_tabs_.empty()) {
      // Taken off the list before drop(), whose callback may run code that looks at the list.
      auto t = closed_tabs_.back();
      closed_tabs_.pop_back();
      t->drop();
    }
  }
  update_restore_menu();
}

void DynamicNotebook::set_max_restorable_tabs(int max) {
  // A negative limit counts as 0, which empties the list of closed tabs.
  max_restorable_tabs_ = std::max(0, max);
  trim_closed();
  update_restore_menu();
}

void DynamicNotebook::set_tab_bar_behavior(TabBarBehavior behavior) {
  tab_bar_behavior_ = behavior;
  update_tab_bar();
}

void DynamicNotebook::update_tab_bar() {
  switch (tab_bar_behavior_) {
    case TabBarBehavior::ALWAYS:
      notebook_.set_show_tabs(true);
      break;
    case TabBarBehavior::SINGLE:
      // With one tab the bar is hidden; the second brings it back.
      notebook_.set_show_tabs(tabs_.size() > 1);
      break;
    case TabBarBehavior::NEVER:
      notebook_.set_show_tabs(false);
      break;
  }
}

std::shared_ptr<Tab> DynamicNotebook::tab_of(Gtk::Widget* page) const {
  for (auto& t : tabs_)
    if (&t->get_page() == page) return t;
  return nullptr;
}

std::shared_ptr<Tab> DynamicNotebook::get_tab_by_index(int index) const {
  // GTK takes a negative index as the last page; one past the end gives null.
  const Gtk::Widget* page = notebook_.get_nth_page(index);
  return page ? tab_of(const_cast<Gtk::Widget*>(page)) : nullptr;
}

std::shared_ptr<Tab> DynamicNotebook::get_current() const {
  const int n = notebook_.get_current_page();
  return n < 0 ? nullptr : get_tab_by_index(n);
}

void DynamicNotebook::set_current(const std::shared_ptr<Tab>& tab) {
  const int n = notebook_.page_num(tab->get_page());
  if (n >= 0) notebook_.set_current_page(n);
}

int DynamicNotebook::insert_tab(const std::shared_ptr<Tab>& tab, int index) {
  // Held by the list before GTK reports the page, which is when the tab counts as added.
  tab->get_page().show();
  // The tab_added_ handlers have already run when this returns.
  const int at = notebook_.insert_page(tab->get_page(), tab->get_label_widget(), index);
  return at;
}

void DynamicNotebook::remove_tab(const std::shared_ptr<Tab>& tab) {
  const int n = notebook_.page_num(tab->get_page());
  if (n >= 0) notebook_.remove_page(n);
}

void DynamicNotebook::next_page() {
  // With three pages, page 2 wraps to 0. With none, the current page is -1 and the call has no
  // effect.
  if (notebook_.get_current_page() + 1 >= notebook_.get_n_pages())
    notebook_.set_current_page(0);
  else
    notebook_.next_page();
}

void DynamicNotebook::previous_page() {
  if (notebook_.get_current_page() <= 0)
    notebook_.set_current_page(notebook_.get_n_pages() - 1);
  else
    notebook_.prev_page();
}

void DynamicNotebook::on_page_added(Gtk::Widget* page, guint) {
  // Pages that carry no tab are left out of the list.
  Tab* raw = Tab::from_page(*page);
  if (!raw) return;
  // Needs a living owner: for a tab dragged in from another DynamicNotebook, that is the leaving_
  // list there.
  auto tab = raw->shared_from_this();
  if (std::find(tabs_.begin(), tabs_.end(), tab) == tabs_.end()) tabs_.push_back(tab);
  tab->notebook_ = this;
  notebook_.set_tab_reorderable(*page, true);
  notebook_.set_tab_detachable(*page, allow_new_window_);
  auto& label = tab->get_label_widget();
  // The label belongs to the tab, so a strong pointer bound here would keep the tab alive for
  // good. The handler runs before the default one and can stop the press.
  label.signal_button_press_event().connect(
      sigc::bind(sigc::mem_fun(*this, &DynamicNotebook::on_tab_button_press), std::weak_ptr<Tab>(tab)),
      false);
  update_tab_bar();
  tab_added_.emit(tab);
}

void DynamicNotebook::on_page_removed(Gtk::Widget* page, guint) {
  auto it = std::find_if(tabs_.begin(), tabs_.end(), [&](auto& t) { return &t->get_page() == page; });
  if (it == tabs_.end()) return;
  auto tab = *it;
  tabs_.erase(it);
  tab->notebook_ = nullptr;
  // Compared by tab, so another one removed by a handler during a close does not count as closed.
  const bool closed = closing_ == tab.get();
  if (closed) keep_closed(tab);
  update_tab_bar();
  tab_removed_.emit(tab);
  // A tab dragged to another notebook arrives there only after it left here: kept alive until then, or
  // until this notebook goes (an idle left to hold it would hold it for good once the loop has ended).
  leaving_.push_back(tab);
  if (!leaving_idle_.connected())
    leaving_idle_ = Glib::signal_idle().connect([this] {
      // Tabs that leave before the loop is idle share this one callback; the next removal after it
      // starts a new one.
      leaving_.clear();
      return false;
    });
}

void DynamicNotebook::on_switch_page(Gtk::Widget* page, guint) {
  // Null for the first tab, or when the previous one has since been destroyed.
  auto old_tab = current_.lock();
  auto new_tab = tab_of(page);
  current_ = new_tab;
  if (new_tab != old_tab) tab_switched_.emit(old_tab, new_tab);
}

void DynamicNotebook::on_page_reordered(Gtk::Widget* page, guint index) {
  if (auto tab = tab_of(page)) tab_reordered_.emit(tab, static_cast<int>(index));
}

Gtk::Notebook* DynamicNotebook::on_create_window(Gtk::Widget* page, int x, int y) {
  // The owner moves the tab itself; the drag of the page is then refused.
  if (auto tab = tab_of(page); tab && allow_new_window_) tab_moved_.emit(tab, x, y);
  return nullptr;
}

void DynamicNotebook::request_close(const std::shared_ptr<Tab>& tab) {
  if (tab->notebook_ != this) return;
  if (!close_tab_requested_.emit(tab)) return;
  // A handler may have moved or removed the tab meanwhile.
  if (tab->notebook_ != this) return;
  // The page-removed handler runs inside remove_tab and reads this mark, so it must be set before
  // and cleared after.
  closing_ = tab.get();
  remove_tab(tab);
  closing_ = nullptr;
}

void DynamicNotebook::keep_closed(const std::shared_ptr<Tab>& tab) {
  // Without restore data there is nothing to bring the tab back from.
  if (tab->get_restore_data().empty()) return;
  if (!allow_restoring_ || max_restorable_tabs_ == 0) {
    tab->drop();
    return;
  }
  closed_tabs_.push_front(tab);
  trim_closed();
  update_restore_menu();
}

void DynamicNotebook::trim_closed() {
  // The newest are at the front: with a limit of 2, closing A, B and C leaves C, B and drops A.
  while (static_cast<int>(closed_tabs_.size()) > max_restorable_tabs_) {
    auto oldest = closed_tabs_.back();
    closed_tabs_.pop_back();
    oldest->drop();
  }
}

bool DynamicNotebook::restore_last_tab() {
  if (closed_tabs_.empty()) return false;
  // This copy keeps the tab alive through the emission, after it has left the list. Handlers get
  // its data, not the tab itself.
  auto tab = closed_tabs_.front();
  closed_tabs_.pop_front();
  update_restore_menu();
  tab_restored_.emit(tab->get_label(), tab->get_restore_data(), tab->get_icon());
  return true;
}

void DynamicNotebook::duplicate(const std::shared_ptr<Tab>& tab) {
  if (allow_duplication_) tab_duplicated_.emit(tab);
}

// The items are made with new, not managed: the menu does not delete them, with it or when removed.
void DynamicNotebook::clear_restore_menu() {
  for (auto* child : restore_menu_.get_children()) {
    restore_menu_.remove(*child);
    delete child;
  }
}

void DynamicNotebook::update_restore_menu() {
  clear_restore_menu();
  for (size_t i = 0; i < closed_tabs_.size(); ++i) {
    auto* item = new Gtk::MenuItem(closed_tabs_[i]->get_label());
    // Weak, so that a menu item does not keep a tab that the list has let go.
    std::weak_ptr<Tab> weak = closed_tabs_[i];
    item->signal_activate().connect([this, weak] {
      auto tab = weak.lock();
      if (!tab) return;
      // The tab may have left the list since the menu was built; then the item does nothing.
      auto it = std::find(closed_tabs_.begin(), closed_tabs_.end(), tab);
      if (it == closed_tabs_.end()) return;
      closed_tabs_.erase(it);
      // The menu is rebuilt after this emission is over.
      Glib::signal_idle().connect_once(sigc::mem_fun(*this, &DynamicNotebook::update_restore_menu));
      tab_restored_.emit(tab->get_label(), tab->get_restore_data(), tab->get_icon());
    });
    item->show();
    restore_menu_.append(*item);
  }
  restore_button_.set_sensitive(allow_restoring_ && !closed_tabs_.empty());
}

bool DynamicNotebook::on_tab_button_press(GdkEventButton* event, std::weak_ptr<Tab> weak) {
  auto tab = weak.lock();
  // A label keeps the handlers of notebooks it has left, so only the tab's present one answers.
  // The extra events of a double click are ignored.
  if (!tab || tab->notebook_ != this || event->type != GDK_BUTTON_PRESS) return false;
  if (event->button == 2) {
    tab->close();
    return true;
  }
  if (event->button != 3) return false;
  // Rebuilt at each right click, because the items act on the pressed tab and follow the current
  // duplication setting.
  for (auto* child : tab_menu_.get_children()) {
    tab_menu_.remove(*child);
    delete child;
  }
  auto add_item = [&](const char* label, std::function<void()> action, bool sensitive) {
    auto* item = new Gtk::MenuItem(label);
    item->signal_activate().connect(std::move(action));
    item->set_sensitive(sensitive);
    item->show();
    tab_menu_.append(*item);
  };
  add_item(
      "New Tab", [this] { new_tab_requested_.emit(); }, true);
  add_item(
      "Duplicate",
      [this, weak] {
        if (auto t = weak.lock()) duplicate(t);
      },
      allow_duplication_);
  add_item(
      "Close Tab",
      [weak] {
        if (auto t = weak.lock()) t->close();
      },
      true);
  tab_menu_.popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
  return true;
}

}  // namespace Obsidra::Widgets
