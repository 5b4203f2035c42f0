/*
 * Lets the user compose or edit a saved search: a name, a match operator and a list of condition
 * rows. A row container holds the type combo and a row widget fitting that type, which it replaces
 * when the type changes. Edits travel from the row through the container's "changed" to the
 * dialog, which decides whether OK can be pressed. On OK the dialog asks the rows for their
 * conditions and stores the search in the table, replacing the edited one if there is one. Combo
 * positions in the rows and in the operator combo are cast straight to enum values, so their texts
 * must keep the enum order.
 */
#include "photos/dialogs/saved-search-dialog.h"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/separator.h>

#include "common/log.h"
#include "photos/db/database-error.h"
#include "photos/main/app-window-seam.h"
#include "photos/media/saved-search-table.h"
#include "photos/media/saved-search.h"
#include "photos/util/resources.h"
#include "photos/windows/app-window.h"
#include "platform/obsidra/widgets/date-picker.h"

using Row = SavedSearchDialog::SearchRow;
using Container = SavedSearchDialog::SearchRowContainer;

// The container's "changed", for the rows below.
struct SearchRowAccess {
  static void changed(Container& container) { container.signal_changed().emit(container); }
};

Gtk::ComboBoxText& Row::add_combo(Gtk::ComboBoxText& combo, const std::vector<const char*>& texts) {
  for (const char* text : texts) combo.append(_(text));
  // Selected before the handler is connected: the row is still being built here, and the container
  // does not hold it yet, so a "changed" now would be answered from the container's previous
  // state.
  combo.set_active(0);
  combo.signal_changed().connect([this] { SearchRowAccess::changed(parent_); });
  box_.pack_start(combo, false, false);
  return combo;
}

namespace {

// Turns the selected position into the enum value of the same number, so the fourth text, at
// position 3, gives value 3. GTK reports -1 when nothing is selected, which is raised to 0, the
// first choice.
template <class E>
E active(const Gtk::ComboBoxText& combo) {
  return static_cast<E>(std::max(0, combo.get_active_row_number()));
}

// True for empty text as well, since the search then finds nothing either. Only the ASCII blanks
// listed count: a name made of a no-break space is not blank here.
bool blank(const Glib::ustring& text) { return text.find_first_not_of(" \t\n\r\f\v") == Glib::ustring::npos; }

// Serves every search type that make_row has no special row for. The row does not store which type
// it stands for; it asks the container when the condition is built.
class TextRow : public Row {
 public:
  explicit TextRow(Container& parent) : Row(parent) {
    add_combo(context_,
              {"contains", "is exactly", "starts with", "ends with", "does not contain", "is not set"});
    entry_.set_width_chars(25);
    // Enter in the entry presses the dialog's default button.
    entry_.set_activates_default(true);
    box_.pack_start(entry_, false, false);
    // The combo's own "changed" handler is the generic one; this one also hides the entry.
    context_.signal_changed().connect([this] { update_entry(); });
    entry_.signal_changed().connect([this] { SearchRowAccess::changed(parent_); });
    box_.show_all();
  }
  SearchCondition::Ptr get_search_condition() override {
    return SearchConditionText::create(parent_.get_search_type(), std::string(entry_.get_text()),
                                       active<SearchConditionTextContext>(context_));
  }
  void populate(const SearchCondition& condition) override {
    // The cast to a reference throws std::bad_cast when the condition is of another kind, so the
    // row must have been made for the condition's own search type.
    const auto& text = dynamic_cast<const SearchConditionText&>(condition);
    context_.set_active(static_cast<int>(text.get_context()));
    entry_.set_text(text.get_text());
    update_entry();
  }
  bool is_complete() override {
    // "is not set" needs no text, so it is complete with an empty entry, while "contains" with
    // nothing but spaces is not.
    return !blank(entry_.get_text()) ||
           active<SearchConditionTextContext>(context_) == SearchConditionTextContext::IS_NOT_SET;
  }

 private:
  void update_entry() {
    // Hiding leaves the text in the entry, so it is back when another context is chosen.
    entry_.set_visible(active<SearchConditionTextContext>(context_) !=
                       SearchConditionTextContext::IS_NOT_SET);
  }

