// The composer widget in a test window under Xvfb, with its editor in a real web view: title, send
// check, completion source, states, formatting read back through the script layer, the plain mode
// and the composed message.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/colorchooserdialog.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>

#include "mail/client/composer/composer-widget.h"
#include "mail/client/composer/contact-list-store.h"
#include "mail/client/composer/tests/composer-test-support.h"
#include "mail/client/dialogs/dialog-run.h"
#include "tests/support/gtk-input.h"

namespace {

using ComposerTest::Contacts;
using ComposerTest::eval;
using ComposerTest::wait_for;
using Halcyra::Test::run_task;
using Halcyra::Test::run_until;

// Puts a real composer widget in a window and checks it from two sides: widget state is read
// straight back, while changes in the web view's document are polled for until the expected markup
// shows. Tests that touch just the header fields open the composer without waiting for the editor.
// Formatting tests keep an order: the setting before open(), then set_body(), select() and
// activate(), with a dialog answerer put in before the action that raises the dialog. The last
// test adds a loopback server that counts connections, to show that quoted markup fetches nothing.
class Composer : public ComposerTest::ComposerCase {};

// The title takes the subject with its outer spaces trimmed, so "  Lunch  " gives "Lunch", and a
// subject of spaces counts as empty and falls back to "New Message". The window gets it through
// the title signal connected in show().
TEST_F(Composer, WindowTitleFollowsTheSubject) {
  auto& composer = open(ComposerWidget::ComposeType::NEW_MESSAGE, false);
  EXPECT_EQ(window_->get_title(), "New Message");
  composer.get_subject_entry().grab_focus();
  Halcyra::Test::type_text(*window_, "  Lunch  ");
  EXPECT_EQ(window_->get_title(), "Lunch");
  composer.set_subject("   ");
  EXPECT_EQ(window_->get_title(), "New Message");
}

// Sending needs at least one address among To, Cc and Bcc, and a bad entry in any of them blocks
// it: a good To with "nobody" in Bcc gives false. Reply-To has no say either way: alone it does
// not enable sending, and "nobody" there does not prevent it.
TEST_F(Composer, SendIsSensitiveExactlyWhenTheRecipientsAllowIt) {
  auto& composer = open(ComposerWidget::ComposeType::NEW_MESSAGE, false);
  struct Case {
    const char *to, *cc, *bcc, *reply_to;
    bool enabled;
  } cases[] = {
      {"", "", "", "", false},
      {"ann@example.org", "", "", "", true},
      {"", "", "ann@example.org", "", true},
      {"ann@example.org", "", "nobody", "", false},
      {"", "", "", "ann@example.org", false},
      {"ann@example.org, Bob <bob@example.org>", "carl@example.org", "", "nobody", true},
      {"ann@", "", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.to) + "|" + c.cc + "|" + c.bcc + "|" + c.reply_to);
    // One composer serves all the rows, so all four fields are written on each pass, the empty
    // ones too. A value left over from the row before would otherwise change the result.
    composer.set_to(c.to);
    composer.set_cc(c.cc);
    composer.set_bcc(c.bcc);
    composer.set_reply_to(c.reply_to);
    EXPECT_EQ(composer.get_send_enabled(), c.enabled);
    // The property and the toolkit action are compared separately, since a change that updates one
    // could leave the other behind.
    EXPECT_EQ(gtk_action_get_sensitive(composer.get_action("send")), c.enabled);
  }
}

