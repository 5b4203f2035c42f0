/*
 * Drives the calculator's window through its widgets and synthesised keys, then checks the entry
 * text, the history and the saved settings. The fixture sets up the toolkit, fixes the locale and
 * opens the settings the window writes to; a case must call open() before entry() or click(),
 * since both go through window_. Outside the fixture, one case uses a German locale, one runs the
 * application object in this process and one starts the installed program as a child. Whatever
 * arrives through the main loop is awaited with run_until, so a condition that never comes true
 * becomes a failure.
 */
#include "apps/calculator/src/main-window.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <giomm/dbusconnection.h>
#include <giomm/dbuswatchname.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/spawn.h>
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/liststore.h>
#include <gtkmm/treeview.h>

#include <clocale>
#include <csignal>
#include <memory>

#include "apps/calculator/src/halcyra-calculator-app.h"
#include "apps/calculator/src/history-dialog.h"
#include "apps/calculator/tests/gtk-test-support.h"
#include "tests/support/process.h"
#include "tests/support/x-windows.h"
#include "tests/support/test-env.h"

namespace {

using CalculatorTest::press_key;
using CalculatorTest::run_until;
using CalculatorTest::type_text;
using Halcyra::Calculator::MainWindow;

class CalculatorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    CalculatorTest::init_gtk();
    // Has to follow init_gtk, because the toolkit's set-up takes the locale from the environment.
    // With "C" the radix is a point, which results such as "0.67" below depend on.
    std::setlocale(LC_ALL, "C");
    state_ = Gio::Settings::create("org.halcyra.calculator.saved-state");
  }
  // Runs even when a fatal assertion has cut the case short, so no window outlives its case.
  void TearDown() override { window_.reset(); }

  // Builds a window from what the settings hold at that moment and returns it once it is mapped.
  // On a second call the new window is built before the old one is destroyed, so a case that needs
  // the old one gone first must reset window_ itself.
  MainWindow& open() {
    window_ = std::make_unique<MainWindow>();
    window_->present();
    // Mapped is enough: keys are delivered to the window directly, whoever holds the X focus.
    EXPECT_TRUE(run_until([&] { return window_->get_mapped(); })) << "the window never showed";
    // The key helpers hand their events to the window, which passes them to its focused widget;
    // the entry must therefore hold the focus inside the window.
    window_->get_entry().grab_focus();
    return *window_;
  }
  Gtk::Entry& entry() { return window_->get_entry(); }
  // The label must match in full, spaces and markup included, as in " + ". A missing button
  // returns from this helper only: the failure is recorded and the case carries on.
  void click(const char* label) {
    auto* b = window_->find_button(label);
    ASSERT_NE(b, nullptr) << label;
    b->clicked();
  }

  // A separate settings object on the saved-state schema, so what is read here is what the window
  // has stored, not its own copy.
  Glib::RefPtr<Gio::Settings> state_;
  // Null until open() is called; entry() and click() dereference it without a check.
  std::unique_ptr<MainWindow> window_;
};

