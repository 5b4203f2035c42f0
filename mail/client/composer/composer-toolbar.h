#pragma once
// The composer's formatting toolbar: text styles, quoting, link, clearing, and at its end the draft
// state (or hint) and the menu of further options. Its buttons stand for the composer's actions.
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>

#include <optional>
#include <string>

typedef struct _GtkActionGroup GtkActionGroup;

class ComposerToolbar : public Gtk::Box {
 public:
  ComposerToolbar(GtkActionGroup* actions, Gtk::Menu& menu);

  const std::optional<std::string>& get_label_text() const { return label_text_; }
  void set_label_text(std::optional<std::string> text);
  Gtk::Label& get_label() { return label_; }

 private:
  std::optional<std::string> label_text_;
  Gtk::Label label_;
  Gtk::MenuButton more_;
};
