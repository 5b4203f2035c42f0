/*
 * Fills a list from the window's history and passes one chosen text back by signal. The
 * constructor copies the entries into list_store_, so a calculation made while the dialog is open
 * does not appear in it. on_response emits added_ when Add is pressed with a row selected, and
 * then hides the dialog whichever button was used. The listening window does the insertion and
 * destroys the dialog.
 */
#include "apps/calculator/src/history-dialog.h"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/cellrenderertext.h>

namespace Halcyra::Calculator {

HistoryDialog::HistoryDialog(const std::vector<History>& history)
    : history_(history),
      list_store_(Gtk::ListStore::create(columns_)),
      value_label_(_("Value to add:")),
      expression_radio_(_("Expression")),
      result_radio_(_("Result")) {
  set_title(_("History"));
  set_size_request(450, -1);
  set_resizable(false);
  set_deletable(false);
  get_action_area()->property_margin() = 6;

  grid_.set_hexpand(true);
  grid_.set_vexpand(true);
  grid_.property_margin() = 12;
  grid_.set_margin_top(0);
  grid_.set_row_spacing(10);
  grid_.set_column_spacing(20);

  if (!history_.empty()) {
    for (const auto& entry : history_) {
      // The history runs oldest first, so prepending turns it round: 1+1 followed by 2+2 is listed
      // as 2+2, 1+1.
      auto row = *list_store_->prepend();
      row[columns_.expression] = entry.expression;
      row[columns_.result] = entry.result;
    }
    tree_view_.set_model(list_store_);
    tree_view_.set_headers_visible(false);
    tree_view_.set_hexpand(true);
    tree_view_.set_vexpand(true);
    tree_view_.get_style_context()->add_class("h3");
    // A renderer holds the text of the column that applied a row last, so each column has its own.
    auto add_column = [&](const Glib::ustring& title, const Gtk::TreeModelColumnBase& column, int min_width) {
      auto* cell = Gtk::make_managed<Gtk::CellRendererText>();
      int n = tree_view_.insert_column(title, *cell, -1);
      // insert_column returns the new number of columns, so the one just appended has index n - 1:
      // the first call returns 1 and sets up column 0.
      tree_view_.get_column(n - 1)->add_attribute(*cell, "text", column.index());
      tree_view_.get_column(n - 1)->set_min_width(min_width);
    };
    add_column(_("Result"), columns_.result, 75);
    add_column(_("Expression"), columns_.expression, 200);
    scrolled_.set_shadow_type(Gtk::SHADOW_IN);
    scrolled_.set_min_content_height(125);
    scrolled_.add(tree_view_);
    grid_.attach(scrolled_, 0, 0, 3, 1);
  }

  value_label_.set_halign(Gtk::ALIGN_END);
  expression_radio_.set_halign(Gtk::ALIGN_END);
  result_radio_.set_halign(Gtk::ALIGN_END);
  result_radio_.join_group(expression_radio_);
  // Once grouped, only one of the two can be active, and Add hands back the result unless the user
  // switches.
  result_radio_.set_active(true);
  grid_.attach(value_label_, 0, 1, 1, 1);
  grid_.attach(expression_radio_, 1, 1, 1, 1);
  grid_.attach(result_radio_, 2, 1, 1, 1);
  get_content_area()->add(grid_);

  add_button(_("Close"), Gtk::RESPONSE_CLOSE);
  auto* add = add_button(_("Add"), Gtk::RESPONSE_OK);
  add->get_style_context()->add_class("suggested-action");
  show_all();
}

void HistoryDialog::on_response(int response_id) {
  if (response_id == Gtk::RESPONSE_OK) {
    // With no row selected nothing is emitted and Add only closes the dialog.
    if (auto it = tree_view_.get_selection()->get_selected(); it) {
      Glib::ustring value = result_radio_.get_active() ? (*it)[columns_.result] : (*it)[columns_.expression];
      added_.emit(value);
    }
  }
  // The window that opened the dialog destroys it once it is hidden.
  hide();
}

}  // namespace Halcyra::Calculator
