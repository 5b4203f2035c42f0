#include "mail/client/composer/composer-window.h"

#include <gdkmm/screen.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>

#include <algorithm>

#include "common/log.h"
#include "mail/client/composer/composer-headerbar.h"
#include "mail/client/composer/composer-widget.h"

namespace {

constexpr int kWidth = 680, kHeight = 600;

// The window the composer was asked from: the application's first shown window that is no composer.
Gtk::Window* parent_window() {
  auto app = Glib::RefPtr<Gtk::Application>::cast_dynamic(Gio::Application::get_default());
  if (!app) return nullptr;
  for (Gtk::Window* window : app->get_windows())
    if (!dynamic_cast<ComposerWindow*>(window) && window->get_visible()) return window;
  return nullptr;
}

}  // namespace

ComposerWindow* ComposerWindow::create(ComposerWidget& composer, Gtk::Window* parent) {
  auto* window = new ComposerWindow(composer);
  if (!parent) parent = parent_window();
  // Placed before it is shown, which is when a window manager looks; centred on the parent without
  // being tied to it, so the two still stack and minimise apart.
  if (parent && parent->get_realized()) {
    int x = 0, y = 0, width = 0, height = 0;
    parent->get_position(x, y);
    parent->get_size(width, height);
    const auto display = parent->get_screen();
    const Gdk::Rectangle screen = display->get_monitor_workarea(display->get_monitor_at_window(parent->get_window()));
    const int left = std::clamp(x + (width - kWidth) / 2, screen.get_x(),
                                std::max(screen.get_x(), screen.get_x() + screen.get_width() - kWidth));
    const int top = std::clamp(y + (height - kHeight) / 2, screen.get_y(),
                               std::max(screen.get_y(), screen.get_y() + screen.get_height() - kHeight));
    window->move(left, top);
  } else {
    window->set_position(Gtk::WIN_POS_CENTER);
  }
  window->show();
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
  set_default_size(kWidth, kHeight);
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