  Gtk::ComboBoxText context_;
  Gtk::Entry entry_;
};

// A context and a value, each a combo box: the media type and the modification rows.
template <class C, class Context, class Value>
class TwoChoiceRow : public Row {
 public:
  using Make = SearchCondition::Ptr (*)(SearchConditionSearchType, Context, Value);
  // The condition class is reached through pointers: make builds a condition from the two choices,
  // and the two getters read them back in populate. Both text lists must follow the order of their
  // enums.
  TwoChoiceRow(Container& parent, const std::vector<const char*>& contexts,
               const std::vector<const char*>& values, Make make, Context (C::*context_of)() const,
               Value (C::*value_of)() const)
      : Row(parent), make_(make), context_of_(context_of), value_of_(value_of) {
    add_combo(context_, contexts);
    add_combo(value_, values);
    box_.show_all();
  }
  SearchCondition::Ptr get_search_condition() override {
    return make_(parent_.get_search_type(), active<Context>(context_), active<Value>(value_));
  }
  void populate(const SearchCondition& condition) override {
    const auto& own = dynamic_cast<const C&>(condition);
    context_.set_active(static_cast<int>((own.*context_of_)()));
    value_.set_active(static_cast<int>((own.*value_of_)()));
  }
  bool is_complete() override { return true; }

 private:
  Make make_;
  Context (C::*context_of_)() const;
  Value (C::*value_of_)() const;
  Gtk::ComboBoxText context_, value_;
};

// Choosing "is not" and "a video" yields positions 1 and 2, which become the context and media
// type values handed to create.
std::unique_ptr<Row> media_type_row(Container& parent) {
  return std::make_unique<TwoChoiceRow<SearchConditionMediaType, SearchConditionMediaTypeContext,
                                       SearchConditionMediaTypeMediaType>>(
      parent, std::vector<const char*>{"is", "is not"},
      std::vector<const char*>{"any photo", "a raw photo", "a video"}, &SearchConditionMediaType::create,
      &SearchConditionMediaType::get_context, &SearchConditionMediaType::get_media_type);
}

std::unique_ptr<Row> modified_row(Container& parent) {
  return std::make_unique<
      TwoChoiceRow<SearchConditionModified, SearchConditionModifiedContext, SearchConditionModifiedState>>(
      parent, std::vector<const char*>{"has", "has no"},
      std::vector<const char*>{"modifications", "internal modifications", "external modifications"},
      &SearchConditionModified::create, &SearchConditionModified::get_context,
      &SearchConditionModified::get_state);
}

class FlaggedRow : public Row {
 public:
  explicit FlaggedRow(Container& parent) : Row(parent) {
    box_.pack_start(label_, false, false);
    add_combo(state_, {"flagged", "not flagged"});
    box_.show_all();
  }
  SearchCondition::Ptr get_search_condition() override {
    return SearchConditionFlagged::create(parent_.get_search_type(),
                                          active<SearchConditionFlaggedState>(state_));
  }
  void populate(const SearchCondition& condition) override {
    state_.set_active(static_cast<int>(dynamic_cast<const SearchConditionFlagged&>(condition).get_state()));
  }
  bool is_complete() override { return true; }

 private:
  Gtk::Label label_{_("is")};
  Gtk::ComboBoxText state_;
};

class RatingRow : public Row {
 public:
  explicit RatingRow(Container& parent) : Row(parent) {
    box_.pack_start(label_, false, false);
    // The ratings start at -1 but combo positions at 0, so a position is the rating plus one:
    // rating 3 sits at position 4, and the seven entries fill positions 0 to 6. The texts come
    // from Resources, not from literals to translate, so add_combo is not used.
    for (int rating = -1; rating <= 5; ++rating)
      rating_.append(Resources::rating_combo_box(static_cast<Rating>(rating)));
    rating_.set_active(0);
    rating_.signal_changed().connect([this] { SearchRowAccess::changed(parent_); });
    box_.pack_start(rating_, false, false);
    add_combo(context_, {"and higher", "only", "and lower"});
    box_.show_all();
  }
  SearchCondition::Ptr get_search_condition() override {
    // Undoes the shift: position 4 gives rating 3. With no selection the position is raised to 0
    // first, giving -1, the first entry.
    return SearchConditionRating::create(
        parent_.get_search_type(), static_cast<Rating>(std::max(0, rating_.get_active_row_number()) - 1),
        active<SearchConditionRatingContext>(context_));
  }
  void populate(const SearchCondition& condition) override {
    const auto& rating = dynamic_cast<const SearchConditionRating&>(condition);
    context_.set_active(static_cast<int>(rating.get_context()));
    rating_.set_active(static_cast<int>(rating.get_rating()) + 1);
  }
  bool is_complete() override { return true; }