TEST_F(Composer, StartsInTheStateOfItsComposeTypeAndCompletesFromTheAccount) {
  struct Case {
    ComposerWidget::ComposeType type;
    ComposerWidget::ComposerState state;
    bool recipients, subject;
  } cases[] = {
      {ComposerWidget::ComposeType::NEW_MESSAGE, ComposerWidget::ComposerState::NEW, true, true},
      {ComposerWidget::ComposeType::REPLY, ComposerWidget::ComposerState::INLINE_COMPACT, false, true},
      {ComposerWidget::ComposeType::FORWARD, ComposerWidget::ComposerState::INLINE, true, false},
  };
  for (const auto& c : cases) {
    // Each open() puts a new window in window_, which destroys the previous window and the managed
    // composer inside it. The reference is good until the next open().
    auto& composer = open(c.type, false);
    EXPECT_EQ(composer.get_state(), c.state);
    // Reads the visible flag of the container two levels above the To entry, so the check depends
    // on that nesting. An extra box around the entry would make it look at the wrong widget.
    EXPECT_EQ(composer.get_to_entry().get_parent()->get_parent()->get_visible(), c.recipients);
    EXPECT_EQ(composer.get_subject_entry().get_visible(), c.subject);
    auto store = Glib::RefPtr<ContactListStore>::cast_dynamic(composer.get_to_entry().get_completion()->get_model());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->get_contact_store(), account_->contacts);
    // The single row is the contact that SetUp() stored in the account, so the completion model is
    // filled from the account's store without any typing.
    EXPECT_EQ(store->children().size(), 1u);
  }
  // Extended fields in the compact state make the composer inline first.
  auto& reply = open(ComposerWidget::ComposeType::REPLY, false);
  // is_visible() also takes the ancestors into account, unlike the get_visible() used above. It is
  // false here even if the entry's own flag is set inside a hidden container.
  EXPECT_FALSE(reply.get_bcc_entry().is_visible());
  reply.set_show_extended(true);
  EXPECT_EQ(reply.get_state(), ComposerWidget::ComposerState::INLINE);
  EXPECT_TRUE(reply.get_bcc_entry().is_visible());
  EXPECT_TRUE(reply.get_reply_to_entry().is_visible());
}

// Each set_focus() goes to the first of To, subject and editor that is still open: To is filled,
// so the subject gets it, then the subject is filled, so the editor does. The editor must be ready
// here because the last step focuses it.
TEST_F(Composer, FocusGoesToWhatIsStillToFill) {
  auto& composer = open();
  composer.set_focus();
  EXPECT_TRUE(composer.get_to_entry().is_focus());
  composer.set_to("ann@example.org");
  composer.set_focus();
  EXPECT_TRUE(composer.get_subject_entry().is_focus());
  composer.set_subject("Hi");
  composer.set_focus();
  EXPECT_TRUE(gtk_widget_is_focus(composer.get_editor()));
}

TEST_F(Composer, FormattingChangesTheDocument) {
  settings_->set_boolean("compose-as-html", true);
  open();
  struct Case {
    const char* action;
    const char* start;
    const char* selector;
    const char* expected;
  } cases[] = {
      {"bold", "<div>one two</div>", "div", "<div><b>one two</b></div>"},
      {"italic", "<div>one two</div>", "div", "<div><i>one two</i></div>"},
      {"indent", "<div>one</div>", "div", "<blockquote type=\"cite\"><div>one</div></blockquote>"},
      {"outdent", "<blockquote type=\"cite\"><div>one</div></blockquote>", "div", "<div>one</div>"},
  };
  // One composer is reused, and set_body() replaces the whole body, so no row sees the markup of
  // the one before. Indent and outdent are each other's inverse: the result of the one is the
  // starting markup of the other.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    set_body(c.start);
    select(c.selector);
    std::string before = body();
    activate(c.action);
    // The body is polled because the change is made in the web view's document and may arrive
    // after activate() has returned.
    EXPECT_EQ(wait_for(composer_->get_document(), "return document.getElementById('message-body').innerHTML;",
                       c.expected),
              c.expected);
    (void)before;
  }
  // An indentation already in a reopened draft stays an indentation.
  set_body("<blockquote style=\"margin: 0 0 0 40px; border: none; padding: 0px;\"><div>kept</div></blockquote><div>x</div>");
  // The style comes back with the border declaration moved to the end and without its space, so
  // the text differs from what was set. What matters is that the margin survives and that the
  // element gains no cite type, which would make it a quote.
  EXPECT_EQ(body(), "<blockquote style=\"margin: 0 0 0 40px; padding: 0px; border:none;\"><div>kept</div></blockquote><div>x</div>");
}

