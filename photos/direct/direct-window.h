#pragma once
// The window of direct-edit mode: the direct photo page with its toolbar, Save and Save As in the
// header bar, and the title "NAME (FOLDER) - Photos" with a leading "*" while the photo has unsaved
// edits. Escape closes an open editing tool; without one, Escape, the quit action and the window
// manager's close all ask the page first; only quitting through Escape or the quit action stores the
// window's size and maximized state.
#include <giomm/file.h>
#include <gtkmm/box.h>
#include <gtkmm/separator.h>
#include <gtkmm/toolitem.h>

#include <memory>
#include <string>

#include "common/connections.h"
#include "photos/windows/app-window.h"

class DirectPhotoPage;

class DirectWindow : public AppWindow {
 public:
  explicit DirectWindow(const Glib::RefPtr<Gio::File>& file);
  ~DirectWindow() override;

  // The process's window, or null.
  static DirectWindow* get_app();
  DirectPhotoPage& get_direct_page() { return *page_; }
  void update_title(const Glib::RefPtr<Gio::File>& file, bool modified);

  void on_fullscreen() override;
  std::string get_app_role() override;
  void on_quit() override;

 protected:
  bool on_delete_event(GdkEventAny* event) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void on_photo_changed();

  std::unique_ptr<DirectPhotoPage> page_;
  Gtk::Box layout_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Separator header_separator_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<Gtk::Widget> save_item_, save_as_item_;
  Halcyra::Connections connections_;
};