 private:
  Gtk::Label label_{_("is")};
  Gtk::ComboBoxText rating_, context_;
};

class DateRow : public Row {
 public:
  explicit DateRow(Container& parent) : Row(parent) {
    add_combo(context_, {"is exactly", "is after", "is before", "is between", "is not set"});
    // Runs besides the generic handler from add_combo. The date pickers themselves report nothing
    // to the container: the row counts as complete whatever the dates are.
    context_.signal_changed().connect([this] { update_datepickers(); });
    box_.pack_start(first_, false, false);
    box_.pack_start(and_, false, false);
    box_.pack_start(second_, false, false);
    box_.show_all();
    // Must follow show_all, which would otherwise leave the "and" label and the second picker
    // visible for "is exactly".
    update_datepickers();
  }
  SearchCondition::Ptr get_search_condition() override {
    // Both dates are passed whatever the context, including those of hidden pickers.
    return SearchConditionDate::create(parent_.get_search_type(),
                                       active<SearchConditionDateContext>(context_), first_.get_date(),
                                       second_.get_date());
  }
  void populate(const SearchCondition& condition) override {
    const auto& date = dynamic_cast<const SearchConditionDate&>(condition);
    context_.set_active(static_cast<int>(date.get_context()));
    first_.set_date(date.get_date_one());
    second_.set_date(date.get_date_two());
    update_datepickers();
  }
  bool is_complete() override { return true; }

 private:
  void update_datepickers() {
    // "is between" shows both pickers and the "and", "is not set" shows none of them, and the
    // other contexts show the first picker alone.
    const auto context = active<SearchConditionDateContext>(context_);
    first_.set_visible(context != SearchConditionDateContext::IS_NOT_SET);
    and_.set_visible(context == SearchConditionDateContext::BETWEEN);
    second_.set_visible(context == SearchConditionDateContext::BETWEEN);
  }

  Gtk::ComboBoxText context_;
  Obsidra::Widgets::DatePicker first_, second_;
  Gtk::Label and_{_("and")};
};

std::unique_ptr<Row> make_row(SearchConditionSearchType type, Container& parent) {
  switch (type) {
    case SearchConditionSearchType::MEDIA_TYPE:
      return media_type_row(parent);
    case SearchConditionSearchType::FLAG_STATE:
      return std::make_unique<FlaggedRow>(parent);
    case SearchConditionSearchType::MODIFIED_STATE:
      return modified_row(parent);
    case SearchConditionSearchType::RATING:
      return std::make_unique<RatingRow>(parent);
    case SearchConditionSearchType::DATE:
      return std::make_unique<DateRow>(parent);
    default:
      return std::make_unique<TextRow>(parent);
  }
}

}  // namespace

// ---- One condition row ----

Container::SearchRowContainer() {
  setup_gui();
  // Needed although setup_gui has already selected this type: it does so before the handler is
  // connected, so no row has been made yet.
  set_type(SearchConditionSearchType::ANY_TEXT);
}

Container::SearchRowContainer(const SearchCondition& condition) {
  setup_gui();
  // The order matters. Selecting a type other than the initial one fires on_type_changed, which
  // builds a fresh row, so populate has to come last or its values would be lost. For ANY_TEXT the
  // selection does not change and no signal comes, so the row made by this direct call is the one
  // filled.
  set_type(condition.get_search_type());
  set_type_combo_box(condition.get_search_type());
  row_->populate(condition);
}

