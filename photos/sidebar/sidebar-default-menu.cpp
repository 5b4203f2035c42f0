/*
 * Builds the context menu for empty sidebar space from a UI resource and two actions, whose
 * handlers forward to callbacks that the owner sets.
 */
#include "photos/sidebar/sidebar-default-menu.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/actiongroup.h>
#include <gtkmm/menu.h>
#include <gtkmm/uimanager.h>

#include "common/printf.h"
#include "photos/pages/ui-resources.h"
#include "photos/windows/app-window.h"

extern "C" GResource* photos_sidebar_ui_get_resource(void);

struct SidebarDefaultMenu::Impl {
  Glib::RefPtr<Gtk::UIManager> ui = Gtk::UIManager::create();
  Glib::RefPtr<Gtk::ActionGroup> group = Gtk::ActionGroup::create("SidebarDefault");
};

SidebarDefaultMenu::SidebarDefaultMenu() : impl_(std::make_unique<Impl>()) {
  // The handler reads actions_ when the item is activated, so the owner may set or replace the
  // callback after construction.
  impl_->group->add(Gtk::Action::create("CommonNewSearch", _("New Smart Album…")), [this] {
    if (actions_.new_search) actions_.new_search();
  });
  impl_->group->add(Gtk::Action::create("CommonNewTag", _("New _Tag...")), [this] {
    if (actions_.new_tag) actions_.new_tag();
  });
  impl_->ui->insert_action_group(impl_->group, 0);
  (void)photos_sidebar_ui_get_resource();
  const std::string file = UiResources::get_ui("sidebar_default_context.ui");
  try {
    impl_->ui->add_ui_from_resource(file);
  } catch (const Glib::Error& error) {
    AppWindow::error_message(Halcyra::format(_("Error loading UI file %s: %s"), file.c_str(), error.what().c_str()));
    AppWindow::panic(error.what());
  }
  // The manager would otherwise build its widgets later, from an idle handler; this makes the menu
  // available to get_menu at once.
  impl_->ui->ensure_update();
}

SidebarDefaultMenu::~SidebarDefaultMenu() = default;

Gtk::Menu* SidebarDefaultMenu::get_menu() {
  return dynamic_cast<Gtk::Menu*>(impl_->ui->get_widget("/SidebarDefaultContextMenu"));
}
