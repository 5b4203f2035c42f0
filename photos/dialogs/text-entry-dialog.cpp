/*
 * Builds and runs the modal text dialogs and the word completion of the single-line entry. A
 * mediator's constructor loads the builder, hands it to its dialog and calls setup, which moves
 * the described box into the dialog and fills in title, prompt and initial text. execute then
 * shows the dialog, blocks in AppWindowSeam::run_dialog and turns the response into text or none.
 * In the single-line dialog each edit goes through the validator to switch Save on or off. The
 * builder has to be set before setup, because setup takes its widgets from there.
 */
#include "photos/dialogs/text-entry-dialog.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "common/log.h"
#include "photos/main/app-window-seam.h"
#include "photos/media/event.h"
#include "photos/windows/app-window.h"

namespace {

// Compatibility form makes look-alike spellings equal, for instance the single character "ﬁ" and
// the letters "fi". g_utf8_normalize returns null for invalid UTF-8, which becomes an empty string
// here.
std::string nfkc(const std::string& text) {
  gchar* normalized = g_utf8_normalize(text.c_str(), -1, G_NORMALIZE_NFKC);
  std::string result = normalized ? normalized : "";
  g_free(normalized);
  return result;
}

// For comparing only, never for display: folding can change the length, as "ß" becomes "ss".
std::string casefold(const std::string& text) {
  gchar* folded = g_utf8_casefold(text.c_str(), -1);
  std::string result = folded ? folded : "";
  g_free(folded);
  return result;
}

// g_strstrip works in place and returns the pointer it was given, so the text is copied into the
// result before the one g_free.
std::string strip(const std::string& text) {
  gchar* copy = g_strdup(text.c_str());
  std::string result = g_strstrip(copy);
  g_free(copy);
  return result;
}

// Searching backwards from position 0 tests that position alone. An empty prefix matches every
// text, which the callers have to allow for.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Packs the builder's box into the dialog and lays out its buttons.
void setup_common(Gtk::Dialog& dialog, const std::string& title, const Glib::RefPtr<Gtk::Builder>& builder,
                  const char* box_id, int width, int height) {
  dialog.set_title(title);
  dialog.set_resizable(true);
  dialog.set_deletable(false);
  dialog.set_default_size(width, height);
  if (Gtk::Window* parent = AppWindowSeam::get_instance()) dialog.set_transient_for(*parent);
  Gtk::Box* box = nullptr;
  if (builder) builder->get_widget(box_id, box);
  if (box) {
    // A widget can have only one parent, so the box must leave the builder's own container before
    // it is packed here. The builder's reference keeps it alive in between.
    if (box->get_parent()) box->get_parent()->remove(*box);
    dialog.get_content_area()->pack_start(*box, true, true);
  }
  if (auto* buttons = dynamic_cast<Gtk::ButtonBox*>(dialog.get_action_area())) buttons->set_layout(Gtk::BUTTONBOX_END);
  dialog.add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  dialog.add_button(_("_Save"), Gtk::RESPONSE_OK);
  // Makes Enter in the single-line entry act as Save, together with set_activates_default in
  // TextEntryDialog::setup.
  dialog.set_default_response(Gtk::RESPONSE_OK);
}

// Logs a missing widget and returns null instead of failing, so each caller tests the result and
// the dialog still opens without that part.
template <class W>
W* widget(const Glib::RefPtr<Gtk::Builder>& builder, const char* id) {
  W* w = nullptr;
  if (builder) builder->get_widget(id, w);
  if (!w) HLOG_CRITICAL("lumbra.ui has no %s", id);
  return w;
}

}  // namespace

// Completion.

Glib::RefPtr<EntryMultiCompletion> EntryMultiCompletion::create(const std::vector<std::string>& completion_list,
                                                                std::optional<std::string> delimiter) {
  return Glib::RefPtr<EntryMultiCompletion>(new EntryMultiCompletion(completion_list, std::move(delimiter)));
}

