/*
 * Builds the calculator window and turns clicks and keys into edits of one entry, whose text is
 * the expression. Keypad handlers read the cursor, change the text and finish in focus_and_place,
 * because a click moves the focus away from the entry. Calculating replaces the text with its
 * result and appends the pair to history_, which feeds both ANS and the history dialog. Those two
 * insert through history_added at position_, so the cursor has to be stored there first. The entry
 * text and the state of the extended keypad are bound to the settings.
 */
#include "apps/calculator/src/main-window.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>

#include <clocale>

#include "apps/calculator/core/evaluation.h"
#include "apps/calculator/src/history-dialog.h"
#include "common/log.h"

namespace Halcyra::Calculator {

namespace {
constexpr const char* SAVED_STATE = "org.halcyra.calculator.saved-state";

// Gives the decimal separator of the current C locale, for example "," under de_DE, and falls back
// to "." when the locale names none.
Glib::ustring locale_radix() {
  const char* point = std::localeconv()->decimal_point;
  return point && *point ? point : ".";
}
}  // namespace

MainWindow::MainWindow()
    : settings_(Gio::Settings::create(SAVED_STATE)),
      image_hide_("pane-hide-symbolic", Gtk::ICON_SIZE_MENU),
      image_show_("pane-show-symbolic", Gtk::ICON_SIZE_MENU),
      image_history_("document-open-recent-symbolic", Gtk::ICON_SIZE_MENU) {
  // Read once for each window, so a later change of this setting does not reach a window that is
  // already open.
  decimal_places_ = settings_->get_int("decimal-places");
  build_ui();
}

// Defined here, where HistoryDialog is a complete type, because the unique_ptr that holds it
// cannot delete a type that is only declared.
MainWindow::~MainWindow() = default;

Button& MainWindow::add_button(Gtk::Grid& grid, const Glib::ustring& label, const Glib::ustring& tooltip,
                               int column, int row) {
  // Each button has its own heap allocation, so the references held by click handlers and the raw
  // button pointers stay valid when the vector grows.
  buttons_.push_back(std::make_unique<Button>(label, tooltip));
  Button& b = *buttons_.back();
  grid.attach(b, column, row, 1, 1);
  return b;
}

Button* MainWindow::find_button(const Glib::ustring& label) {
  for (auto& b : buttons_) {
    // The label is compared exactly, including markup and padding spaces: " + " finds the plus key
    // and "+" does not. A button whose child is not a Gtk::Label is passed over.
    auto* l = dynamic_cast<Gtk::Label*>(b->get_child());
    if (l && l->get_label() == label) return b.get();
  }
  return nullptr;
}

// The order at the end matters: the toggle handler is connected before the saved state is applied,
// the error bar is hidden after show_all has shown it, and the settings are bound last, when the
// widgets already hold the saved values.
void MainWindow::build_ui() {
  set_resizable(false);
  set_position(Gtk::WIN_POS_CENTER);
  get_style_context()->add_class("rounded");

  headerbar_.set_show_close_button(true);
  headerbar_.set_title(_("Calculator"));
  // Image and tooltip start as the collapsed branch of action_toggle_extended sets them, since
  // applying a saved state of false changes nothing and emits no toggled signal.
  button_extended_.set_image(image_hide_);
  button_extended_.set_tooltip_text(_("Show extended functionality"));
  button_extended_.signal_toggled().connect(sigc::mem_fun(*this, &MainWindow::action_toggle_extended));
  button_history_.set_image(image_history_);
  button_history_.set_tooltip_text(_("History"));
  button_history_.set_sensitive(false);
  button_history_.signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::show_history));
  // Packed at the end from the edge inwards.
  headerbar_.pack_end(button_extended_);
  headerbar_.pack_end(button_history_);
  set_titlebar(headerbar_);

  entry_.set_text(settings_->get_string("entry-content"));
  entry_.set_alignment(1.0);
  entry_.get_style_context()->add_class("h2");
  entry_.signal_activate().connect(sigc::mem_fun(*this, &MainWindow::button_calc_clicked));
  // A change of the text, by typing or by a handler, takes the old error away, so the handlers
  // that edit need not do it themselves.
  entry_.signal_changed().connect([this] { infobar_.hide(); });

  basic_grid_.set_column_spacing(6);
  basic_grid_.set_row_spacing(6);
  basic_grid_.attach(entry_, 0, 0, 4, 1);

  // Two kinds of key: plain ones insert their text at the cursor, function ones also wrap a
  // selection in a call. Both return the button so that styling and set_function can be chained.
  auto plain = [this](Button& b) {
    b.signal_clicked().connect([this, &b] { button_clicked(b); });
    return &b;
  };
  auto function = [this](Button& b) {
    b.signal_clicked().connect([this, &b] { function_button_clicked(b); });
    return &b;
  };
  auto style = [](Button* b, std::initializer_list<const char*> classes) {
    for (auto* c : classes) b->get_style_context()->add_class(c);
    return b;
  };

  button_clr_ = style(&add_button(basic_grid_, "C", _("Clear entry"), 0, 1), {"destructive-action"});
  button_clr_->signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::button_clr_clicked));
  button_del_ = &add_button(basic_grid_, "Del", _("Backspace"), 1, 1);
  button_del_->signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::button_del_clicked));
  plain(add_button(basic_grid_, "%", _("Percentage"), 2, 1));
  // The label is padded with spaces for display, while set_function gives the bare sign that goes
  // into the expression.
  style(plain(add_button(basic_grid_, " \u00F7 ", _("Divide"), 3, 1)), {"h3"})->set_function("\u00F7");

  // Row 0 holds the entry and row 1 the editing keys, so digit row r lands in grid row r + 2: "1"
  // has r = 2, c = 0 and goes to column 0, row 4.
  const char* digits[3][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) plain(add_button(basic_grid_, digits[r][c], {}, c, r + 2));
  style(plain(add_button(basic_grid_, " \u00D7 ", _("Multiply"), 3, 2)), {"h3"})->set_function("\u00D7");
  style(plain(add_button(basic_grid_, " \u2212 ", _("Subtract"), 3, 3)), {"h3"})->set_function("\u2212");
  style(plain(add_button(basic_grid_, " + ", _("Add"), 3, 4)), {"h3"})->set_function("+");
  plain(add_button(basic_grid_, "0", {}, 0, 5));
  plain(add_button(basic_grid_, locale_radix(), {}, 1, 5));
  button_ans_ = &add_button(basic_grid_, "ANS", _("Add last result"), 2, 5);
  // There is no last result yet; button_calc_clicked enables this key and the history button after
  // the first recorded calculation.
  button_ans_->set_sensitive(false);
  button_ans_->signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::button_ans_clicked));
  button_calc_ =
      style(&add_button(basic_grid_, "=", _("Calculate Result"), 3, 5), {"h2", "suggested-action"});
  button_calc_->signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::button_calc_clicked));

  extended_grid_.set_margin_start(6);
  extended_grid_.set_column_spacing(6);
  extended_grid_.set_row_spacing(6);
  extended_grid_.set_valign(Gtk::ALIGN_END);
  plain(add_button(extended_grid_, "(", _("Start Group"), 0, 0));
  plain(add_button(extended_grid_, ")", _("End Group"), 1, 0));
  plain(add_button(extended_grid_, "x<sup>y</sup>", _("Exponent"), 0, 1))->set_function("^");
  function(add_button(extended_grid_, "\u221A", _("Root"), 1, 1));
  function(add_button(extended_grid_, "sin", _("Sine"), 0, 2));
  function(add_button(extended_grid_, "sinh", _("Hyperbolic Sine"), 1, 2));
  function(add_button(extended_grid_, "cos", _("Cosine"), 0, 3));
  function(add_button(extended_grid_, "cosh", _("Hyperbolic Cosine"), 1, 3));
  function(add_button(extended_grid_, "tan", _("Tangent"), 0, 4));
  function(add_button(extended_grid_, "tanh", _("Hyperbolic Tangent"), 1, 4));
  plain(add_button(extended_grid_, "\u03C0", _("Pi"), 0, 5));
  plain(add_button(extended_grid_, "e", _("Euler's Number"), 1, 5));

  revealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  revealer_.add(extended_grid_);

  main_grid_.property_margin() = 6;
  main_grid_.attach(basic_grid_, 0, 0, 1, 1);
  main_grid_.attach(revealer_, 1, 0, 1, 1);

  infobar_.set_message_type(Gtk::MESSAGE_ERROR);
  infobar_.set_show_close_button(false);
  // The content area is returned as a plain widget, and only a container can take the label as a
  // child.
  dynamic_cast<Gtk::Container*>(infobar_.get_content_area())->add(infobar_label_);

  v_grid_.set_orientation(Gtk::ORIENTATION_VERTICAL);
  v_grid_.attach(infobar_, 0, 0, 1, 1);
  v_grid_.attach(main_grid_, 0, 1, 1, 1);
  add(v_grid_);

  // Connected to run before the window's default handler, which passes the key to the focused
  // widget. That is why a keyval changed in key_pressed reaches the entry in its new form.
  signal_key_press_event().connect(sigc::mem_fun(*this, &MainWindow::key_pressed), false);

  button_extended_.set_active(settings_->get_boolean("extended-shown"));
  show_all();
  infobar_.hide();
  // The default binding works both ways: a toggle or an edit is written to the settings, and a
  // change there shows in the widgets.
  settings_->bind("extended-shown", button_extended_.property_active(), Gio::SETTINGS_BIND_DEFAULT);
  settings_->bind("entry-content", entry_.property_text(), Gio::SETTINGS_BIND_DEFAULT);
}

