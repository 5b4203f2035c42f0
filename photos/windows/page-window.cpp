/*
 * Routes window events to the current page and falls back to GTK's own handling when the page
 * declines them. Keys pass through entry_takes_key() first. The page pointer is not owned;
 * setting, clearing and destruction each tell the page that its container has gone, so it keeps no
 * link to a dead window.
 */
#include "photos/windows/page-window.h"

#include <gtk/gtk.h>
#include <gtkmm/entry.h>
#include <gtkmm/textview.h>

#include "photos/pages/page.h"

PageWindow::PageWindow() : ui_(Gtk::UIManager::create()) {
  add_events(Gdk::KEY_PRESS_MASK | Gdk::KEY_RELEASE_MASK | Gdk::STRUCTURE_MASK);
}

PageWindow::~PageWindow() {
  if (current_page_) current_page_->clear_container();
}

void PageWindow::set_current_page(Page& page) {
  Page* old_page = current_page_;
  if (old_page) old_page->clear_container();
  current_page_ = &page;
  page.set_container(*this);
  // Called last, when both pages already have their new state; the old page is null on the first
  // switch.
  switched_pages(old_page, &page);
}

void PageWindow::clear_current_page() {
  // Nulled before the page is told, so get_current_page() no longer returns it during
  // clear_container(). With no current page, switched_pages() still runs, with two nulls.
  Page* old_page = std::exchange(current_page_, nullptr);
  if (old_page) old_page->clear_container();
  switched_pages(old_page, nullptr);
}

void PageWindow::switched_pages(Page*, Page*) {}

bool PageWindow::entry_takes_key(GdkEventKey* event, const char* signal) {
  // Text being typed goes to its field before the page's shortcuts: in a multi-line view too.
  Gtk::Widget* focus = get_focus();
  auto* view = dynamic_cast<Gtk::TextView*>(focus);
  // A read-only text view does not count as typing, so the page's shortcuts still work while it
  // has the focus.
  if (!dynamic_cast<Gtk::Entry*>(focus) && !(view && view->get_editable())) return false;
  gboolean handled = FALSE;
  g_signal_emit_by_name(focus->gobj(), signal, event, &handled);
  return handled;
}

bool PageWindow::on_key_press_event(GdkEventKey* event) {
  if (entry_takes_key(event, "key-press-event")) return true;
  if (current_page_ && current_page_->notify_app_key_pressed(event)) return true;
  return Gtk::Window::on_key_press_event(event);
}

bool PageWindow::on_key_release_event(GdkEventKey* event) {
  if (entry_takes_key(event, "key-release-event")) return true;
  if (current_page_ && current_page_->notify_app_key_released(event)) return true;
  return Gtk::Window::on_key_release_event(event);
}

bool PageWindow::on_configure_event(GdkEventConfigure* event) {
  if (current_page_ && current_page_->notify_configure_event(event)) return true;
  return Gtk::Window::on_configure_event(event);
}

bool PageWindow::on_focus_in_event(GdkEventFocus* event) {
  if (current_page_ && current_page_->notify_app_focus_in(event)) return true;
  return Gtk::Window::on_focus_in_event(event);
}

bool PageWindow::on_focus_out_event(GdkEventFocus* event) {
  if (current_page_ && current_page_->notify_app_focus_out(event)) return true;
  return Gtk::Window::on_focus_out_event(event);
}

void PageWindow::set_cursor_type(Gdk::CursorType type) {
  // There is no GDK window until the widget is realized; the cursor change is then skipped.
  if (Glib::RefPtr<Gdk::Window> window = get_window())
    window->set_cursor(Gdk::Cursor::create(get_display(), type));
  // Flushed, not spun: dispatching pending events here ran a key's action (an undo, say) in the middle
  // of the command that set the busy cursor.
  get_display()->flush();
}

void PageWindow::set_busy_cursor() {
  if (busy_count_++ == 0) set_cursor_type(Gdk::WATCH);
}

void PageWindow::set_normal_cursor() {
  // A stray call leaves the count at 0; at -1, the next busy call would not show the watch.
  if (busy_count_ <= 0) {
    busy_count_ = 0;
    return;
  }
  if (--busy_count_ == 0) set_cursor_type(Gdk::LEFT_PTR);
}