TEST_F(CalculatorWindow, LayoutLabelsTooltipsAndStyles) {
  auto& w = open();
  EXPECT_FALSE(w.get_resizable());
  EXPECT_TRUE(w.get_style_context()->has_class("rounded"));
  auto* header = dynamic_cast<Gtk::HeaderBar*>(w.get_titlebar());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->get_title(), "Calculator");
  EXPECT_TRUE(header->get_show_close_button());
  EXPECT_EQ(entry().get_alignment(), 1.0f);
  EXPECT_TRUE(entry().get_style_context()->has_class("h2"));
  // The history is empty in a new window, so there is nothing for this button to show yet.
  EXPECT_FALSE(w.get_history_button().get_sensitive());
  EXPECT_EQ(w.get_history_button().get_tooltip_text(), "History");
  EXPECT_EQ(w.get_extended_toggle().get_tooltip_text(), "Show extended functionality");
  EXPECT_FALSE(w.get_error_bar().get_visible());
  EXPECT_FALSE(w.get_revealer().get_reveal_child());

  // One expected button: the label finds it, and "inserts" is compared with get_function(). The
  // two can differ: the operators have spaces around their labels only, and "x<sup>y</sup>" stands
  // for "^".
  struct Key {
    const char* label;
    const char* tooltip;
    const char* inserts;
    std::vector<const char*> styles;
  };
  const std::vector<Key> keys = {
      {"=", "Calculate Result", "=", {"h2", "suggested-action"}},
      {"ANS", "Add last result", "ANS", {}},
      {"Del", "Backspace", "Del", {}},
      {"C", "Clear entry", "C", {"destructive-action"}},
      {" + ", "Add", "+", {"h3"}},
      {" \u2212 ", "Subtract", "\u2212", {"h3"}},
      {" \u00D7 ", "Multiply", "\u00D7", {"h3"}},
      {" \u00F7 ", "Divide", "\u00F7", {"h3"}},
      {"%", "Percentage", "%", {}},
      {"7", "", "7", {}},
      {".", "", ".", {}},
      {"(", "Start Group", "(", {}},
      {")", "End Group", ")", {}},
      {"x<sup>y</sup>", "Exponent", "^", {}},
      {"\u221A", "Root", "\u221A", {}},
      {"sinh", "Hyperbolic Sine", "sinh", {}},
      {"tanh", "Hyperbolic Tangent", "tanh", {}},
      {"\u03C0", "Pi", "\u03C0", {}},
      {"e", "Euler's Number", "e", {}},
  };
  for (const auto& k : keys) {
    auto* b = w.find_button(k.label);
    ASSERT_NE(b, nullptr) << k.label;
    EXPECT_EQ(b->get_tooltip_text(), k.tooltip) << k.label;
    EXPECT_EQ(b->get_function(), k.inserts) << k.label;
    for (auto* s : k.styles) EXPECT_TRUE(b->get_style_context()->has_class(s)) << k.label << " " << s;
    // Equal minimum and natural widths mean that a long label such as "sinh" asks for no more room
    // than "7". For the height only the minimum is checked.
    int min = 0, nat = 0;
    b->get_preferred_width(min, nat);
    EXPECT_EQ(min, 65);
    EXPECT_EQ(nat, 65);
    b->get_preferred_height(min, nat);
    EXPECT_EQ(min, 43);
  }
  // There is no last result to insert before the first evaluation.
  EXPECT_FALSE(w.find_button("ANS")->get_sensitive());
}

// Typed ASCII operators turn into the signs the buttons insert: "*" becomes U+00D7, "-" becomes
// U+2212 and the keypad's divide key becomes U+00F7.
TEST_F(CalculatorWindow, TypedKeysAreMappedAndEnterEvaluates) {
  auto& w = open();
  type_text(w, "2*-3");
  EXPECT_EQ(entry().get_text(), "2\u00D7\u22123");
  press_key(w, GDK_KEY_KP_Divide);
  type_text(w, "1");
  EXPECT_EQ(entry().get_text(), "2\u00D7\u22123\u00F71");
  press_key(w, GDK_KEY_Return);
  // 2 times -3 divided by 1 is -6. The result carries an ASCII hyphen although the input used
  // U+2212; it is two characters long, so position 2 below is the end of the text.
  EXPECT_EQ(entry().get_text(), "-6");
  EXPECT_EQ(entry().get_position(), 2);
  ASSERT_EQ(w.get_history().size(), 1u);
  EXPECT_EQ(w.get_history()[0].expression, "2\u00D7\u22123\u00F71");
  EXPECT_EQ(w.get_history()[0].result, "-6");
  EXPECT_TRUE(w.get_history_button().get_sensitive());
  EXPECT_TRUE(w.find_button("ANS")->get_sensitive());
  // Every edit is saved at once.
  EXPECT_EQ(state_->get_string("entry-content"), "-6");
  // Escape clears like "C".
  press_key(w, GDK_KEY_Escape);
  EXPECT_EQ(entry().get_text(), "");
  EXPECT_EQ(state_->get_string("entry-content"), "");
}

TEST_F(CalculatorWindow, EqualsAddsHistoryOnlyWhenTheTextChanges) {
  auto& w = open();
  click("2");
  click(" + ");
  click("3");
  EXPECT_EQ(entry().get_text(), "2+3");
  click("=");
  EXPECT_EQ(entry().get_text(), "5");
  // Evaluating "5" gives "5" again, so the text stays the same and the history keeps its single
  // item.
  click("=");
  EXPECT_EQ(w.get_history().size(), 1u);
  // ANS inserts the last result at the cursor.
  click(" \u00D7 ");
  click("ANS");
  EXPECT_EQ(entry().get_text(), "5\u00D75");
  EXPECT_EQ(entry().get_position(), 3);
}