void Container::setup_gui() {
  search_types_ = search_condition_search_type_as_array();
  // After sorting, the position in the combo no longer needs to match the enum value. The array
  // therefore maps position to type and the index maps type to position; both must be filled from
  // the same sorted order.
  search_condition_search_type_sort_array(search_types_);
  for (size_t i = 0; i < search_types_.size(); ++i) {
    search_types_index_[search_types_[i]] = static_cast<int>(i);
    type_combo_.append(search_condition_search_type_display_text(search_types_[i]));
  }
  type_combo_.set_active(search_types_index_[SearchConditionSearchType::ANY_TEXT]);
  type_combo_.signal_changed().connect([this] { on_type_changed(); });
  remove_button_.set_image_from_icon_name("list-remove-symbolic", Gtk::ICON_SIZE_BUTTON);
  remove_button_.get_accessible()->set_name(_("Remove"));
  // "clicked" rather than a button press, so that the keyboard reaches it too.
  remove_button_.signal_clicked().connect([this] { remove_.emit(*this); });
  // Takes up the spare width, which pushes the remove button to the far end.
  filler_.set_hexpand(true);
  box_.pack_start(type_combo_, false, false);
  box_.pack_start(align_, false, false);
  box_.pack_start(filler_, true, true);
  box_.pack_start(remove_button_, false, false);
  box_.show_all();
}

SearchConditionSearchType Container::get_search_type() const {
  // Position -1, for no selection, falls outside the array and yields ANY_TEXT.
  const int index = type_combo_.get_active_row_number();
  return index >= 0 && index < static_cast<int>(search_types_.size()) ? search_types_[index]
                                                                      : SearchConditionSearchType::ANY_TEXT;
}

void Container::set_type(SearchConditionSearchType type) {
  // The old widget leaves the box while its row still exists; the assignment below then destroys
  // that row. There is no old row on the first call.
  if (row_) align_.remove(row_->get_widget());
  row_ = make_row(type, *this);
  row_->get_widget().show();
  align_.pack_start(row_->get_widget(), false, false);
}

void Container::set_type_combo_box(SearchConditionSearchType type) {
  type_combo_.set_active(search_types_index_[type]);
}

void Container::on_type_changed() {
  // The new row starts with its defaults, so what was entered for the former type is gone. The
  // dialog has to hear of it: going from a rating to an empty text row makes the search
  // incomplete.
  set_type(get_search_type());
  changed_.emit(*this);
}

// ---- The dialog ----

SavedSearchDialog::SavedSearchDialog() {
  setup_dialog();
  search_title_.set_text(SavedSearchTable::get_instance()->generate_unique_name());
  // Selects the proposed name, so that typing replaces it.
  search_title_.select_region(0, -1);
  add_text_search();
  // A lone row cannot be removed; add_row lifts this when a second one arrives.
  row_list_.front()->allow_removal(false);
  dialog_->add_button(_("Cancel"), Gtk::RESPONSE_CANCEL);
  dialog_->add_button(_("Add"), Gtk::RESPONSE_OK)->set_can_default(true);
  dialog_->set_default_response(Gtk::RESPONSE_OK);
  dialog_->show_all();
  // Response sensitivity applies to buttons that already exist. The earlier calls made through
  // add_row came before "Add" was there, so the state is applied again now; the one text row is
  // still empty.
  set_valid(false);
}

SavedSearchDialog::SavedSearchDialog(const std::shared_ptr<SavedSearch>& search)
    : edit_mode_(true), previous_search_(search) {
  setup_dialog();
  dialog_->add_button(_("Save"), Gtk::RESPONSE_OK)->set_can_default(true);
  dialog_->set_default_response(Gtk::RESPONSE_OK);
  dialog_->show_all();
  operator_combo_.set_active(static_cast<int>(search->get_operator()));
  search_title_.set_text(search->get_name());
  for (const auto& condition : search->get_conditions())
    add_row(std::make_unique<SearchRowContainer>(*condition));
  // A search stored without conditions still gets one row to edit.
  if (row_list_.empty()) add_text_search();
  // add_row lifts the lock but does not set it, so a single stored condition is locked here.
  if (row_list_.size() == 1) row_list_.front()->allow_removal(false);
  // Asks for a full check rather than forcing the state: with the blank row added above, "Save"
  // stays off.
  set_valid(true);
}

SavedSearchDialog::~SavedSearchDialog() = default;