EntryMultiCompletion::EntryMultiCompletion(const std::vector<std::string>& completion_list,
                                           std::optional<std::string> delimiter)
    : delimiter_(std::move(delimiter)) {
  // The length is counted in characters, so "é" is accepted although it takes two bytes, while ""
  // or "::" turns into no delimiter at all. The code below can therefore rely on a delimiter that
  // is not empty.
  if (delimiter_ && g_utf8_strlen(delimiter_->c_str(), -1) != 1) delimiter_.reset();
  // The column has to be in the record before the store is created, since the store takes its
  // layout from it.
  columns_.add(text_);
  auto model = Gtk::ListStore::create(columns_);
  for (const std::string& item : completion_list) (*model->append())[text_] = item;
  set_model(model);
  set_text_column(text_);
  set_match_func([this](const Glib::ustring& key, const Gtk::TreeModel::const_iterator& iter) {
    Gtk::Entry* entry = get_entry();
    const int cursor = entry ? entry->get_position() : 0;
    // The toolkit hands the key case-folded; the entry's own text is the one typed.
    const std::string typed = entry ? std::string(entry->get_text()) : std::string(key);
    return matches(typed, Glib::ustring((*iter)[text_]), cursor);
  });
}

bool EntryMultiCompletion::matches(const std::string& key_typed, const std::string& candidate_text,
                                   int cursor) const {
  const std::string candidate = nfkc(casefold(candidate_text));
  const std::string key = nfkc(casefold(key_typed));
  // Blanks around the key do not count: "  do " is tried as "do" and finds "Dogs". A key of blanks
  // alone strips to nothing and so matches every candidate.
  if (!delimiter_) return starts_with(candidate, strip(key));
  const std::string& delimiter = *delimiter_;
  // rfind answers in bytes while the cursor counts characters, hence the conversion. In "cats, do"
  // the comma is at 4: a cursor at 8 goes on, but one at 2, or at 4 just before the comma, gets no
  // offers.
  const size_t last = key.rfind(delimiter);
  // Only the last word is completed.
  if (last != std::string::npos && cursor <= g_utf8_strlen(key.c_str(), static_cast<gssize>(last))) return false;
  // The delimiter is searched again because stripping can shift it. "cats, do" leaves " do" after
  // the comma, which strips to "do".
  const std::string stripped = strip(key);
  const size_t at = stripped.rfind(delimiter);
  const std::string last_part = strip(at == std::string::npos ? stripped : stripped.substr(at + delimiter.size()));
  // Without this, "cats,   " would offer the whole list, because any candidate starts with an
  // empty text.
  if (last_part.empty()) return false;
  return starts_with(candidate, last_part);
}

// The old text is normalized but not case-folded, so the words before the last keep their
// capitals. With a comma, "cats, do" and "dogs" give "cats," + " " + "dogs" + "," + " ". Without a
// delimiter in the old text, the candidate replaces all of it.
std::string EntryMultiCompletion::completed_text(const std::string& old_text, const std::string& candidate) const {
  std::string old = nfkc(old_text);
  // When the delimiter is itself a blank, another one would double it: "cats do" has to become
  // "cats dogs " with single blanks.
  const std::string space_after = delimiter_ && *delimiter_ == " " ? "" : " ";
  if (!old.empty()) {
    const size_t last = delimiter_ ? old.rfind(*delimiter_) : std::string::npos;
    if (last != std::string::npos)
      old = old.substr(0, last + delimiter_->size()) + space_after;
    else
      old.clear();
  }
  return old + candidate + delimiter_.value_or("") + space_after;
}

// Returning true tells the toolkit that the choice is handled; otherwise its default handler would
// replace the whole entry with the candidate and lose the earlier words.
bool EntryMultiCompletion::on_match_selected(const Gtk::TreeModel::iterator& iter) {
  Gtk::Entry* entry = get_entry();
  if (!entry) return false;
  const std::string text = completed_text(entry->get_text(), Glib::ustring((*iter)[text_]));
  entry->set_text(text);
  // -1 means the end, so typing goes on behind the new delimiter, where matches accepts the
  // cursor.
  entry->set_position(-1);
  return true;
}

// The single-line dialog.

TextEntryDialog::TextEntryDialog() = default;

void TextEntryDialog::setup(Validator validator, const std::string& title, const std::string& label,
                            const std::optional<std::string>& initial_text,
                            const std::optional<std::vector<std::string>>& completion_list,
                            const std::optional<std::string>& delimiter) {
  validator_ = std::move(validator);
  setup_common(*this, title, builder_, "dialog-vbox2", 350, 104);
  if (auto* prompt = widget<Gtk::Label>(builder_, "label")) prompt->set_text(label);
  entry_ = widget<Gtk::Entry>(builder_, "entry");
  if (entry_) {
    entry_->set_text(initial_text.value_or(""));
    entry_->set_activates_default(true);
    entry_->grab_focus();
    // Connected after set_text, so the initial text does not reach the validator yet. This matters
    // because setup runs inside the mediator's constructor, where a derived on_modify_validate is
    // not yet in effect; execute makes the first check.
    changed_ = entry_->signal_changed().connect([this] { on_entry_changed(); });
    if (completion_list) entry_->set_completion(EntryMultiCompletion::create(*completion_list, delimiter));
  }
}

