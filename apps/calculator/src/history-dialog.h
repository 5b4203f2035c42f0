#pragma once
// Lists a window's past calculations, newest first, and hands the chosen row's result or
// expression back through "added".
#include <gtkmm/dialog.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include <vector>

#include "apps/calculator/src/history.h"

namespace Halcyra::Calculator {

class HistoryDialog : public Gtk::Dialog {
 public:
  // `history` belongs to the window and outlives the dialog.
  explicit HistoryDialog(const std::vector<History>& history);

  sigc::signal<void(const Glib::ustring&)>& signal_added() { return added_; }

  // For the window's tests.
  Gtk::TreeView& get_tree_view() { return tree_view_; }
  Gtk::RadioButton& get_result_radio() { return result_radio_; }
  Gtk::RadioButton& get_expression_radio() { return expression_radio_; }

 protected:
  void on_response(int response_id) override;

 private:
  struct Columns : Gtk::TreeModel::ColumnRecord {
    Columns() {
      add(expression);
      add(result);
    }
    Gtk::TreeModelColumn<Glib::ustring> expression;
    Gtk::TreeModelColumn<Glib::ustring> result;
  };

  const std::vector<History>& history_;
  Columns columns_;
  Glib::RefPtr<Gtk::ListStore> list_store_;
  Gtk::Grid grid_;
  Gtk::ScrolledWindow scrolled_;
  Gtk::TreeView tree_view_;
  Gtk::Label value_label_;
  Gtk::RadioButton expression_radio_;
  Gtk::RadioButton result_radio_;
  sigc::signal<void(const Glib::ustring&)> added_;
};

}  // namespace Halcyra::Calculator