TEST_F(CalculatorWindow, ErrorBarShowsTheMessageUntilTheTextChanges) {
  auto& w = open();
  type_text(w, "(1+2");
  click("=");
  EXPECT_TRUE(w.get_error_bar().get_visible());
  EXPECT_EQ(w.get_error_label().get_text(), "Mismatched parenthesis.");
  // A failed evaluation leaves the input in place, so it can be corrected: the ")" typed next
  // completes it to "(1+2)".
  EXPECT_EQ(entry().get_text(), "(1+2");
  type_text(w, ")");
  EXPECT_FALSE(w.get_error_bar().get_visible());
  click("=");
  EXPECT_EQ(entry().get_text(), "3");

  entry().set_text("2+abc");
  click("=");
  EXPECT_EQ(w.get_error_label().get_text(), "'abc' is invalid.");
  // An operand left without an operator is refused, not dropped: e is the constant here.
  entry().set_text("6.02e23");
  // As the scanner table shows for "2e3", a multiplication is put in before e but nothing after
  // it: the tokens are 6.02, "*", e and 23, and the last two have no operator between them.
  click("=");
  EXPECT_EQ(w.get_error_label().get_text(), "An operator is missing.");
  EXPECT_EQ(entry().get_text(), "6.02e23");
  // A pasted line break is named, not shown as a break in the bar.
  click("C");
  Gtk::Clipboard::get()->set_text("1\n2");
  entry().paste_clipboard();
  // Pasting is asynchronous: the text arrives only when the main loop runs. The check is fatal
  // because the rest of the case needs that text.
  ASSERT_TRUE(run_until([&] { return entry().get_text() == "1\n2"; })) << entry().get_text();
  click("=");
  // The doubled backslash makes the expected message hold a backslash and an "n", two visible
  // characters.
  EXPECT_EQ(w.get_error_label().get_text(), "'\\n' is unknown.");
  click("C");
  EXPECT_FALSE(w.get_error_bar().get_visible());
  EXPECT_EQ(entry().get_text(), "");
}

// With the cursor at 2 in "123" the "2" goes, and the cursor steps back to 1.
TEST_F(CalculatorWindow, DelRemovesTheCharacterBeforeTheCursor) {
  open();
  entry().set_text("123");
  entry().set_position(2);
  click("Del");
  EXPECT_EQ(entry().get_text(), "13");
  EXPECT_EQ(entry().get_position(), 1);
  // At the start nothing goes, and the cursor moves to the end.
  entry().set_position(0);
  click("Del");
  EXPECT_EQ(entry().get_text(), "13");
  EXPECT_EQ(entry().get_position(), 2);
}

TEST_F(CalculatorWindow, FunctionButtonsWrapTheSelection) {
  open();
  entry().set_text("30");
  entry().select_region(0, 2);
  click("sin");
  EXPECT_EQ(entry().get_text(), "sin(30)");
  // Without a selection only the name goes in, at the cursor.
  entry().set_text("2");
  entry().set_position(0);
  click("\u221A");
  EXPECT_EQ(entry().get_text(), "\u221A2");
  // Positions count characters, not bytes: the root sign takes three bytes in UTF-8 but moves the
  // cursor by one.
  EXPECT_EQ(entry().get_position(), 1);
}

TEST_F(CalculatorWindow, HistoryDialogAddsTheChosenColumnOfTheSelectedRow) {
  auto& w = open();
  entry().set_text("1+1");
  click("=");
  entry().set_text("2\u00D73");
  click("=");
  ASSERT_EQ(entry().get_text(), "6");
  entry().set_position(0);
  w.get_history_button().clicked();
  auto* dialog = w.get_history_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(w.get_history_button().get_sensitive());
  EXPECT_EQ(dialog->get_title(), "History");
  auto model = dialog->get_tree_view().get_model();
  // Newest first.
  auto first = model->children().begin();
  // In the model column 0 is the expression and column 1 the result; the view shows them the other
  // way round, as the drawing case below checks.
  Glib::ustring expression, result;
  first->get_value(0, expression);
  first->get_value(1, result);
  EXPECT_EQ(expression, "2\u00D73");
  EXPECT_EQ(result, "6");
  EXPECT_TRUE(dialog->get_result_radio().get_active());
  // The result is preselected, so the expression has to be chosen for this case to tell the two
  // apart.
  dialog->get_expression_radio().set_active(true);
  dialog->get_tree_view().get_selection()->select(first);
  dialog->response(Gtk::RESPONSE_OK);
  EXPECT_EQ(entry().get_text(), "2\u00D736");
  EXPECT_EQ(entry().get_position(), 3);
  EXPECT_TRUE(w.get_history_button().get_sensitive());
  // The window lets go of the dialog some time after the response, so the pointer has to be
  // awaited.
  EXPECT_TRUE(run_until([&] { return w.get_history_dialog() == nullptr; })) << "the dialog stays";

  // With no row selected, Add only closes.
  w.get_history_button().clicked();
  ASSERT_NE(w.get_history_dialog(), nullptr);
  w.get_history_dialog()->get_tree_view().get_selection()->unselect_all();
  w.get_history_dialog()->response(Gtk::RESPONSE_OK);
  EXPECT_EQ(entry().get_text(), "2\u00D736");
  // Read straight after the response: the wait above shows that the pointer turns null later, so
  // nothing that runs the main loop may come between.
  EXPECT_FALSE(w.get_history_dialog()->get_visible());
}

