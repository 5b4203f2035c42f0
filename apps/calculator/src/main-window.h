/*
 * Keeps the widgets, the calculations and the cursor state of one calculator window together. The
 * window owns its keypad buttons through buttons_ and its history dialog through history_dialog_;
 * the other members are held by value or by reference-counted pointer. Click and key handlers work
 * on entry_, and position_ carries the cursor between a handler that stores it and a later
 * insertion.
 */
#pragma once
// The calculator window: the expression entry, the basic keypad, the extended keypad that slides out,
// the error bar, and the history of this window's calculations.
#include <giomm/settings.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/image.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <memory>
#include <vector>

#include "apps/calculator/src/button.h"
#include "apps/calculator/src/history.h"

namespace Halcyra::Calculator {

// Only declared here, so code that deletes the dialog, the destructor included, belongs in the
// source file.
class HistoryDialog;

class MainWindow : public Gtk::Window {
 public:
  MainWindow();
  ~MainWindow() override;

  // Oldest first, and only calculations that succeeded with a result different from the typed
  // text.
  const std::vector<History>& get_history() const { return history_; }

  // For the window's tests: the widgets a user acts on.
  Gtk::Entry& get_entry() { return entry_; }
  Gtk::InfoBar& get_error_bar() { return infobar_; }
  Gtk::Label& get_error_label() { return infobar_label_; }
  Gtk::Button& get_history_button() { return button_history_; }
  Gtk::ToggleButton& get_extended_toggle() { return button_extended_; }
  Gtk::Revealer& get_revealer() { return revealer_; }
  // Null until the history is first opened and again after a closed dialog is dropped; shortly
  // after closing it may still return the hidden dialog.
  HistoryDialog* get_history_dialog() { return history_dialog_.get(); }
  // The keypad button with this label, or none.
  Button* find_button(const Glib::ustring& label);

 private:
  void build_ui();
  Button& add_button(Gtk::Grid& grid, const Glib::ustring& label, const Glib::ustring& tooltip, int column,
                     int row);

  void button_clicked(Button& button);
  void function_button_clicked(Button& button);
  void button_calc_clicked();
  void button_del_clicked();
  void button_clr_clicked();
  void button_ans_clicked();
  void show_history();
  // Inserts at position_, which the caller must have set from the cursor.
  void history_added(const Glib::ustring& text);
  void drop_history_dialog();
  void action_toggle_extended();
  bool key_pressed(GdkEventKey* event);
  void insert_at_cursor(const Glib::ustring& text, int at);
  // A negative position puts the cursor at the end of the text.
  void focus_and_place(int position);

  Glib::RefPtr<Gio::Settings> settings_;
  Gtk::HeaderBar headerbar_;
  Gtk::Grid main_grid_;
  Gtk::Grid basic_grid_;
  Gtk::Grid extended_grid_;
  Gtk::Revealer revealer_;
  Gtk::Entry entry_;
  Gtk::Button button_history_;
  Gtk::ToggleButton button_extended_;
  Gtk::Image image_hide_;
  Gtk::Image image_show_;
  Gtk::Image image_history_;
  Gtk::InfoBar infobar_;
  Gtk::Label infobar_label_;
  Gtk::Grid v_grid_;
  std::vector<std::unique_ptr<Button>> buttons_;
  // These four point into buttons_, which owns the buttons, and are null until build_ui has run.
  Button* button_calc_ = nullptr;
  Button* button_ans_ = nullptr;
  Button* button_del_ = nullptr;
  Button* button_clr_ = nullptr;
  std::unique_ptr<HistoryDialog> history_dialog_;

  std::vector<History> history_;
  // Cursor position in characters, as last stored by a handler; it does not follow the cursor by
  // itself.
  int position_ = 0;
  // Passed to the evaluation as the number of places a result is rounded to.
  int decimal_places_ = 0;
};

}  // namespace Halcyra::Calculator