void TextEntryDialog::on_entry_changed() {
  // Without a validator or an entry there is nothing to refuse, so Save stays enabled.
  set_response_sensitive(Gtk::RESPONSE_OK, !validator_ || !entry_ || validator_(entry_->get_text()));
}

// Checks the initial text first, so Save has the right state before the user types. Any response
// but Save gives none, which differs from an empty text that was saved. The text is read before
// the dialog is hidden, and the validator is disconnected for good.
std::optional<std::string> TextEntryDialog::execute() {
  on_entry_changed();
  show_all();
  const int response = AppWindowSeam::run_dialog(*this);
  std::optional<std::string> result;
  if (response == Gtk::RESPONSE_OK && entry_) result = std::string(entry_->get_text());
  changed_.disconnect();
  hide();
  return result;
}

// The multi-line dialog.

MultiTextEntryDialog::MultiTextEntryDialog() = default;

void MultiTextEntryDialog::setup(Validator validator, const std::string& title, const std::string& label,
                                 const std::optional<std::string>& initial_text) {
  validator_ = std::move(validator);
  setup_common(*this, title, builder_, "dialog-vbox4", 500, 300);
  if (auto* prompt = widget<Gtk::Label>(builder_, "label9")) prompt->set_text(label);
  if (auto* scrolled = widget<Gtk::ScrolledWindow>(builder_, "scrolledwindow1")) scrolled->set_shadow_type(Gtk::SHADOW_ETCHED_IN);
  text_view_ = widget<Gtk::TextView>(builder_, "textview1");
  if (text_view_) {
    text_view_->set_wrap_mode(Gtk::WRAP_WORD);
    auto buffer = Gtk::TextBuffer::create();
    buffer->set_text(initial_text.value_or(""));
    text_view_->set_buffer(buffer);
    text_view_->grab_focus();
  }
}

// No check comes before or during the run, so Save is available for any text, the empty one
// included.
std::optional<std::string> MultiTextEntryDialog::execute() {
  show_all();
  const int response = AppWindowSeam::run_dialog(*this);
  std::optional<std::string> result;
  if (response == Gtk::RESPONSE_OK && text_view_) result = std::string(text_view_->get_buffer()->get_text());
  hide();
  return result;
}

// Mediators.

TextEntryDialogMediator::TextEntryDialogMediator(const std::string& title, const std::string& label,
                                                 const std::optional<std::string>& initial_text,
                                                 const std::optional<std::vector<std::string>>& completion_list,
                                                 const std::optional<std::string>& delimiter)
    : dialog_(std::make_unique<TextEntryDialog>()) {
  dialog_->set_builder(AppWindow::create_builder("lumbra.ui"));
  // The callback keeps a bare pointer to the mediator. That holds because the mediator owns the
  // dialog and cannot be copied.
  dialog_->setup([this](const std::string& text) { return on_modify_validate(text); }, title, label, initial_text,
                 completion_list, delimiter);
}

TextEntryDialogMediator::~TextEntryDialogMediator() = default;

std::optional<std::string> TextEntryDialogMediator::run() { return dialog_->execute(); }

MultiTextEntryDialogMediator::MultiTextEntryDialogMediator(const std::string& title, const std::string& label,
                                                           const std::optional<std::string>& initial_text)
    : dialog_(std::make_unique<MultiTextEntryDialog>()) {
  dialog_->set_builder(AppWindow::create_builder("lumbra.ui"));
  dialog_->setup([this](const std::string& text) { return on_modify_validate(text); }, title, label, initial_text);
}

MultiTextEntryDialogMediator::~MultiTextEntryDialogMediator() = default;

std::optional<std::string> MultiTextEntryDialogMediator::run() { return dialog_->execute(); }

EventRenameDialog::EventRenameDialog(const std::optional<std::string>& name)
    : TextEntryDialogMediator(_("Rename Event"), _("Name:"), name) {}

std::optional<std::string> EventRenameDialog::execute() {
  auto text = run();
  // Cancel leaves here, so prep_event_name only sees text the user saved. "  Beach day  " comes
  // back as "Beach day", and a saved empty name stays an empty string and not none.
  if (!text) return std::nullopt;
  return Event::prep_event_name(text);
}