void SavedSearchDialog::setup_dialog() {
  dialog_ = std::make_unique<Gtk::Dialog>();
  dialog_->set_title(_("Smart Album"));
  dialog_->set_modal(true);
  // Without a main window the dialog simply has no parent.
  if (auto* parent = AppWindowSeam::get_instance()) dialog_->set_transient_for(*parent);
  dialog_->set_deletable(false);
  dialog_->signal_response().connect([this](int response) { on_response(response); });

  add_criteria_button_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  add_criteria_button_.get_accessible()->set_name(_("Add"));
  add_criteria_button_.signal_clicked().connect([this] { add_text_search(); });

  name_label_.set_text("Name:");
  search_title_.set_activates_default(true);
  search_title_.set_hexpand(true);
  // Typing a name can both withdraw and restore the OK button.
  search_title_.signal_changed().connect([this] { set_valid(is_title_valid()); });
  name_grid_.set_column_spacing(6);
  name_grid_.attach(name_label_, 0, 0);
  name_grid_.attach(search_title_, 1, 0);

  match_label_.set_text_with_mnemonic(_("_Match"));
  match_label_.set_mnemonic_widget(operator_combo_);
  // Must follow the order of SearchOperator: on_response casts the position, and the edit
  // constructor selects by the value.
  for (const char* text : {"any", "all", "none"}) operator_combo_.append(_(text));
  operator_combo_.set_active(0);
  following_label_.set_text_with_mnemonic(_("of the following:"));
  following_label_.set_hexpand(true);
  following_label_.set_halign(Gtk::ALIGN_START);
  match_grid_.set_column_spacing(6);
  match_grid_.attach(match_label_, 0, 0);
  match_grid_.attach(operator_combo_, 1, 0);
  match_grid_.attach(following_label_, 2, 0);
  match_grid_.attach(add_criteria_button_, 3, 0);

  row_box_.set_orientation(Gtk::ORIENTATION_VERTICAL);
  row_box_.set_row_spacing(12);

  layout_.set_orientation(Gtk::ORIENTATION_VERTICAL);
  layout_.set_margin_start(12);
  layout_.set_margin_end(12);
  layout_.set_margin_top(12);
  layout_.set_margin_bottom(12);
  layout_.set_row_spacing(12);
  // The layout does not own what is added by reference, so the separators are kept in a member to
  // live as long as the dialog needs them.
  auto separator = [this] {
    separators_.push_back(std::make_unique<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL));
    return separators_.back().get();
  };
  layout_.add(name_grid_);
  layout_.add(*separator());
  layout_.add(match_grid_);
  layout_.add(*separator());
  layout_.add(row_box_);
  dialog_->get_content_area()->pack_start(layout_, true, true);
}

void SavedSearchDialog::add_text_search() { add_row(std::make_unique<SearchRowContainer>()); }

void SavedSearchDialog::add_row(std::unique_ptr<SearchRowContainer> row) {
  // With one row present, the one being added makes it two, so the first may now be removed. With
  // none or several there is nothing to lift.
  if (row_list_.size() == 1) row_list_.front()->allow_removal(true);
  // Taken before the pointer is moved into the list. The row itself stays at the same address,
  // which the connection map uses as its key and on_remove_row uses to find it.
  SearchRowContainer& added = *row;
  row_box_.add(added.get_widget());
  row_list_.push_back(std::move(row));
  auto& connections = row_connections_[&added];
  connections += added.signal_remove().connect([this](SearchRowContainer& r) {
    // Not while GTK is still delivering the press to the button.
    pending_ += Glib::signal_idle().connect([this, &r] {
      on_remove_row(r);
      return false;
    });
  });
  connections +=
      added.signal_changed().connect([this](SearchRowContainer& r) { set_valid(r.is_complete()); });
  // A fresh text row is empty and switches OK off until it is filled; a row filled from a stored
  // condition can leave it on.
  set_valid(added.is_complete());
}

void SavedSearchDialog::on_remove_row(SearchRowContainer& row) {
  auto found =
      std::find_if(row_list_.begin(), row_list_.end(), [&](const auto& r) { return r.get() == &row; });
  // A second press before the first was handled, or a row of the last one: the dialog keeps one row.
  if (found == row_list_.end() || row_list_.size() == 1) return;
  // Everything that needs the row comes before the erase from the list, which destroys it and
  // leaves the reference dangling.
  row_connections_.erase(&row);
  row_box_.remove(row.get_widget());
  row_list_.erase(found);
  if (row_list_.size() == 1) row_list_.front()->allow_removal(false);
  // The removed row may have been the incomplete one, so the rest is checked anew.
  set_valid(true);
}

