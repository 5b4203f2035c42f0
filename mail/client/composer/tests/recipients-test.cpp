// Recipient fields under Xvfb: parsing and marking of addresses, and completion from the account's
// contacts driven by real key events.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/main.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "mail/client/composer/contact-entry-completion.h"
#include "mail/client/composer/contact-list-store.h"
#include "mail/client/composer/email-entry.h"
#include "mail/client/composer/tests/composer-test-support.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::drain_main_loop;
using Halcyra::Test::run_until;

using ComposerTest::Contacts;
using ComposerTest::init_gtk;

// The last argument ranks a contact: the store test below expects 90, 80 and 60 in that order and
// no 59, so the rare and edge contacts stand on either side of the cut. Bob's name and address
// both have a word starting with "bo", which lets one key mark both.
std::shared_ptr<Contacts> make_contacts() {
  auto store = std::make_shared<Contacts>();
  store->update_contacts({
      Mirel::Contact::create("bob.stone@example.org", std::string("Robert Bolt"), 80),
      Mirel::Contact::create("ann@example.org", std::string("Ann <Smith> & Co"), 90),
      Mirel::Contact::create("rare@example.org", std::string("Boris Rare"), 59),
      Mirel::Contact::create("edge@example.org", std::string("Bodo Edge"), 60),
  });
  return store;
}

class Recipients : public ::testing::Test {
 protected:
  // Key events are sent to the window, not to the entry, so the window must be viewable and `to`
  // must hold the focus before a test types anything.
  void SetUp() override {
    window.add(box);
    box.pack_start(to);
    box.pack_start(next);
    window.show_all();
    run_until([&] { return window.get_window() && window.get_window()->is_viewable(); });
    window.present();
    to.grab_focus();
    drain_main_loop();
  }
  // The rows' contacts' addresses in list order.
  static std::vector<std::string> listed(const Glib::RefPtr<ContactListStore>& store) {
    std::vector<std::string> out;
    for (const auto& row : store->children())
      out.push_back(std::shared_ptr<Mirel::Contact>(row[ContactListStore::columns().contact_object])->get_email());
    return out;
  }

  // Members are constructed in declaration order, so this one has to stay ahead of the widgets:
  // its constructor initialises GTK before the window is created.
  struct GtkReady {
    GtkReady() { init_gtk(); }
  } gtk_ready;
  Gtk::Window window;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
  EmailEntry to{&box};
  // Packed after `to`, this entry is where Tab takes the focus, which lets the tests see that the
  // focus moved.
  Gtk::Entry next;
};

