/*
 * Keeps the page's widgets as members and remembers which parts have been added and which
 * permission applies. Members are destroyed in reverse order, so connections_, declared last, goes
 * before the widgets its slots touch.
 */
#pragma once
// The widgets of the power page, built once per loaded module.
#include <gtkmm/box.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/lockbutton.h>
#include <gtkmm/scale.h>
#include <gtkmm/separator.h>
#include <gtkmm/sizegroup.h>
#include <gtkmm/stack.h>
#include <gtkmm/stackswitcher.h>
#include <gtkmm/switch.h>

#include <memory>
#include <vector>

#include "common/connections.h"
#include "power-boxes.h"
#include "power-plug.h"

namespace Power {

// Trackable, because build hands request_permission a slot on this object, and that slot must not
// be called once the page is gone.
class Page : public sigc::trackable {
 public:
  explicit Page(std::shared_ptr<Plug> plug);
  Gtk::Grid& top() { return container_; }
  Gtk::Stack& stack() { return stack_; }

 private:
  // Complete only in power-page.cpp, so a Page can be destroyed only by code there: the unique_ptr
  // members need the full type.
  struct SourcePage;
  void build();
  void add_laptop_parts();
  std::unique_ptr<SourcePage> make_source_page(bool on_battery);
  void on_permission(const Glib::RefPtr<Gio::Permission>& permission);
  void on_scale_value_changed();
  void on_screen_properties_changed(const Gio::DBus::Proxy::MapChangedProperties& changed,
                                    const std::vector<Glib::ustring>& invalidated);
  Gtk::Label& row_label(const Glib::ustring& text);
  void update_switcher();

  std::shared_ptr<Plug> plug_;
  Glib::RefPtr<Gtk::SizeGroup> label_group_;
  Gtk::Grid container_;
  Gtk::Grid info_bars_;
  Gtk::InfoBar restart_bar_;
  Gtk::Label restart_label_;
  Gtk::InfoBar rights_bar_;
  Gtk::Label rights_label_;
  Gtk::LockButton lock_button_;
  Gtk::Grid main_grid_;
  Gtk::Image ac_lock_, battery_lock_;
  Gtk::Scale brightness_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Stack stack_;
  Gtk::StackSwitcher switcher_;
  Gtk::Grid switcher_grid_;
  Gtk::Separator separator1_, separator2_;
  // Widgets without a member of their own: the row labels and the ambient switch.
  std::vector<std::unique_ptr<Gtk::Widget>> owned_;
  std::unique_ptr<SourcePage> ac_page_, battery_page_;
  std::unique_ptr<TimeoutComboBox> standby_box_;
  std::unique_ptr<ActionComboBox> button_box_;
  Glib::RefPtr<Gio::Permission> permission_;
  bool laptop_parts_ = false;
  // Kept by name besides their entries in connections_, so that one direction of the brightness
  // can be muted while the other runs.
  sigc::connection scale_changed_, screen_changed_;
  Halcyra::Connections connections_;
};

}  // namespace Power