// What each column draws for a row: the text its renderers hold once the column has applied the row.
std::vector<Glib::ustring> drawn_row(Gtk::TreeView& view, const Gtk::TreeModel::iterator& row) {
  std::vector<Glib::ustring> texts;
  for (auto* column : view.get_columns()) {
    // Applies the column's cell data for the row without drawing anything; the two flags say that
    // the row is neither an expander nor expanded.
    column->cell_set_cell_data(view.get_model(), row, false, false);
    Glib::ustring text;
    for (auto* cell : column->get_cells()) {
      Glib::ustring t;
      cell->get_property("text", t);
      // A column may hold several renderers; their texts are joined in order into one string per
      // column.
      text += t;
    }
    texts.push_back(text);
  }
  return texts;
}

// Builds the dialog directly from a fixed history, oldest item first, without opening a window;
// the fixture serves only for the toolkit and the locale.
TEST_F(CalculatorWindow, HistoryDialogDrawsTheResultAndTheExpressionOfEveryRow) {
  const std::vector<Halcyra::Calculator::History> history = {{"1+1", "2"}, {"2\u00D73", "6"}};
  Halcyra::Calculator::HistoryDialog dialog(history);
  auto& view = dialog.get_tree_view();
  ASSERT_EQ(view.get_columns().size(), 2u);
  auto rows = view.get_model()->children();
  ASSERT_EQ(rows.size(), 2u);
  // Newest first; the result column, then the expression column.
  EXPECT_EQ(drawn_row(view, rows.begin()), (std::vector<Glib::ustring>{"6", "2\u00D73"}));
  EXPECT_EQ(drawn_row(view, ++rows.begin()), (std::vector<Glib::ustring>{"2", "1+1"}));
  // Laying out or drawing one column must not change what the other holds.
  view.get_column(0)->cell_set_cell_data(view.get_model(), rows.begin(), false, false);
  view.get_column(1)->cell_set_cell_data(view.get_model(), rows.begin(), false, false);
  Glib::ustring result_text;
  view.get_column(0)->get_cells().at(0)->get_property("text", result_text);
  EXPECT_EQ(result_text, "6");
}

TEST_F(CalculatorWindow, SavedStateComesBackInANewWindow) {
  auto& w = open();
  w.get_extended_toggle().set_active(true);
  EXPECT_TRUE(w.get_revealer().get_reveal_child());
  EXPECT_EQ(w.get_extended_toggle().get_tooltip_text(), "Hide extended functionality");
  entry().set_text("7\u00F72");
  EXPECT_TRUE(state_->get_boolean("extended-shown"));
  // Destroys the first window before the second is built, so the values below can only have come
  // through the settings.
  window_.reset();
  auto& again = open();
  EXPECT_TRUE(again.get_extended_toggle().get_active());
  EXPECT_TRUE(again.get_revealer().get_reveal_child());
  EXPECT_EQ(entry().get_text(), "7\u00F72");
  // The key changing elsewhere reaches the open window too.
  state_->set_boolean("extended-shown", false);
  // This reads the state the revealer is heading for, not the progress of its animation, so no
  // wait is needed.
  EXPECT_FALSE(again.get_revealer().get_reveal_child());
}

TEST_F(CalculatorWindow, DecimalPlacesAreReadOnceWhenTheWindowIsMade) {
  // Set before open(), because the window takes the value when it is made. Two divided by three is
  // 0.666..., which two places round to 0.67.
  state_->set_int("decimal-places", 2);
  open();
  entry().set_text("2\u00F73");
  click("=");
  EXPECT_EQ(entry().get_text(), "0.67");
}

