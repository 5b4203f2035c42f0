#pragma once
// The top-level window base of the photo program: it hosts one current page at a time, owns the UI
// manager that the page and the window share for actions, menus and accelerators, and gives the page
// the first say over keys, focus and configure events. A focused text entry gets its keys before the
// page and before the window's accelerators. The busy cursor nests.
#include <gtkmm/uimanager.h>
#include <gtkmm/window.h>


class Page;

class PageWindow : public Gtk::Window {
 public:
  ~PageWindow() override;

  Glib::RefPtr<Gtk::UIManager> get_ui_manager() const { return ui_; }
  // The current page, or null.
  Page* get_current_page() const { return current_page_; }

  // The old page's container is cleared before the new page takes this window, then switched_pages.
  virtual void set_current_page(Page& page);
  virtual void clear_current_page();

  // Nested: only the first busy call shows the watch and only the matching last normal call restores
  // the pointer; both let pending events through so that the change shows before long work.
  void set_busy_cursor();
  void set_normal_cursor();
  int get_busy_count() const { return busy_count_; }

 protected:
  PageWindow();

  // After every change of the current page.
  virtual void switched_pages(Page* old_page, Page* new_page);

  bool on_key_press_event(GdkEventKey* event) override;
  bool on_key_release_event(GdkEventKey* event) override;
  bool on_configure_event(GdkEventConfigure* event) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;

  Glib::RefPtr<Gtk::UIManager> ui_;

 private:
  bool entry_takes_key(GdkEventKey* event, const char* signal);
  void set_cursor_type(Gdk::CursorType type);

  // A page destroyed while current clears itself from here (see Page).
  Page* current_page_ = nullptr;
  int busy_count_ = 0;
};
