#include "photos/direct/direct-window.h"

#include <glib/gi18n-lib.h>
#include <glibmm/convert.h>
#include <glibmm/miscutils.h>

#include "common/printf.h"
#include "photos/config/config-facade.h"
#include "photos/direct/direct-photo-page.h"
#include "photos/editing/editing-tool.h"
#include "photos/main/application.h"
#include "photos/photo/photo.h"
#include "photos/util/file-utilities.h"

DirectWindow::DirectWindow(const Glib::RefPtr<Gio::File>& file) : AppWindow(Mode::DIRECT) {
  construct_common();
  page_ = std::make_unique<DirectPhotoPage>(file);
  auto view = page_->get_view();
  connections_ += view->signal_items_altered().connect([this](const AlterationMap&) { on_photo_changed(); });
  connections_ += view->signal_items_state_changed().connect([this](const DataViewList&) { on_photo_changed(); });
  // A step to another photo changes the selection in two moves; the title follows the end of it.
  connections_ += view->signal_selection_group_altered().connect([this] { on_photo_changed(); });
  set_current_page(*page_);
  update_title(file, false);
  page_->switched_to();

  layout_.pack_start(*page_, true, true, 0);
  if (Gtk::Toolbar* toolbar = page_->get_toolbar()) layout_.pack_end(*toolbar, false, false, 0);
  add(layout_);

  get_header().pack_start(header_separator_);
  for (auto [name, item] : {std::pair{"Save", &save_item_}, std::pair{"SaveAs", &save_as_item_}}) {
    auto action = page_->get_action(name);
    if (!action) continue;
    item->reset(action->create_tool_item());
    (*item)->set_sensitive(true);
    get_header().pack_start(**item);
  }
}

DirectWindow::~DirectWindow() {
  connections_.clear();
  clear_current_page();
}

DirectWindow* DirectWindow::get_app() { return dynamic_cast<DirectWindow*>(AppWindow::get_instance()); }

void DirectWindow::update_title(const Glib::RefPtr<Gio::File>& file, bool modified) {
  auto folder = file->get_parent();
  // The name as shown: one that is not UTF-8 would reach the title as it is stored.
  set_title(Halcyra::format("%s%s (%s) - %s", modified ? "*" : "", Glib::filename_display_basename(file->get_path()).c_str(),
                            folder ? get_display_pathname(folder).c_str() : "", _("Photos")));
}

void DirectWindow::on_photo_changed() {
  if (auto photo = page_->get_photo()) update_title(photo->get_file(), photo->has_alterations());
}

void DirectWindow::on_fullscreen() {
  go_fullscreen(std::make_unique<DirectFullscreenPhotoPage>(page_->get_current_file()));
}

std::string DirectWindow::get_app_role() { return _("Photo Viewer"); }

void DirectWindow::on_quit() {
  if (!page_->check_quit([this] { on_quit(); })) return;
  ConfigFacade::get_instance()->set_direct_window_state(maximized_, dimensions_);
  AppWindow::on_quit();
}

bool DirectWindow::on_delete_event(GdkEventAny*) {
  // The window manager's close ends the program too, but keeps the stored size as it was.
  auto end = [] {
    if (Application::exists()) Application::get_instance()->exit();
  };
  if (page_->check_quit(end)) end();
  return true;
}

bool DirectWindow::on_key_press_event(GdkEventKey* event) {
  // Escape first closes an open tool, as a press in the tool's own window does; without one it
  // starts quitting, before the page sees the key.
  const char* name = gdk_keyval_name(event->keyval);
  if (name && std::string(name) == "Escape") {
    if (auto tool = page_->get_current_tool()) {
      if (!tool->on_keypress(event)) tool->notify_cancel();
      return true;
    }
    on_quit();
    return true;
  }
  return AppWindow::on_key_press_event(event);
}
