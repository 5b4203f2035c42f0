#pragma once
// The main window of library mode, as far as it stands: the application window with the page box
// (the current page above its toolbar) and the Library's photos page made current at start. The
// sidebar, the notebook of pages and the metadata pane join it as they are built.
#include <gtkmm/box.h>

#include <memory>

#include "photos/windows/app-window.h"

class LibraryPhotosPage;

class LibraryWindow : public AppWindow {
 public:
  LibraryWindow();
  ~LibraryWindow() override;

  void on_fullscreen() override;
  std::string get_app_role() override;
  // Keeps the window's size and maximized state for the next start, then ends the application.
  void on_quit() override;

  // Makes the page current: the old one is left, the new one shown with its header buttons and
  // toolbar, then told that it is ready.
  void switch_to_page(Page& page);

 private:
  Gtk::Box window_box_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box page_box_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<LibraryPhotosPage> photos_page_;
  Gtk::Widget* header_buttons_ = nullptr;
  Gtk::Widget* toolbar_ = nullptr;
};
