#pragma once
// A top-level window holding one detached composer, whose header bar becomes the window's title bar.
// Detached is final: the window never gives its composer back.
#include <gtkmm/window.h>

#include "mail/client/composer/composer-container.h"

class ComposerWidget;

class ComposerWindow : public Gtk::Window, public ComposerContainer {
 public:
  // Creates, fills, shows and centres the window on `parent` (none: the application's main window, or
  // the screen); it is owned by the toolkit until it is destroyed.
  static ComposerWindow* create(ComposerWidget& composer, Gtk::Window* parent = nullptr);

  void present() override;
  Gtk::Widget* get_focus() override;
  void vanish() override;
  void close_container() override;
  void remove_composer() override;
  Gtk::Window* get_top_window() override { return this; }

  ComposerWidget& get_composer() { return composer_; }

 protected:
  explicit ComposerWindow(ComposerWidget& composer);
  void on_show() override;
  bool on_delete_event(GdkEventAny* event) override;

 private:
  ComposerWidget& composer_;
  bool closing_ = false;
};