void MainWindow::focus_and_place(int position) {
  // Plain grab_focus would select the whole text.
  entry_.grab_focus_without_selecting();
  entry_.set_position(position);
}

void MainWindow::insert_at_cursor(const Glib::ustring& text, int at) {
  // insert_text moves the position it is given past the new text, so it works on a copy and the
  // callers compute the new cursor themselves.
  int pos = at;
  entry_.insert_text(text, -1, pos);
}

void MainWindow::button_clicked(Button& button) {
  const int position = entry_.get_position();
  const Glib::ustring& text = button.get_function();
  insert_at_cursor(text, position);
  // Cursor positions and ustring lengths both count characters, not bytes, so inserting "÷" at 3
  // leaves the cursor at 4.
  focus_and_place(position + static_cast<int>(text.length()));
}

void MainWindow::function_button_clicked(Button& button) {
  int start = 0, end = 0;
  // Without a selection a function key acts as a plain one. With "2+3" selected, the sine key puts
  // "sin(2+3)" in its place.
  if (!entry_.get_selection_bounds(start, end)) {
    button_clicked(button);
    return;
  }
  position_ = entry_.get_position();
  const Glib::ustring selected = entry_.get_chars(start, end);
  const Glib::ustring replacement = button.get_function() + "(" + selected + ")";
  entry_.delete_text(start, end);
  insert_at_cursor(replacement, start);
  focus_and_place(position_ + static_cast<int>(replacement.length()));
}

