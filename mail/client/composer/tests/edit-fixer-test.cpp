// Line breaks typed inside quotes of the editor, with real key events in a real web view.
#include <gdk/gdkkeysyms.h>

#include "mail/client/composer/web-view-edit-fixer.h"
#include "mail/client/composer/tests/composer-test-support.h"
#include "tests/support/gtk-input.h"

namespace {

using ComposerTest::eval;
using ComposerTest::wait_for;

// Presses real keys in an editable page and compares the markup that the edit fixer leaves behind.
// SetUp() builds a chain in which the fixer works on the document and the document on the web
// view, and TearDown() takes it down in the reverse order. A test first calls edit() to load a
// body and place the caret, then body_after_key() to press a key and wait for the markup to
// change. The load counter, raised by a signal handler, tells edit() when its own page is in.
class EditFixer : public ::testing::Test {
 protected:
  void SetUp() override {
    ComposerTest::init_web();
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(600, 400);
    view_ = StylishWebView::create(nullptr);
    WebKitDom::apply_mail_settings(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view_)));
    WebKitDom::install(WEBKIT_WEB_VIEW(view_));
    document_ = std::make_unique<WebKitDom::Document>(WEBKIT_WEB_VIEW(view_));
    fixer_ = std::make_unique<WebViewEditFixer>(*document_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_FINISHED) ++static_cast<EditFixer*>(self)->loads_;
                     }),
                     this);
    // The window's container holds the view from here on, so view_ is a plain pointer that is
    // valid as long as the window is.
    gtk_container_add(GTK_CONTAINER(window_->gobj()), GTK_WIDGET(view_));
    window_->show_all();
    window_->present();
  }
  void TearDown() override {
    fixer_.reset();
    document_.reset();
    window_.reset();
  }
  // Loads `body` as the editable element's content and puts the caret where `caret` says.
  void edit(const std::string& body, const std::string& caret) {
    // The count is taken before the load starts, so the wait ends with this page's finish and not
    // with that of an earlier one.
    const int before = loads_;
    std::string html = "<html><body><div id=\"message-body\" contenteditable=\"true\">" + body + "</div></body></html>";
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view_), html.c_str(), nullptr);
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return loads_ > before; }));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    // The caret script runs after the element has the focus, because focusing can move the
    // selection. It is pasted in as it stands and so must end as a complete statement.
    eval(*document_, "document.getElementById('message-body').focus();" + caret + "return '';");
  }
  std::string body_after_key(guint keyval, guint state, const std::string& before) {
    Halcyra::Test::press_key(*window_, keyval, state);
    std::string now;
    // If the key changes nothing, the wait runs out and the unchanged markup is returned, which
    // the caller's comparison then reports.
    Halcyra::Test::run_until([&] { return (now = html()) != before; });
    return now;
  }
  std::string html() { return eval(*document_, "return document.getElementById('message-body').innerHTML;"); }
  // A marker typed at the caret shows where it ended up.
  std::string caret_marker() {
    return eval(*document_, "document.execCommand('insertText', false, '|');"
                            "return document.getElementById('message-body').innerHTML;");
  }

  std::unique_ptr<Gtk::Window> window_;
  StylishWebView* view_ = nullptr;
  std::unique_ptr<WebKitDom::Document> document_;
  std::unique_ptr<WebViewEditFixer> fixer_;
  int loads_ = 0;
};

struct Case {
  const char* name;
  const char* body;
  const char* caret;
  guint state;
  const char* expected;
  // Null where the caret's place is not checked.
  const char* with_caret;
};

const char* const QUOTE = "<blockquote><div>abcdef</div></blockquote>";
// Offset 3 in "abcdef" lies between "c" and "d".
const char* const AT_3 = "getSelection().collapse(document.querySelector('blockquote div').firstChild, 3);";

// Enter splits each enclosing quote at the caret and puts the new line between the halves, and a
// half with no text is dropped: offset 0 leaves nothing above, offset 6 nothing below. In the
// nested case both levels are closed and reopened, while the "x" stays above. Selecting 2 to 4
// removes "cd" first, leaving "ab" and "ef".
TEST_F(EditFixer, NewlinesInsideQuotes) {
  const Case cases[] = {
      {"Enter leaves the quote", QUOTE, AT_3, 0,
       "<blockquote><div>abc</div></blockquote><br><blockquote><div>def</div></blockquote>",
       "<blockquote><div>abc</div></blockquote>|<br><blockquote><div>def</div></blockquote>"},
      {"Shift+Enter stays in it", QUOTE, AT_3, GDK_SHIFT_MASK,
       "<blockquote><div>abc<br>def</div></blockquote>", "<blockquote><div>abc<br>|def</div></blockquote>"},
      {"Enter at the start leaves no empty quote above", QUOTE,
       "getSelection().collapse(document.querySelector('blockquote div').firstChild, 0);", 0,
       "<br><blockquote><div>abcdef</div></blockquote>", nullptr},
      {"Enter at the end puts the line after the quote", QUOTE,
       "getSelection().collapse(document.querySelector('blockquote div').firstChild, 6);", 0,
       "<blockquote><div>abcdef</div></blockquote><br>", nullptr},
      {"Enter breaks out of nested quotes at once", "<blockquote>x<blockquote><div>abcdef</div></blockquote></blockquote>",
       "getSelection().collapse(document.querySelector('blockquote blockquote div').firstChild, 3);", 0,
       "<blockquote>x<blockquote><div>abc</div></blockquote></blockquote><br>"
       "<blockquote><blockquote><div>def</div></blockquote></blockquote>",
       nullptr},
      {"a selection is replaced", QUOTE,
       "{const t = document.querySelector('blockquote div').firstChild;"
       " getSelection().setBaseAndExtent(t, 2, t, 4);}",
       0, "<blockquote><div>ab</div></blockquote><br><blockquote><div>ef</div></blockquote>", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edit(c.body, c.caret);
    // html() is evaluated as an argument, before the key is pressed, so it holds the markup to
    // compare against.
    EXPECT_EQ(body_after_key(GDK_KEY_Return, c.state, html()), c.expected);
    if (c.with_caret) {
      // The marker is typed into the document, so this comes after the markup has been compared.
      EXPECT_EQ(caret_marker(), c.with_caret);
    }
  }
}

TEST_F(EditFixer, OutsideQuotesTheEngineInserts) {
  edit("<div>abcdef</div>", "getSelection().collapse(document.querySelector('div div').firstChild, 3);");
  std::string after = body_after_key(GDK_KEY_Return, 0, html());
  // The engine's exact markup is left open. It is enough that no quote appears, that the text
  // before the caret stays whole and that something changed.
  EXPECT_EQ(after.find("blockquote"), std::string::npos);
  EXPECT_NE(after.find("abc"), std::string::npos);
  EXPECT_NE(after, "<div>abcdef</div>");
}

}  // namespace
