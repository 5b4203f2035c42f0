#include "photos/library/library-window.h"

#include <glib/gi18n-lib.h>

#include "photos/config/config-facade.h"
#include "photos/library/library-photos-page.h"

LibraryWindow::LibraryWindow() : AppWindow(Mode::LIBRARY) {
  construct_common();
  window_box_.pack_end(page_box_, true, true);
  add(window_box_);
  window_box_.show_all();
  photos_page_ = std::make_unique<LibraryPhotosPage>();
  switch_to_page(*photos_page_);
}

LibraryWindow::~LibraryWindow() {
  if (Page* page = get_current_page()) page->switching_from();
  clear_current_page();
}

void LibraryWindow::switch_to_page(Page& page) {
  if (Page* old_page = get_current_page()) {
    if (old_page == &page) return;
    old_page->switching_from();
    if (toolbar_) page_box_.remove(*toolbar_);
    page_box_.remove(*old_page);
    if (header_buttons_) get_header().remove(*header_buttons_);
  }
  toolbar_ = header_buttons_ = nullptr;
  page_box_.pack_start(page, true, true);
  page.show_all();
  set_current_page(page);
  if ((header_buttons_ = page.get_header_buttons())) {
    get_header().pack_start(*header_buttons_);
    header_buttons_->show_all();
  }
  page.switched_to();
  if ((toolbar_ = page.get_toolbar())) {
    page_box_.pack_end(*toolbar_, false, false);
    toolbar_->show_all();
  }
  page.ready();
}

void LibraryWindow::on_fullscreen() {
  // The fullscreen window is not built yet: the action has nothing to show.
}

std::string LibraryWindow::get_app_role() { return _("Photo Manager"); }

void LibraryWindow::on_quit() {
  ConfigFacade::get_instance()->set_library_window_state(maximized_, dimensions_);
  AppWindow::on_quit();
}