void MainWindow::button_calc_clicked() {
  position_ = entry_.get_position();
  const Glib::ustring text = entry_.get_text();
  if (text.empty()) {
    infobar_.hide();
  } else {
    try {
      Glib::ustring result = Core::Evaluation::evaluate(text, decimal_places_);
      // A text that is its own result, such as "5", is neither recorded nor rewritten, so repeated
      // presses of = do not fill the history.
      if (result != text) {
        history_.push_back({text, result});
        entry_.set_text(result);
        button_history_.set_sensitive(true);
        button_ans_->set_sensitive(true);
        position_ = static_cast<int>(result.length());
        infobar_.hide();
      }
    } catch (const Glib::Error& error) {
      // Errors of the output domain are meant for the user and go to the error bar, with the
      // expression and the cursor left as they were. An error from another domain is logged and
      // not shown.
      if (!Core::Evaluation::out_error_domain().matches(error)) {
        HLOG_CRITICAL("unexpected error: %s (%s, %d)", error.what().c_str(),
                      g_quark_to_string(error.domain()), error.code());
        return;
      }
      infobar_label_.set_label(error.what());
      infobar_.show();
    }
  }
  focus_and_place(position_);
}

void MainWindow::button_del_clicked() {
  position_ = entry_.get_position();
  const Glib::ustring text = entry_.get_text();
  if (!text.empty() && position_ > 0) {
    Glib::ustring rebuilt = text;
    // Removes the one character before the cursor: "12+3" with the cursor at 2 becomes "1+3" with
    // the cursor at 1.
    rebuilt.erase(position_ - 1, 1);
    entry_.set_text(rebuilt);
  }
  // At the start nothing is removed, and -1 puts the cursor at the end.
  focus_and_place(position_ - 1);
}