bool SavedSearchDialog::is_title_valid() {
  const std::string name = search_title_.get_text();
  // An edited search may keep its own name, though the table already has it. Editing "Trips", the
  // name "Trips" passes, while a blank name or that of another search does not.
  if (edit_mode_ && previous_search_ && name == previous_search_->get_name()) return true;
  if (blank(name)) return false;
  return !SavedSearchTable::get_instance()->exists(name);
}

// False takes effect at once, but true is a request to check. A complete row says nothing about
// the others: if the first row is blank and the second has just been filled, the call with true
// finds the first one incomplete and OK stays off. When the state is already valid, a further true
// needs no new check.
void SavedSearchDialog::set_valid(bool valid) {
  if (!valid) {
    valid_ = false;
  } else if (!valid_) {
    valid_ = is_title_valid() && std::all_of(row_list_.begin(), row_list_.end(),
                                             [](const auto& row) { return row->is_complete(); });
  }
  dialog_->set_response_sensitive(Gtk::RESPONSE_OK, valid_);
}

void SavedSearchDialog::on_response(int response) {
  // Any other response leaves the table as it was.
  if (response != Gtk::RESPONSE_OK) return;
  auto table = SavedSearchTable::get_instance();
  const std::string name = search_title_.get_text();
  // The title check behind the OK button runs on edits, not at the press, so the name is looked up
  // once more before anything is changed.
  if (table->exists(name) && (!edit_mode_ || previous_search_->get_name() != name)) {
    AppWindow::error_message(Resources::rename_search_exists_message(name));
    return;
  }
  std::vector<SearchCondition::Ptr> conditions;
  for (const auto& row : row_list_) conditions.push_back(row->get_search_condition());
  const auto search_operator =
      static_cast<SearchOperator>(std::max(0, operator_combo_.get_active_row_number()));
  // The edited search leaves the table only once its replacement is stored, so a failed write loses
  // nothing; when the name stays, the old search is renamed aside meanwhile to free it.
  std::shared_ptr<SavedSearch> replaced = edit_mode_ ? previous_search_ : nullptr;
  // True while the old search carries the temporary name; the failure paths below use it to know
  // that the name must be given back.
  bool set_aside = false;
  if (replaced && replaced->get_name() == name) {
    // Editing "Trips" without renaming it: the old search takes a generated name, the new "Trips"
    // is created, and the old one is removed. When "Trips" becomes "Travel" this block is skipped,
    // since the two names do not collide.
    const std::string aside = table->generate_unique_name();
    set_aside = !aside.empty() && replaced->rename(aside);
    if (!set_aside) {
      // The name could not be freed by renaming, so the old search goes first. Clearing the
      // pointer keeps the final step from removing it a second time.
      table->remove(replaced);
      replaced.reset();
    }
  }
  std::shared_ptr<SavedSearch> stored;
  try {
    stored = table->create(name, search_operator, conditions);
  } catch (const Glib::Error& error) {
    AppWindow::error_message(error.what());
    if (set_aside) replaced->rename(name);
    return;
  }
  // A null result is a failure too, handled like the exception but without a message.
  if (!stored) {
    if (set_aside) replaced->rename(name);
    return;
  }
  // Null for a new search, and also when the old one has already been removed above.
  if (replaced) table->remove(replaced);
  // Called last, when the table no longer holds the replaced search.
  if (stored_hook()) stored_hook()(stored);
}

// One hook shared by every dialog: the returned reference is to a static, so assigning to it
// installs the hook, and an empty function turns it off.
std::function<void(const std::shared_ptr<SavedSearch>&)>& SavedSearchDialog::stored_hook() {
  static std::function<void(const std::shared_ptr<SavedSearch>&)> hook;
  return hook;
}

void SavedSearchDialog::show() {
  AppWindowSeam::run_dialog(*dialog_);
  // Hides the window without destroying it; dialog_ keeps owning it.
  dialog_->hide();
}