TEST_F(Composer, LinkDialogCreatesAndRemovesLinks) {
  settings_->set_boolean("compose-as-html", true);
  open();
  set_body("<div>site</div>");
  select("div");
  bool ok_insensitive_for_spaces = false;
  // The answerer has to be in place before the action is activated, as it stands in for the user
  // when the dialog comes up. It captures locals of this test by reference, and TearDown() removes
  // it.
  Dialogs::set_answerer_for_testing([&](Gtk::Dialog& dialog) {
    auto* area = dialog.get_content_area();
    Gtk::Entry* entry = nullptr;
    for (auto* child : area->get_children())
      if (auto* e = dynamic_cast<Gtk::Entry*>(child)) entry = e;
    // A failed assertion here leaves just the lambda, not the test, and the dialog then gets no
    // response from it.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->get_text(), "http://");
    entry->set_text("   ");
    // Text made of spaces must not be accepted as a link. The flag starts as false, so the check
    // after the action also fails if the answerer was never called.
    ok_insensitive_for_spaces = !dialog.get_widget_for_response(Gtk::RESPONSE_OK)->is_sensitive();
    entry->set_text("http://example.org/");
    dialog.response(Gtk::RESPONSE_OK);
  });
  activate("insertlink");
  EXPECT_EQ(wait_for(composer_->get_document(), "return document.getElementById('message-body').innerHTML;",
                     "<div><a href=\"http://example.org/\">site</a></div>"),
            "<div><a href=\"http://example.org/\">site</a></div>");
  EXPECT_TRUE(ok_insensitive_for_spaces);

  // Inside the link the dialog offers Remove, which unlinks the text.
  select("a");
  bool had_remove = false;
  Dialogs::set_answerer_for_testing([&](Gtk::Dialog& dialog) {
    // The lookup gives null when the dialog has no button for that response, so this tells whether
    // Remove was offered at all.
    had_remove = dialog.get_widget_for_response(Gtk::RESPONSE_REJECT) != nullptr;
    dialog.response(Gtk::RESPONSE_REJECT);
  });
  activate("insertlink");
  EXPECT_EQ(wait_for(composer_->get_document(), "return document.getElementById('message-body').innerHTML;",
                     "<div>site</div>"),
            "<div>site</div>");
  EXPECT_TRUE(had_remove);
}

TEST_F(Composer, ColourChooserColoursTheSelection) {
  settings_->set_boolean("compose-as-html", true);
  open();
  set_body("<div>red</div>");
  select("div");
  Dialogs::set_answerer_for_testing([](Gtk::Dialog& dialog) {
    auto* chooser = dynamic_cast<Gtk::ColorChooserDialog*>(&dialog);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->get_title(), "Select Color");
    // The colour is set before the OK response so that it is the dialog's choice when the dialog
    // ends. Full red, 255,0,0, then shows up in the document as #ff0000.
    chooser->set_rgba(Gdk::RGBA("rgb(255,0,0)"));
    dialog.response(Gtk::RESPONSE_OK);
  });
  activate("color");
  EXPECT_EQ(wait_for(composer_->get_document(), "return document.getElementById('message-body').innerHTML;",
                     "<div><font color=\"#ff0000\">red</font></div>"),
            "<div><font color=\"#ff0000\">red</font></div>");
}

TEST_F(Composer, PlainModeHidesFormattingAndIsRemembered) {
  settings_->set_boolean("compose-as-html", true);
  auto& composer = open();
  const char* const formatting[] = {"bold", "italic", "underline", "strikethrough", "insertlink", "removeformat"};
  for (const char* name : formatting) EXPECT_TRUE(gtk_action_get_visible(composer.get_action(name))) << name;
  // The counts follow the mode: 13 entries with formatting and 3 without. Adding or removing a
  // menu entry means changing these numbers.
  EXPECT_EQ(composer.get_options_menu().get_children().size(), 13u);
  composer.set_compose_as_html(false);
  for (const char* name : formatting) EXPECT_FALSE(gtk_action_get_visible(composer.get_action(name))) << name;
  // set_compose_as_html() writes the setting as well as changing this composer, which is how the
  // mode is remembered.
  EXPECT_FALSE(settings_->get_boolean("compose-as-html"));
  EXPECT_EQ(composer.get_options_menu().get_children().size(), 3u);
  // The mode reaches the page as a class on the document's body element, so it is polled there.
  // Going back to HTML clears the class again.
  EXPECT_EQ(wait_for(composer.get_document(), "return document.body.className;", "plain"), "plain");
  // Formatting keys change nothing in plain mode.
  set_body("<div>plain</div>");
  select("div");
  activate("bold");
  EXPECT_EQ(body(), "<div>plain</div>");
  composer.set_compose_as_html(true);
  EXPECT_TRUE(settings_->get_boolean("compose-as-html"));
  EXPECT_EQ(wait_for(composer.get_document(), "return document.body.className;", ""), "");
}

