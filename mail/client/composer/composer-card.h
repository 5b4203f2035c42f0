#pragma once
// A row of the conversation viewer's list holding one inline composer. The composer's keys work in
// the main window exactly while its editor has the focus.
#include <gtkmm/listboxrow.h>

#include "mail/client/composer/composer-container.h"

class ComposerWidget;

class ComposerCard : public Gtk::ListBoxRow, public ComposerContainer {
 public:
  // Managed: the list it is added to owns it.
  static ComposerCard* create(ComposerWidget& composer);
  ~ComposerCard() override;

  void present() override {}
  Gtk::Widget* get_focus() override;
  void vanish() override;
  void close_container() override;
  void remove_composer() override;
  Gtk::Window* get_top_window() override;

  ComposerWidget* get_composer() const { return composer_; }
  bool get_has_accel_group() const { return has_accel_group_; }

 protected:
  explicit ComposerCard(ComposerWidget& composer);

 private:
  void disconnect_focus();

  ComposerWidget* composer_;
  bool has_accel_group_ = false;
  bool closing_ = false;
  sigc::connection composer_gone_;
  gulong focus_in_ = 0, focus_out_ = 0;
};
