#pragma once
// The modal dialog in which the user creates a saved search or edits one: a name, the operator that
// joins the conditions ("any", "all" or "none") and one or more condition rows. Each row chooses what
// it tests and offers the choices of that kind of test. The OK response is enabled only while the
// name is free and every row is complete. Saving an edited search replaces it in the table; neither
// is undoable.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/connections.h"
#include "photos/media/search-condition.h"

class SavedSearch;

class SavedSearchDialog {
 public:
  class SearchRowContainer;

  // One kind of condition: its widgets and choices.
  class SearchRow {
   public:
    virtual ~SearchRow() = default;
    Gtk::Box& get_widget() { return box_; }
    virtual SearchCondition::Ptr get_search_condition() = 0;
    // The condition is of the row's own kind.
    virtual void populate(const SearchCondition& condition) = 0;
    virtual bool is_complete() = 0;

   protected:
    explicit SearchRow(SearchRowContainer& parent) : parent_(parent) {}
    // A combo box of the texts, at its first entry; a change emits the container's "changed".
    Gtk::ComboBoxText& add_combo(Gtk::ComboBoxText& combo, const std::vector<const char*>& texts);

    SearchRowContainer& parent_;
    Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 8};
  };

  // One condition row: the type chooser, the row of the chosen kind and the remove button.
  class SearchRowContainer {
   public:
    SearchRowContainer();
    // A row built from an existing condition.
    explicit SearchRowContainer(const SearchCondition& condition);

    SearchConditionSearchType get_search_type() const;
    void set_type(SearchConditionSearchType type);
    // Activates the type's entry, which replaces the row.
    void set_type_combo_box(SearchConditionSearchType type);
    SearchCondition::Ptr get_search_condition() { return row_->get_search_condition(); }
    bool is_complete() { return row_->is_complete(); }
    void allow_removal(bool allowed) { remove_button_.set_sensitive(allowed); }
    Gtk::Box& get_widget() { return box_; }

    Gtk::ComboBoxText& get_type_combo() { return type_combo_; }
    Gtk::Button& get_remove_button() { return remove_button_; }
    SearchRow& get_row() { return *row_; }

    sigc::signal<void(SearchRowContainer&)>& signal_remove() { return remove_; }
    sigc::signal<void(SearchRowContainer&)>& signal_changed() { return changed_; }

   private:
    void setup_gui();
    void on_type_changed();

    Gtk::ComboBoxText type_combo_;
    std::vector<SearchConditionSearchType> search_types_;
    std::map<SearchConditionSearchType, int> search_types_index_;
    Gtk::Box align_{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::Box filler_{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::Button remove_button_;
    Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 8};
    std::unique_ptr<SearchRow> row_;
    sigc::signal<void(SearchRowContainer&)> remove_;
    sigc::signal<void(SearchRowContainer&)> changed_;
  };

  // For a new search.
  SavedSearchDialog();
  // For an existing one.
  explicit SavedSearchDialog(const std::shared_ptr<SavedSearch>& search);
  ~SavedSearchDialog();
  SavedSearchDialog(const SavedSearchDialog&) = delete;
  SavedSearchDialog& operator=(const SavedSearchDialog&) = delete;

  // Runs the dialog modally until it answers; the response does the work.
  void show();
  // Given each search the dialog stores; the library window shows the search's page. Unset, nothing.
  static std::function<void(const std::shared_ptr<SavedSearch>&)>& stored_hook();

  Gtk::Dialog& get_dialog() { return *dialog_; }
  Gtk::Entry& get_search_title() { return search_title_; }
  Gtk::ComboBoxText& get_operator_combo() { return operator_combo_; }
  Gtk::Button& get_add_criteria_button() { return add_criteria_button_; }
  const std::vector<std::unique_ptr<SearchRowContainer>>& get_rows() const { return row_list_; }
  bool is_valid() const { return valid_; }

 private:
  void setup_dialog();
  void add_text_search();
  void add_row(std::unique_ptr<SearchRowContainer> row);
  void on_remove_row(SearchRowContainer& row);
  bool is_title_valid();
  void set_valid(bool valid);
  void on_response(int response);

  std::unique_ptr<Gtk::Dialog> dialog_;
  Gtk::Button add_criteria_button_;
  Gtk::ComboBoxText operator_combo_;
  Gtk::Grid row_box_;
  Gtk::Entry search_title_;
  Gtk::Grid name_grid_, match_grid_, layout_;
  Gtk::Label name_label_, match_label_, following_label_;
  std::vector<std::unique_ptr<Gtk::Widget>> separators_;
  std::vector<std::unique_ptr<SearchRowContainer>> row_list_;
  std::map<SearchRowContainer*, Halcyra::Connections> row_connections_;
  bool edit_mode_ = false;
  std::shared_ptr<SavedSearch> previous_search_;
  bool valid_ = false;
  Halcyra::Connections pending_;
};