TEST_F(Composer, ComposedEmailHasFlowedTextAndHtmlParts) {
  struct Case {
    const char* name;
    bool html;
    const char* body;
    const char* text;
    const char* expected_html;
  } cases[] = {
      {"plain words", true, "<div>Hello there</div>", "Hello there\n", "<div>Hello there</div>"},
      {"a quote", true, "<div>Me</div><blockquote type=\"cite\"><div>You</div></blockquote>", "Me\n> You\n",
       "<div>Me</div><blockquote type=\"cite\"><div>You</div></blockquote>"},
      {"bold stays in the HTML only", true, "<div><b>Bold</b> text</div>", "Bold text\n", "<div><b>Bold</b> text</div>"},
      {"plain mode sends no HTML", false, "<div><i>Only</i> text</div>", "Only text\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The setting is written before open(), so the new composer starts in the mode of its row.
    settings_->set_boolean("compose-as-html", c.html);
    auto& composer = open();
    set_body(c.body);
    composer.set_to("Ann <ann@example.org>");
    composer.set_subject("Fixture");
    auto email = run_task(composer.get_composed_email(Glib::DateTime::create_utc(2026, 1, 2, 3, 4, 5)));
    ASSERT_TRUE(email);
    EXPECT_EQ(email->get_subject().value_or(""), "Fixture");
    ASSERT_TRUE(email->get_to());
    EXPECT_EQ(email->get_to()->to_rfc822_string(), "Ann <ann@example.org>");
    EXPECT_EQ(email->get_body_text().value_or("<none>"), c.text);
    if (c.expected_html)
      EXPECT_EQ(email->get_body_html().value_or("<none>"), c.expected_html);
    else
      EXPECT_FALSE(email->get_body_html());
  }
}

}  // namespace

namespace {

// A loopback HTTP server on the main loop that answers every request with an empty style sheet.
class StyleServer {
 public:
  StyleServer() {
    service_ = g_socket_service_new();
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free port. The address really in use comes back in `bound`,
    // and the port for url() is read from that.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                  nullptr, &bound, nullptr);
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_object_unref(address);
    g_object_unref(loopback);
    g_signal_connect(service_, "incoming", G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*,
                                                          gpointer self) {
                       // Counted as soon as a connection arrives, whatever is asked for. The
                       // handler runs from the main loop, so the count moves while the test is
                       // waiting in it.
                       ++static_cast<StyleServer*>(self)->connections_;
                       const char reply[] = "HTTP/1.0 200 OK\r\nContent-Type: text/css\r\nContent-Length: 0\r\n\r\n";
                       g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), reply,
                                                 sizeof reply - 1, nullptr, nullptr, nullptr);
                       g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
                       return FALSE;
                     }),
                     this);
    g_socket_service_start(service_);
  }
  ~StyleServer() {
    // Stopping ends the accepting but leaves the listening socket open, so that is closed as well.
    // The signal handler holds a plain pointer to this object and must not run once it is gone.
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/quoted.css"; }
  int connections() const { return connections_; }

 private:
  GSocketService* service_;
  guint16 port_ = 0;
  int connections_ = 0;
};

TEST_F(Composer, QuotedContentLoadsNothingFromOutside) {
  StyleServer server;
  auto& composer = open();
  set_body("<div>Me</div><blockquote type=\"cite\"><div>quoted</div></blockquote>");
  // A style sheet in quoted mail, as a reply or a reopened draft brings it in.
  eval(composer.get_document(),
       "const url = '" + server.url() + "';"
       "window.sheetResult = ''; const l = document.createElement('link'); l.rel = 'stylesheet';"
       "l.href = url; l.addEventListener('load', () => { window.sheetResult = 'load'; });"
       "l.addEventListener('error', () => { window.sheetResult = 'error'; });"
       "document.querySelector('blockquote').appendChild(l); return '';");
  std::string result;
  // The page's variable stays empty until one of the two listeners sets it, so a non-empty value
  // means the load has been decided.
  ASSERT_TRUE(run_until([&] { return !(result = eval(composer.get_document(), "return window.sheetResult;")).empty(); }));
  EXPECT_EQ(result, "error");
  // The error event alone could also come from a failed request. With no connection counted, the
  // load was stopped before it reached the server, which would have answered with a valid style
  // sheet.
  EXPECT_EQ(server.connections(), 0);
}

}  // namespace
