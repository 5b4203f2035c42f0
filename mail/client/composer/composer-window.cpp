#include "mail/client/composer/composer-window.h"

#include <glibmm/main.h>

#include "common/log.h"
#include "mail/client/composer/composer-headerbar.h"
#include "mail/client/composer/composer-widget.h"

ComposerWindow* ComposerWindow::create(ComposerWidget& composer) {
  auto* window = new ComposerWindow(composer);
  window->show();
  window->set_position(Gtk::WIN_POS_CENTER);
  return window;
}

ComposerWindow::ComposerWindow(ComposerWidget& composer) : Gtk::Window(Gtk::WINDOW_TOPLEVEL), composer_(composer) {
  add(composer);
  auto& header = composer.get_header();
  header.set_show_close_button(true);
  composer.free_header();
  set_titlebar(header);
  set_title(composer.get_window_title());
  header.set_title(composer.get_window_title());
  composer.signal_window_title_changed().connect([this] {
    set_title(composer_.get_window_title());
    composer_.get_header().set_title(composer_.get_window_title());
  });
  add_accel_group(Glib::wrap(gtk_ui_manager_get_accel_group(composer.get_ui_manager()), true));
}

void ComposerWindow::on_show() {
  set_default_size(680, 600);
  Gtk::Window::on_show();
}

bool ComposerWindow::on_delete_event(GdkEventAny*) {
  if (closing_) return false;
  if (composer_.should_close() == ComposerWidget::CloseStatus::DO_CLOSE) {
    close_container();
    return true;
  }
  return true;
}

void ComposerWindow::present() { Gtk::Window::present(); }

Gtk::Widget* ComposerWindow::get_focus() { return Gtk::Window::get_focus(); }

void ComposerWindow::vanish() { hide(); }

void ComposerWindow::close_container() {
  if (closing_) return;
  closing_ = true;
  hide();
  // The window owns itself; it goes, with its composer, once the handler that asked has returned.
  Glib::signal_idle().connect_once([this] { delete this; });
}

void ComposerWindow::remove_composer() { HLOG_WARNING("Detached composer received remove"); }