void MainWindow::button_clr_clicked() {
  position_ = 0;
  entry_.set_text("");
  entry_.grab_focus_without_selecting();
  infobar_.hide();
  entry_.set_position(0);
}

void MainWindow::button_ans_clicked() {
  // history_added inserts at position_, so the cursor is stored before the call.
  position_ = entry_.get_position();
  if (!history_.empty()) history_added(history_.back().result);
}

void MainWindow::history_added(const Glib::ustring& text) {
  insert_at_cursor(text, position_);
  // Moves the stored position past the insertion, so a second insertion without a new click in the
  // entry follows the first.
  position_ += static_cast<int>(text.length());
  focus_and_place(position_);
}

void MainWindow::show_history() {
  position_ = entry_.get_position();
  // Disabled while the dialog is open, because opening another would replace history_dialog_ and
  // destroy the visible one.
  button_history_.set_sensitive(false);
  history_dialog_ = std::make_unique<HistoryDialog>(history_);
  history_dialog_->set_transient_for(*this);
  history_dialog_->signal_added().connect(sigc::mem_fun(*this, &MainWindow::history_added));
  history_dialog_->signal_hide().connect([this] {
    button_history_.set_sensitive(true);
    // Destroyed once its own emission is over; the slot dies with the window.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &MainWindow::drop_history_dialog));
  });
  history_dialog_->present();
}

void MainWindow::drop_history_dialog() {
  // If the history was reopened before this idle call ran, history_dialog_ already holds the new,
  // visible dialog, which must stay.
  if (history_dialog_ && !history_dialog_->get_visible()) history_dialog_.reset();
}

void MainWindow::action_toggle_extended() {
  position_ = entry_.get_position();
  if (button_extended_.get_active()) {
    button_extended_.set_image(image_show_);
    button_extended_.set_tooltip_text(_("Hide extended functionality"));
    revealer_.set_reveal_child(true);
  } else {
    button_extended_.set_image(image_hide_);
    button_extended_.set_tooltip_text(_("Show extended functionality"));
    revealer_.set_reveal_child(false);
  }
  focus_and_place(position_);
}

bool MainWindow::key_pressed(GdkEventKey* event) {
  // Returning false lets the event go on, so a typed * or / arrives at the entry as the
  // multiplication or division sign. Minus is inserted through its keypad button instead, and true
  // then stops the key from being typed as well.
  switch (event->keyval) {
    case GDK_KEY_asterisk:
    case GDK_KEY_KP_Multiply:
      event->keyval = GDK_KEY_multiply;
      return false;
    case GDK_KEY_slash:
    case GDK_KEY_KP_Divide:
      event->keyval = GDK_KEY_division;
      return false;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      if (auto* b = find_button(" \u2212 ")) button_clicked(*b);
      return true;
    case GDK_KEY_Escape:
      button_clr_clicked();
      return false;
    default:
      return false;
  }
}

}  // namespace Halcyra::Calculator