// A plain TEST, since the fixture would set the "C" locale. The window is never presented: its
// buttons and entry are driven directly.
TEST(CalculatorWindowInGermanLocale, RadixButtonAndResultUseTheComma) {
  // After the toolkit's own set-up, which takes the locale from the environment.
  CalculatorTest::init_gtk();
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
  MainWindow w;
  auto* radix = w.find_button(",");
  ASSERT_NE(radix, nullptr);
  w.get_entry().set_text("1");
  // Puts the cursor behind the "1", so the buttons append to it: "1", ",", "5", "+" and "1" make
  // "1,5+1".
  w.get_entry().set_position(1);
  radix->clicked();
  w.find_button("5")->clicked();
  w.find_button(" + ")->clicked();
  w.find_button("1")->clicked();
  EXPECT_EQ(w.get_entry().get_text(), "1,5+1");
  w.find_button("=")->clicked();
  EXPECT_EQ(w.get_entry().get_text(), "2,5");
}

// The application as the program runs it: activation opens a window that draws; a screenshot of the
// display decodes; closing the window ends the run with status 0.
TEST(CalculatorApp, RunsAWindowThatDrawsAndQuitsWhenItCloses) {
  auto app = Halcyra::Calculator::HalcyraCalculatorApp::create();
  EXPECT_EQ(app->property_application_id().get_value(), "org.halcyra.calculator");
  EXPECT_EQ(app->program_name, "Calculator");
  EXPECT_EQ(app->app_launcher, "org.halcyra.calculator.desktop");
  EXPECT_EQ(app->build_version, "0.1.1.1");
  std::string shot = Glib::build_filename(Halcyra::Test::temp_dir(), "calculator.png");
  // The checks run inside a signal handler, where a fatal assertion leaves only the handler. This
  // flag, tested after the run, shows that the handler was called and got through them.
  bool checked = false;
  app->signal_window_made().connect([&](MainWindow& w) {
    bool drawn = false;
    // The callback records the draw and returns false, so the event is not marked as handled; the
    // final true connects it after the default handler.
    auto c =
        w.signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>&) { return !(drawn = true); }, true);
    ASSERT_TRUE(run_until([&] { return drawn; })) << "the window never drew";
    // The callback refers to the local flag, so it must be disconnected before this handler
    // returns.
    c.disconnect();
    int status = 0;
    Glib::spawn_sync("", std::vector<std::string>{"import", "-window", "root", shot}, Glib::SPAWN_SEARCH_PATH,
                     {}, nullptr, nullptr, &status);
    EXPECT_EQ(status, 0);
    auto pixbuf = Gdk::Pixbuf::create_from_file(shot);
    EXPECT_GT(pixbuf->get_width(), 0);
    EXPECT_GT(pixbuf->get_height(), 0);
    checked = true;
    // Closing the window lets run() below return; without it the application would go on waiting
    // for events.
    w.close();
  });
  // argv needs writable characters and a null at the end, hence a std::string buffer instead of a
  // literal.
  std::string name = "halcyra-calculator";
  char* argv[] = {name.data(), nullptr};
  EXPECT_EQ(app->run(1, argv), 0);
  EXPECT_TRUE(checked);
}

// The installed program itself starts, takes its application id on the session bus and maps its
// window, and ends when asked to (not before, on a critical: one ends it under the tests).
TEST(CalculatorProgram, StartsAndOwnsItsName) {
  // This case does not set up the toolkit, so giomm's types have to be registered before the bus
  // is used.
  Gio::init();
  auto bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
  bool appeared = false;
  guint watch = Gio::DBus::watch_name(bus, "org.halcyra.calculator",
                                      [&](const Glib::RefPtr<Gio::DBus::Connection>&, Glib::ustring,
                                          const Glib::ustring&) { appeared = true; });
  // Its end is judged at the stop: one that died (a critical ends it under the tests) fails the case.
  Halcyra::Test::ChildProcess program(
      {CALCULATOR_PROGRAM},
      {Glib::build_filename(Halcyra::Test::temp_dir(), "calculator.txt"), false, {}, "the calculator"});
  Halcyra::Test::XWindows windows;
  // A program that has died ends the wait early instead of using up the time limit. The wait then
  // succeeds too, which is why the name is checked separately below.
  EXPECT_TRUE(run_until([&] { return (appeared && windows.mapped_window_of(program.pid())) || !program.running(); }));
  EXPECT_TRUE(appeared) << program.how_it_ended().value_or("it is still running");
  // The callback refers to a local variable, so the watch has to end before the case returns.
  Gio::DBus::unwatch_name(watch);
  program.stop();
}

}  // namespace