TEST_F(Recipients, TextIsParsedAndInvalidAddressesMarked) {
  struct Case {
    const char* text;
    int count;
    bool valid_or_empty;
    bool empty;
  } cases[] = {
      {"", 0, true, true},
      {"   ", 0, true, true},
      {"ann@example.org", 1, true, false},
      // A pasted list becomes one recipient per address.
      {"Ann <ann@example.org>, bob@example.org,\"Carl, Jr\" <carl@example.org>", 3, true, false},
      {"ann@example.org, nobody", 2, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared for each row, so that the last check sees only what this row's set_text() did.
    to.modified = false;
    to.set_text(c.text);
    // The address list may be null when there is no text, which counts as zero recipients here.
    EXPECT_EQ(to.get_addresses() ? to.get_addresses()->get_size() : 0, c.count);
    EXPECT_EQ(to.get_valid_or_empty(), c.valid_or_empty);
    EXPECT_EQ(to.get_empty(), c.empty);
    EXPECT_EQ(to.get_style_context()->has_class("error"), !c.valid_or_empty);
    EXPECT_EQ(to.get_text(), c.text) << "typed text is kept as typed";
    // The empty row is exempt: it puts empty text into an entry that is already empty, so no
    // change need be noted. The row of blanks must still set the flag.
    EXPECT_TRUE(to.modified || !*c.text);
  }
}

TEST_F(Recipients, PastedListBecomesSeparateRecipients) {
  Gtk::Clipboard::get()->set_text("Ann <ann@example.org>, Bob Stone <bob.stone@example.org>");
  g_signal_emit_by_name(to.gobj(), "paste-clipboard");
  // GTK hands over the clipboard text asynchronously, so the entry may still be empty when the
  // signal returns. The null check covers that time.
  ASSERT_TRUE(run_until([&] { return to.get_addresses() && to.get_addresses()->get_size() == 2; }));
  EXPECT_EQ(to.get_addresses()->get(0)->get_address(), "ann@example.org");
  EXPECT_EQ(to.get_addresses()->get(1)->get_address(), "bob.stone@example.org");
  EXPECT_TRUE(to.get_valid_or_empty());
}

TEST_F(Recipients, AddressesSetFromOutsideRewriteTheText) {
  to.modified = false;
  // The uneven spacing is deliberate: the text must be written anew from the parsed addresses,
  // with single spaces and ", " between them, not copied from the input.
  to.set_addresses(Mirel::RFC822::MailboxAddresses::create_from_rfc822_string("Ann   <ann@example.org>,bob@example.org"));
  EXPECT_EQ(to.get_text(), "Ann <ann@example.org>, bob@example.org");
  EXPECT_TRUE(to.modified);
  EXPECT_FALSE(to.get_empty());
  to.set_addresses(nullptr);
  EXPECT_EQ(to.get_text(), "");
  EXPECT_TRUE(to.get_empty());
}

TEST_F(Recipients, StoreListsImportantContactsInOrder) {
  auto contacts = make_contacts();
  auto store = ContactListStore::create(contacts);
  EXPECT_EQ(listed(store), (std::vector<std::string>{"ann@example.org", "bob.stone@example.org", "edge@example.org"}));
  // The contacts change after the list store was made, so this checks that the store follows its
  // source and puts the new top rank first.
  contacts->update_contacts({Mirel::Contact::create("zed@example.org", std::string("Zed"), 100)});
  EXPECT_EQ(listed(store).front(), "zed@example.org");
  // Markup characters of names show as text.
  for (const auto& row : store->children()) {
    if (std::shared_ptr<Mirel::Contact>(row[ContactListStore::columns().contact_object])->get_email() == "ann@example.org") {
      Glib::ustring markup = row[ContactListStore::columns().contact_markup_name];
      // The name holds characters special in an address, so it is shown in quotes, and quotes,
      // angle brackets and ampersand are all escaped for markup.
      EXPECT_EQ(markup.raw(), "&quot;Ann &lt;Smith&gt; &amp; Co&quot; &lt;ann@example.org&gt;");
    }
  }
}

TEST_F(Recipients, CurrentAddressIsThePieceAtTheCursor) {
  // Offset 19 is the end of the text: 15 characters of address, a comma, a space and "bo".
  auto a = ContactEntryCompletion::find_current_address("ann@example.org, bo", 19);
  EXPECT_EQ(a.pieces.size(), 2u);
  EXPECT_EQ(a.index, 1u);
  EXPECT_EQ(a.key, "bo");
  EXPECT_EQ(a.remainder, "");
  // Offset 7 falls after "BO": the key is what precedes the cursor in the piece, lowercased, and
  // the remainder runs up to the next comma.
  auto b = ContactEntryCompletion::find_current_address("ann, BOxyz, c", 7);
  EXPECT_EQ(b.index, 1u);
  EXPECT_EQ(b.key, "bo");
  EXPECT_EQ(b.remainder, "xyz");
  auto c = ContactEntryCompletion::find_current_address("", 0);
  // Empty text gives one empty piece, not none, so index 0 has a piece to refer to.
  EXPECT_EQ(c.pieces, std::vector<std::string>{""});
  EXPECT_EQ(c.key, "");
}

TEST_F(Recipients, PrefixMatchBoldsWordStarts) {
  struct Case {
    const char* needle;
    const char* haystack;
    bool matched;
    const char* highlighted;
  } cases[] = {
      {"bo", "Robert Bolt", true, "Robert <b>Bo</b>lt"},
      {"ob", "Robert Bolt", false, "Robert Bolt"},
      {"BO", "bob.bolt@x.org", true, "<b>bo</b>b.<b>bo</b>lt@x.org"},
      {"e\xcc\x81", "\xc3\x89mile", true, "<b>E\xcc\x81</b>mile"},
      {"co", "Ann & Co", true, "Ann &amp; <b>Co</b>"},
      {"", "Ann", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.needle);
    std::string out;
    // A miss such as "ob", which sits only inside a word, returns the haystack unmarked, while an
    // empty needle returns an empty string. The accented row shows that composed and decomposed
    // letters match and that the result comes out decomposed.
    EXPECT_EQ(ContactEntryCompletion::prefix_match(c.needle, c.haystack, out), c.matched);
    EXPECT_EQ(out, c.highlighted);
  }
}

TEST_F(Recipients, TabAcceptsTheContactUnderThePopupCursor) {
  auto store = ContactListStore::create(make_contacts());
  auto completion = ContactEntryCompletion::create(store);
  to.set_completion(completion);
  Halcyra::Test::type_text(window, "ann@example.org, bo");
  ASSERT_EQ(to.get_text(), "ann@example.org, bo");
  // The popup has matched once its rows carry the bold markup for the key.
  Glib::ustring markup;
  ASSERT_TRUE(run_until([&] {
    for (const auto& row : store->children()) {
      std::shared_ptr<Mirel::Contact> contact = row[ContactListStore::columns().contact_object];
      if (contact->get_email() == "bob.stone@example.org") markup = row[ContactListStore::columns().contact_markup_name];
    }
    return markup.find("<b>") != Glib::ustring::npos;
  }));
  EXPECT_EQ(markup, "Robert <b>Bo</b>lt &lt;<b>bo</b>b.stone@example.org&gt;");
  // The popup is a toplevel window of its own. Down has a row to move to only once it is open, so
  // the marked rows alone are not enough to go on.
  ASSERT_TRUE(run_until([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w->get_window_type() == Gtk::WINDOW_POPUP && w->get_visible()) return true;
    return false;
  })) << "the completion popup did not open";
  // One Down reaches Bob: Ann does not match "bo", and Bodo Edge, who does, ranks lower.
  Halcyra::Test::press_key(window, GDK_KEY_Down);
  drain_main_loop();
  Halcyra::Test::press_key(window, GDK_KEY_Tab);
  drain_main_loop();
  EXPECT_EQ(to.get_text(), "ann@example.org, Robert Bolt <bob.stone@example.org>, ");
  // The cursor position counts characters, not bytes, hence the UTF-8 length.
  EXPECT_EQ(to.get_position(), static_cast<int>(g_utf8_strlen(to.get_text().c_str(), -1)));
  EXPECT_TRUE(next.has_focus());
  // The separator left after the accepted contact does not count as a third recipient.
  EXPECT_EQ(to.get_addresses()->get_size(), 2);
}

// No completion is attached here, so Tab has nothing to accept and the typed text must stay
// without a separator added.
TEST_F(Recipients, TabWithoutRememberedRowOnlyMovesFocus) {
  Halcyra::Test::type_text(window, "x@y.org");
  Halcyra::Test::press_key(window, GDK_KEY_Tab);
  EXPECT_EQ(to.get_text(), "x@y.org");
  EXPECT_TRUE(next.has_focus());
}

}  // namespace
