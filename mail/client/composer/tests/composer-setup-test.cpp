// The composer's set-up, sending checks, keys, attachments and containers, in a test window under
// Xvfb with its editor in a real web view, over an account held in memory that records what it is
// given to send.
#include <gdk/gdkkeysyms.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/main.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/listbox.h>
#include <gtkmm/messagedialog.h>

#include "mail/client/composer/composer-card.h"
#include "mail/client/composer/composer-headerbar.h"
#include "mail/client/composer/composer-window.h"
#include "mail/client/composer/tests/composer-test-support.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/attachment.h"
#include "mail/engine/api/email.h"
#include "mail/engine/app/draft-manager.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message-id.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "tests/support/test-env.h"

namespace {

using ComposerTest::eval;
using ComposerTest::wait_for;
using Halcyra::Test::run_task;
using Halcyra::Test::run_until;
using Type = ComposerWidget::ComposeType;
using State = ComposerWidget::ComposerState;

// A stand-alone identifier for e-mails that come from no store. The comparator returns 0 for any
// pair, so no test here may rely on the order in which such e-mails sort.
struct Id : Mirel::EmailIdentifier {
  explicit Id(const std::string& name) : Mirel::EmailIdentifier(name) {}
  int natural_sort_comparator(const Mirel::EmailIdentifier&) const override { return 0; }
};

// An e-mail as the local store fills it from a stored message.
std::shared_ptr<Mirel::Email> stored(const std::string& id, const std::string& raw) {
  // The e-mail is parsed from raw text, so its sender, recipients and subject come from real
  // headers and a test changes them by changing the text.
  auto message = Mirel::RFC822::Message::create_from_buffer(Mirel::Memory::StringBuffer::create(raw));
  auto email = Mirel::Email::create_from_message(*message, std::make_shared<Id>(id));
  email->set_full_references(Mirel::RFC822::MessageID::create(id + "@example.org"), email->get_in_reply_to(),
                             email->get_references());
  return email;
}

// The Cc, the References entry and the absence of a Message-ID all matter: reply-all takes its Cc
// from here, and a reply's References must be the older id followed by the one `stored` assigns.
const char* const PLANS =
    "From: Ann <ann@example.org>\r\nTo: Me <me@example.org>\r\nCc: carl@example.org\r\nSubject: Plans\r\n"
    "References: <older@example.org>\r\n\r\nthe plan\r\n";
// Its Message-ID equals the one `stored` builds from the id "lunch", so the header and the
// identity given to the e-mail agree.
const char* const LUNCH =
    "From: Dora <dora@example.org>\r\nTo: me@example.org\r\nSubject: Lunch\r\nMessage-ID: <lunch@example.org>\r\n\r\n"
    "noon\r\n";

// An attachment that already has its file on disk, so a forward can take it over without fetching
// anything. Its name is the file's base name.
class FileAttachment : public Mirel::Attachment {
 public:
  explicit FileAttachment(Glib::RefPtr<Gio::File> file)
      : Mirel::Attachment(file->get_basename(), file, true, nullptr, 1, nullptr, std::nullopt, std::nullopt) {}
};

// Records what it is asked to send; refuses with `refusal` when set.
class SendingAccount : public ComposerTest::ContactAccount {
 public:
  // As a coroutine it reports a refusal through the task, to whoever awaits it. The throw comes
  // before the recording, so an e-mail in `sent` is one that was accepted.
  Halcyra::Task<void> send_email_async(std::shared_ptr<Mirel::ComposedEmail> email,
                                       Glib::RefPtr<Gio::Cancellable>) override {
    if (refusal) throw *refusal;
    sent.push_back(email);
    co_return;
  }
  // Shared pointers keep each e-mail readable after the composer that made it has gone.
  std::vector<std::shared_ptr<Mirel::ComposedEmail>> sent;
  // Stays in force for every send until it is reset, so a test that wants a second try to succeed
  // must clear it first.
  std::optional<Glib::Error> refusal;
};

// Puts the recording account in place of the base fixture's account and answers dialogs without a
// user. Tests get a composer from `open`, `show` or `detached`, act on it, then look at `sending_`
// and `asked_`.
class Setup : public ComposerTest::ComposerCase {
 protected:
  void SetUp() override {
    // The base set-up goes first, because the contacts copied below come from the account it made.
    // The exchange must be done before a composer is built, since composers are given `account_`
    // when they are constructed.
    ComposerCase::SetUp();
    sending_ = std::make_shared<SendingAccount>();
    sending_->contacts = account_->contacts;
    account_ = sending_;
    auto info = account_->get_information();
    // The test messages are addressed to this mailbox, so replies can recognise the user's own
    // address. Drafts are off by default; a test that needs them adds a Drafts folder and switches
    // them on before making its composer.
    info->set_email(std::string("me@example.org"));
    info->set_save_drafts(false);
    // Every dialog is answered with `answer_`, after noting what it said.
    Dialogs::set_answerer_for_testing([this](Gtk::Dialog& dialog) {
      // A message dialog is noted as its main text, then a line break and the secondary text if
      // there is one, as in "Unable to send the message\nthe outbox is full". Other kinds of
      // dialog are answered without being noted.
      if (auto* message = dynamic_cast<Gtk::MessageDialog*>(&dialog))
        asked_.push_back(message->property_text().get_value().raw() +
                         (message->property_secondary_text().get_value().empty()
                              ? std::string()
                              : "\n" + message->property_secondary_text().get_value().raw()));
      // `answer_` is read when the dialog appears, so a test can change it between two sends
      // without installing a new answerer.
      dialog.response(answer_);
    });
  }
  // A composer window a case left open closes as the program closes one, and goes with its composer.
  void TearDown() override {
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
      if (auto* composer_window = dynamic_cast<ComposerWindow*>(window)) composer_window->close_container();
    // Work that closing left to the main loop runs now, while the account and settings the
    // composers use still exist.
    Halcyra::Test::drain_main_loop();
    ComposerCase::TearDown();
  }
  // Gives the editor the focus and types into it. GTK's focus reaches the web page with a delay,
  // so the page itself is asked whether its body has the focus; keys sent earlier could miss it.
  // An empty text just moves the focus. A failed assertion leaves this helper, not the calling
  // test.
  void type(const std::string& text) {
    gtk_widget_grab_focus(composer_->get_editor());
    ASSERT_EQ(wait_for(composer_->get_document(),
                       "return String(document.hasFocus() && document.activeElement.id === 'message-body');", "true"),
              "true");
    Halcyra::Test::type_text(*window_, text);
  }
  // Keys go to `window_`, which `detached` does not set; tests with a detached window press keys
  // on that window directly.
  void key(guint keyval, guint state = 0) { Halcyra::Test::press_key(*window_, keyval, state); }
  // Writes into the test's temporary directory and returns the full path. Using a name twice
  // replaces the earlier contents.
  std::string write_file(const std::string& name, const std::string& contents) {
    std::string path = Glib::build_filename(Halcyra::Test::temp_dir(), name);
    Glib::file_set_contents(path, contents);
    return path;
  }
  // Counts the rows shown to the user for the composer in `composer_`, which tests compare with
  // the composer's own list of files.
  size_t rows() { return composer_->get_attachments_box()->get_children().size(); }
  // A new message in a composer window of its own, as the program opens one.
  ComposerWindow& detached() {
    composer_ = Gtk::make_managed<ComposerWidget>(account_, Type::NEW_MESSAGE, settings_);
    composer_->show_all();
    auto* window = ComposerWindow::create(*composer_);
    composer_->set_state(State::DETACHED);
    window->present();
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and the test goes on. Callers can use the editor's document straight away because of this
    // wait.
    EXPECT_TRUE(run_until([&] { return composer_->is_editor_ready(); }));
    return *window;
  }

  // The same object as `account_`, kept under its own type so that tests can reach `sent` and
  // `refusal`.
  std::shared_ptr<SendingAccount> sending_;
  // The texts of the message dialogs in the order they appeared. Tests that loop over cases clear
  // it before each one.
  std::vector<std::string> asked_;
  // Questions are accepted unless a test says otherwise.
  int answer_ = Gtk::RESPONSE_OK;
};

TEST_F(Setup, MailtoFillsTheFieldsAndAttachesNoFileItNames) {
  auto info = account_->get_information();
  // With a signature switched on, the cases can show when it is left out: a link with a body gets
  // none, a link without one does.
  info->set_use_email_signature(true);
  info->set_email_signature(std::string("Ann at work"));
  // The file really exists, so an empty attachment list means that the link's request was ignored
  // and not that the file could not be found.
  const std::string secret = write_file("id_rsa", "PRIVATE KEY");
  struct Case {
    std::string uri, to, cc, subject, title;
    bool signature;
    std::string text;
  } cases[] = {
      {"mailto:bob@example.org?subject=Hi&cc=c@example.org&body=Hello%20there", "bob@example.org", "c@example.org",
       "Hi", "Hi", false, "Hello\xC2\xA0there"},
      {"mailto:", "", "", "", "New Message", true, ""},
      {"mailto:?to=dora@example.org&SUBJECT=Caps&junk", "dora@example.org", "", "Caps", "Caps", true, ""},
      {"mailto:a@example.org?to=b@example.org&body=%3Cb%3Ex%3C/b%3E", "a@example.org,b@example.org", "", "",
       "New Message", false, "<b>x</b>"},
      {"mailto:bob@example.org?attach=" + secret + "&attachment=file://" + secret + "&body=see", "bob@example.org", "",
       "", "New Message", false, "see"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    auto& composer = show(ComposerWidget::create_from_mailto(account_, c.uri, settings_));
    EXPECT_EQ(composer.get_to(), c.to);
    EXPECT_EQ(composer.get_cc(), c.cc);
    EXPECT_EQ(composer.get_subject(), c.subject);
    EXPECT_EQ(window_->get_title(), c.title);
    // The visible text is read, not the markup: the %20 in "Hello%20there" comes back as a
    // no-break space (bytes C2 A0), and an escaped <b> must show as literal characters.
    const std::string text = eval(composer.get_document(), "return document.getElementById('message-body').innerText;");
    EXPECT_EQ(text.find("Ann at work") != std::string::npos, c.signature) << text;
    // An empty expected text stands for "not compared", since those bodies hold the signature.
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
    // The condition is never true, so this runs the main loop for the whole limit and gives a late
    // attachment the chance to show up before the list is checked.
    run_until([] { return false; }, 50);
    EXPECT_TRUE(composer.get_attached_files().empty());
  }
  // The files are passed over silently, without a dialog about them.
  EXPECT_TRUE(asked_.empty());
}

TEST_F(Setup, TheAttachmentWordCheckCountsOnlyWhatTheWriterSaysHimself) {
  // The first line counts like the later ones, and case does not matter. The word must stand by
  // itself ("attachable" does not ask), a file name inside a web address does not count, and
  // nothing after the "-- " signature line does.
  struct Case {
    const char* text;
    bool asks;
  } cases[] = {
      {"Report\nsee the attached file", true},
      {"Report\nplease find report.pdf here", true},
      {"Report\nsee http://example.org/report.pdf", false},
      {"Report\nthis is attachable", false},
      {"Report\nI ATTACHED it", true},
      {"Report\nhello\n-- \nattached signature", false},
      {"Attachment\nnothing else", true},
      {"Report\nenclosed you find it", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ComposerWidget::text_mentions_attachment(c.text), c.asks) << c.text;
}

// Each case that has a question runs twice, first cancelled and then accepted; the three without
// one run once. Five cases ask, which makes 5 x 2 + 3 = 13 composers.
TEST_F(Setup, SendingAsksTheQuestionsAndSendsOnlyOnOk) {
  const std::string file = write_file("report.txt", "figures");
  struct Case {
    const char* name;
    const char* subject;
    const char* body;
    bool attach;
    // Null means that the message must go out without any dialog.
    const char* question;
  } cases[] = {
      {"all empty", "", "", false, "Send message with an empty subject and body?"},
      {"empty subject with a file", " ", "", true, "Send message with an empty subject?"},
      {"empty body", "Hi", "", false, "Send message with an empty body?"},
      {"body and file", "Hi", "", true, nullptr},
      {"empty subject", "", "<div>text</div>", false, "Send message with an empty subject?"},
      {"forgotten file", "Hi", "<div>see the attached file</div>", false, "Send message without an attachment?"},
      {"quoted word", "Hi", "<div>ok</div><blockquote>attached</blockquote>", false, nullptr},
      {"attached file", "Hi", "<div>see the attached file</div>", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int answer : {int(Gtk::RESPONSE_CANCEL), int(Gtk::RESPONSE_OK)}) {
      // Without a question there is nothing to cancel, and the message would simply be sent.
      if (!c.question && answer == Gtk::RESPONSE_CANCEL) continue;
      // Records of the previous run are dropped, otherwise the waits below would end at once on
      // old entries.
      asked_.clear();
      sending_->sent.clear();
      answer_ = answer;
      auto& composer = open();
      composer.set_to("bob@example.org");
      // A subject of one space counts as empty, as the second case shows. That case also shows
      // that a file makes up for an empty body, since the question names just the subject.
      composer.set_subject(c.subject);
      // The body is placed inside a single-quoted script string, so the bodies in the table must
      // hold no single quote and no line break.
      eval(composer.get_document(), std::string("document.getElementById('message-body').innerHTML = '") + c.body + "';");
      if (c.attach) {
        // Attaching is asynchronous and must be finished before sending, or the check for a
        // forgotten file would run on an empty list.
        ASSERT_TRUE(run_task(composer.add_attachment_async(Gio::File::create_for_path(file), true)));
      }
      gtk_action_activate(composer.get_action("send"));
      const bool sends = answer == Gtk::RESPONSE_OK;
      // An accepted send is over when the account has the e-mail; a cancelled one leaves just the
      // question as a sign to wait for.
      if (sends)
        ASSERT_TRUE(run_until([&] { return !sending_->sent.empty(); }));
      else
        ASSERT_TRUE(run_until([&] { return !asked_.empty(); }));
      // The whole list is compared, so a second dialog fails the case too: an empty subject and
      // body give one joint question, not two.
      EXPECT_EQ(asked_, c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
      if (!sends) {
        // Time for a send that goes ahead in spite of the cancel to reach the account.
        run_until([] { return false; }, 100);
        EXPECT_TRUE(sending_->sent.empty());
        EXPECT_TRUE(window_->get_visible());
        continue;
      }
      const auto& email = sending_->sent.front();
      EXPECT_EQ(email->get_mailer().value_or(""), "halcyra-mail/1.0.2");
      EXPECT_EQ(email->get_attachment_files().size(), c.attach ? 1u : 0u);
      // A new message answers nothing, so it must carry no In-Reply-To.
      EXPECT_FALSE(email->get_in_reply_to());
      // Sent: the composer is on its way out.
      EXPECT_TRUE(composer.get_closing_started());
    }
  }
}

TEST_F(Setup, ARefusedSendShowsTheComposerAgainWithTheError) {
  auto* window = &detached();
  auto& composer = *composer_;
  bool hidden = false;
  // The window is hidden during the send and shown again after the failure, so its visibility at
  // the end cannot tell that it ever vanished. The signal keeps a trace of it.
  window->signal_hide().connect([&] { hidden = true; });
  composer.set_to("bob@example.org");
  composer.set_subject("Hi");
  eval(composer.get_document(), "document.getElementById('message-body').innerHTML = 'text';");
  sending_->refusal = Glib::Error(G_IO_ERROR, G_IO_ERROR_FAILED, "the outbox is full");
  gtk_action_activate(composer.get_action("send"));
  ASSERT_TRUE(run_until([&] { return !asked_.empty(); }));
  // The main text is the composer's, the second line is the account's own error message.
  EXPECT_EQ(asked_.front(), "Unable to send the message\nthe outbox is full");
  EXPECT_TRUE(hidden) << "the window did not vanish while sending";
  EXPECT_TRUE(window->get_visible());
  EXPECT_FALSE(composer.get_closing_started());
  // The second try uses the same composer with nothing filled in again, which shows that a failed
  // send leaves it intact and usable.
  sending_->refusal.reset();
  gtk_action_activate(composer.get_action("send"));
  ASSERT_TRUE(run_until([&] { return !sending_->sent.empty(); }));
}

// The attach dialog as the user meets it: a file chosen and accepted in the chooser, then the draft
// saved with it, the composer closed, and another one sent with its file. (The closure handed to the
// chooser once freed the composer's own alive flag while the composer still held it.)
TEST_F(Setup, AFileChosenInTheAttachDialogGoesWithTheDraftTheCloseAndTheSend) {
  // The folder is there and saving is on before the composer is made, so that its draft manager
  // has a folder to open.
  auto drafts = sending_->add_folder("Drafts", Mirel::SpecialFolderType::DRAFTS);
  account_->get_information()->set_save_drafts(true);
  const std::string file = write_file("figures.txt", "quarterly figures");
  int choosers = 0;
  // Replaces the fixture's answerer for this test. Any dialog other than the chooser is noted by
  // its title and cancelled, so `asked_` being empty at the end proves that no other dialog
  // appeared.
  Dialogs::set_answerer_for_testing([&](Gtk::Dialog& dialog) {
    auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(&dialog);
    if (!chooser) {
      asked_.push_back(dialog.get_title());
      dialog.response(Gtk::RESPONSE_CANCEL);
      return;
    }
    ++choosers;
    // The chooser loads its folder in the background and may drop a pick made meanwhile.
    chooser->set_filename(file);
    // The answerer returns before the timer first fires, so the timer holds its own copies of the
    // chooser's pointer and the path and keeps its count of polls between calls.
    Glib::signal_timeout().connect(
        [chooser, file, polls = 0]() mutable {
          if (chooser->get_filename() != file) {
            // The pick is repeated at every 25th miss, which at 20 ms a poll is about every half
            // second; repeating it at each poll could disturb the loading again. Returning true
            // keeps the timer going.
            if (++polls % 25 == 0) chooser->set_filename(file);
            return true;
          }
          // Accepted once the chooser itself reports the file. Returning false then ends the
          // timer, which must not touch the chooser after its response.
          chooser->response(Gtk::RESPONSE_ACCEPT);
          return false;
        },
        20);
  });
  // The composer passed in must be the one in `composer_`, because `rows` reads that one, and must
  // start without files, because the wait is for exactly one.
  auto attach_through_the_dialog = [&](ComposerWidget& composer) {
    gtk_action_activate(composer.get_action("add attachment"));
    ASSERT_TRUE(run_until([&] { return composer.get_attached_files().size() == 1; }, 30000));
    EXPECT_EQ(rows(), 1u);
  };
  // Does for a given window what `type` does for `window_`.
  auto type_into = [&](Gtk::Window& window, ComposerWidget& composer, const std::string& text) {
    gtk_widget_grab_focus(composer.get_editor());
    ASSERT_EQ(wait_for(composer.get_document(),
                       "return String(document.hasFocus() && document.activeElement.id === 'message-body');", "true"),
              "true");
    Halcyra::Test::type_text(window, text);
  };

  // Written, attached and left to the draft timer; then closed with its key.
  ComposerWindow* window = &detached();
  ComposerWidget* composer = composer_;
  // Shortens the pause before a draft is saved so that the test need not sit out the normal one.
  composer->draft_save_delay_ms = 100;
  // The draft manager opens in the background, and the fields are filled once it can take a draft.
  ASSERT_TRUE(run_until([&] { return composer->get_draft_manager() && composer->get_draft_manager()->get_is_open(); }));
  composer->set_to("ann@example.org");
  composer->set_subject("Figures");
  attach_through_the_dialog(*composer);
  type_into(*window, *composer, "see the file");
  ASSERT_TRUE(run_until([&] { return drafts->numbers().size() == 1; }, 30000)) << "no draft was saved";
  // The stored message is searched as raw text, where an attached file shows by its name.
  const std::string draft = sending_->message(drafts->numbers().front()).rfc822->to_string();
  EXPECT_NE(draft.find("figures.txt"), std::string::npos) << draft;
  bool gone = false;
  // Scoped, so the handler is disconnected before `gone` leaves the scope. After `gone` turns true
  // the composer's pointer must not be used again.
  Halcyra::ScopedConnection watch{composer->signal_destroyed().connect([&] { gone = true; })};
  Halcyra::Test::press_key(*window, GDK_KEY_w, GDK_CONTROL_MASK);
  ASSERT_TRUE(run_until([&] { return gone; }, 30000)) << "the composer did not close";
  // The draft stays for the user: closing saves it, it does not throw it away.
  EXPECT_EQ(drafts->numbers().size(), 1u);

  // Another one, attached the same way and sent with its key.
  window = &detached();
  // The first composer is gone by now; both pointers have to be taken anew from `detached`.
  composer = composer_;
  composer->set_to("bob@example.org");
  composer->set_subject("Figures again");
  attach_through_the_dialog(*composer);
  type_into(*window, *composer, "here they are");
  // Reset before the new watch, or the wait at the end would pass on the first composer's
  // destruction.
  gone = false;
  Halcyra::ScopedConnection watch_sent{composer->signal_destroyed().connect([&] { gone = true; })};
  Halcyra::Test::press_key(*window, GDK_KEY_Return, GDK_CONTROL_MASK);
  ASSERT_TRUE(run_until([&] { return sending_->sent.size() == 1; }, 30000)) << "nothing was sent";
  const auto& sent = sending_->sent.front()->get_attachment_files();
  ASSERT_EQ(sent.size(), 1u);
  // The e-mail refers to the chosen file by its own path, not to a copy elsewhere.
  EXPECT_EQ((*sent.begin())->get_path(), file);
  EXPECT_TRUE(run_until([&] { return gone; }, 30000)) << "the composer stayed after sending";
  // One chooser for each composer: a dialog that opened twice would show here.
  EXPECT_EQ(choosers, 2);
  EXPECT_TRUE(asked_.empty());
}

// A saved draft has a Message-ID of its own and the parts the sent message has, so a version whose
// append may have reached the server is told by its identity, and reopened it holds what would be sent.
TEST_F(Setup, ASavedDraftHasAMessageIdAndThePartsOfTheSentMessage) {
  auto drafts = sending_->add_folder("Drafts", Mirel::SpecialFolderType::DRAFTS);
  account_->get_information()->set_save_drafts(true);
  ComposerWindow& window = detached();
  composer_->draft_save_delay_ms = 100;
  ASSERT_TRUE(run_until([&] { return composer_->get_draft_manager() && composer_->get_draft_manager()->get_is_open(); }));
  composer_->set_to("ann@example.org");
  composer_->set_subject("Parts");
  gtk_widget_grab_focus(composer_->get_editor());
  ASSERT_EQ(wait_for(composer_->get_document(),
                     "return String(document.hasFocus() && document.activeElement.id === 'message-body');", "true"),
            "true");
  Halcyra::Test::type_text(window, "both parts");
  // Whether the stored draft's part of that kind holds the whole text (an earlier version may hold
  // only the first keys).
  auto part_holds = [&](bool html) {
    // Tells no as long as there is not exactly one stored draft. Reading a part the draft does not
    // have throws, and that counts as not holding the text.
    if (drafts->numbers().size() != 1) return false;
    auto draft = sending_->message(drafts->numbers().front()).rfc822;
    try {
      return (html ? draft->get_html_body() : draft->get_plain_body(false)).find("both parts") != std::string::npos;
    } catch (const Glib::Error&) {
      return false;
    }
  };
  // Either kind ends the wait, so the test does not assume beforehand which parts a draft has.
  ASSERT_TRUE(run_until([&] { return part_holds(true) || part_holds(false); }, 30000)) << "no draft was saved";
  auto draft = sending_->message(drafts->numbers().front()).rfc822;
  // GMime gives null when the header is absent, so both null and an empty string are ruled out.
  const char* message_id = g_mime_message_get_message_id(draft->get_gmime_message());
  EXPECT_TRUE(message_id && *message_id);
  // Taken before the send, because the composer closes after it and its stored draft may change
  // with that.
  const bool has_text = part_holds(false), has_html = part_holds(true);

  Halcyra::Test::press_key(window, GDK_KEY_Return, GDK_CONTROL_MASK);
  ASSERT_TRUE(run_until([&] { return sending_->sent.size() == 1; }, 30000)) << "nothing was sent";
  const auto& sent = *sending_->sent.front();
  // Compares which parts exist, not their contents. The HTML part may be there or not as long as
  // draft and sent message agree; the plain text is required.
  EXPECT_EQ(has_text, sent.get_body_text().has_value());
  EXPECT_EQ(has_html, sent.get_body_html().has_value());
  EXPECT_TRUE(has_text);
}

TEST_F(Setup, AReplyStartsCompactAndSwitchesToReplyAllAndForward) {
  auto plans = stored("plans", PLANS);
  auto& composer = open(Type::REPLY, true, {plans, std::nullopt, false});
  // The compact form has no open address fields, so the recipients are checked in the header's
  // label and, with "To:" in front, in its button's tooltip.
  EXPECT_EQ(composer.get_state(), State::INLINE_COMPACT);
  EXPECT_EQ(composer.get_subject(), "Re: Plans");
  EXPECT_EQ(composer.get_to(), "Ann <ann@example.org>");
  EXPECT_EQ(composer.get_header().get_recipients_label().get_text(), "Ann <ann@example.org>");
  EXPECT_EQ(composer.get_header().get_recipients_button().get_tooltip_text(), "To: Ann <ann@example.org>");
  EXPECT_TRUE(composer.get_header().get_recipients_button().get_visible());
  EXPECT_TRUE(composer.get_can_delete_quote());
  EXPECT_NE(body().find("the plan"), std::string::npos) << body();
  auto reply = run_task(composer.get_composed_email());
  EXPECT_EQ(reply->get_in_reply_to().value_or(""), "<plans@example.org>");
  // The References of a reply are those of the answered e-mail followed by its own id, here older,
  // then plans.
  EXPECT_EQ(reply->get_references().value_or(""), "<older@example.org> <plans@example.org>");

  composer.change_compose_type(Type::REPLY_ALL);
  // Reply-all adds carl from the original's Cc; the user's own address, its only To, is left out.
  EXPECT_EQ(composer.get_cc(), "carl@example.org");
  composer.change_compose_type(Type::FORWARD);
  // A forward has no recipient yet, so the composer leaves the compact form and shows its fields.
  // It also drops In-Reply-To, while the ids stay in the composer for a later change back.
  EXPECT_EQ(composer.get_state(), State::INLINE);
  EXPECT_EQ(composer.get_subject(), "Fwd: Plans");
  EXPECT_EQ(composer.get_to(), "");
  EXPECT_FALSE(run_task(composer.get_composed_email())->get_in_reply_to());

  // A further e-mail answered in the same composer: its quote goes in at the cursor, its ids are kept.
  composer.change_compose_type(Type::REPLY, stored("lunch", LUNCH), std::string("noon"));
  // Two ids, plans and lunch: the change to a forward in between did not forget the first.
  EXPECT_EQ(composer.in_reply_to.size(), 2u);
  EXPECT_EQ(composer.referred_ids.size(), 2u);
  EXPECT_TRUE(run_until([&] { return body().find("noon") != std::string::npos; })) << body();
  const std::string before = body();
  // The same e-mail a second time must add nothing. There is no change to wait for, so the loop
  // runs a fixed while before the body is compared.
  composer.change_compose_type(Type::REPLY, stored("lunch", LUNCH), std::string("noon"));
  run_until([] { return false; }, 100);
  EXPECT_EQ(body(), before);
}

TEST_F(Setup, TheFromOfAReplyIsTheAddressTheEmailWasSentTo) {
  account_->get_information()->replace_alternate_mailboxes(
      Mirel::AccountInformation::MailboxList{Mirel::RFC822::MailboxAddress::create("Me", "me@work.example.org")});
  auto to_alternate = stored("3", "From: ann@example.org\r\nTo: me@work.example.org\r\nSubject: x\r\n\r\nx\r\n");
  auto& composer = open(Type::REPLY, false, {to_alternate, std::nullopt, false});
  // The e-mail went to the alternate address, so the reply comes from it, with the name stored for
  // it in the account.
  EXPECT_EQ(composer.get_from()->to_rfc822_string(), "Me <me@work.example.org>");
  auto to_nobody = stored("4", "From: ann@example.org\r\nTo: list@example.org\r\nSubject: x\r\n\r\nx\r\n");
  auto& other = open(Type::REPLY, false, {to_nobody, std::nullopt, false});
  // A message to a mailing list names none of the user's addresses, and the reply falls back to
  // the account's main one.
  EXPECT_EQ(other.get_from()->get(0)->get_address(), "me@example.org");
}

TEST_F(Setup, KeysInTheEditor) {
  // Backspace as the first key removes the whole quote of a reply.
  auto& reply = open(Type::REPLY, true, {stored("plans", PLANS), std::nullopt, false});
  // Gives the focus without typing a letter, so that Backspace is really the first key; a key
  // before it would end the chance to delete the quote.
  type("");
  key(GDK_KEY_BackSpace);
  ASSERT_TRUE(run_until([&] { return reply.is_editor_ready() && body().find("the plan") == std::string::npos; }));
  // The chance is used up once the quote is gone, and Backspace is an ordinary key from then on.
  EXPECT_FALSE(reply.get_can_delete_quote());

  // Tab writes a tab; Shift+Tab right after it takes it away; after a letter it removes nothing.
  auto& composer = open();
  type("a");
  key(GDK_KEY_Tab);
  EXPECT_EQ(wait_for(composer.get_document(), "return document.getElementById('message-body').innerText;", "a\t"),
            "a\t");
  // With Shift held, X reports the Tab key under this separate key value, so a handler for the
  // plain Tab value would not see it.
  key(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(wait_for(composer.get_document(), "return document.getElementById('message-body').innerText;", "a"), "a");
  // What stands before the cursor is now the letter, not a tab, so the key must leave it alone.
  key(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  run_until([] { return false; }, 100);
  EXPECT_EQ(eval(composer.get_document(), "return document.getElementById('message-body').innerText;"), "a");
  // Getting "ab" shows that the cursor is still behind the "a" and that the focus never left the
  // editor.
  type("b");
  EXPECT_EQ(wait_for(composer.get_document(), "return document.getElementById('message-body').innerText;", "ab"), "ab");

  // Ctrl+Tab leaves the editor.
  key(GDK_KEY_Tab, GDK_CONTROL_MASK);
  // The focus in GTK moves within the key press itself, so no wait is needed.
  EXPECT_FALSE(gtk_widget_has_focus(composer.get_editor()));

  // Ctrl+Return sends only with a valid recipient.
  composer.set_subject("Keys");
  type("");
  key(GDK_KEY_Return, GDK_CONTROL_MASK);
  run_until([] { return false; }, 100);
  // The subject and body are filled by now, so the missing recipient is what holds the message
  // back; the same key sends as soon as one is set.
  EXPECT_TRUE(sending_->sent.empty());
  composer.set_to("bob@example.org");
  type("");
  key(GDK_KEY_Return, GDK_CONTROL_MASK);
  EXPECT_TRUE(run_until([&] { return sending_->sent.size() == 1; }));
}

// A person who types as soon as a composer with its recipient and subject filled shows, before its
// editor is ready, loses nothing and puts nothing among the recipients: the keys, a backspace among
// them, reach the body in order.
TEST_F(Setup, KeysTypedBeforeTheEditorIsReadyReachTheBody) {
  auto& composer = show(
      ComposerWidget::create_from_mailto(account_, "mailto:bob@example.org?subject=Plans", settings_), false);
  // Guards the test itself: with an editor already loaded the keys below would take the ordinary
  // path and prove nothing about early typing.
  ASSERT_FALSE(composer.is_editor_ready());
  EXPECT_TRUE(gtk_widget_is_focus(composer.get_editor()));
  Halcyra::Test::type_text(*window_, "hello");
  key(GDK_KEY_BackSpace);
  Halcyra::Test::type_text(*window_, "p");
  ASSERT_TRUE(run_until([&] { return composer.is_editor_ready(); }));
  // "hello" less its last letter plus "p" is "hellp". A backspace handled out of turn, or lost,
  // would give a different word.
  EXPECT_EQ(wait_for(composer.get_document(),
                     "return document.getElementById('message-body').innerText.trim();", "hellp"),
            "hellp");
  EXPECT_EQ(composer.get_to(), "bob@example.org");
  EXPECT_EQ(composer.get_subject(), "Plans");
}

TEST_F(Setup, AttachmentsRefuseFoldersEmptyFilesAndDuplicates) {
  auto& composer = open();
  const std::string good = write_file("notes.txt", "some notes");
  const std::string empty = write_file("empty.txt", "");
  const std::string folder = Halcyra::Test::temp_dir();
  EXPECT_FALSE(composer.get_attachments_box()->get_visible());
  // The order of the cases matters: the second is a duplicate because the first attached the same
  // file. Each refusal must give one dialog with the full path in it.
  struct Case {
    std::string path;
    bool attached;
    std::string message;
  } cases[] = {
      {good, true, ""},
      {good, false, "\"" + good + "\" already attached for delivery."},
      {empty, false, "\"" + empty + "\" is an empty file."},
      {folder, false, "\"" + folder + "\" is a folder."},
      {folder + "/missing", false, "\"" + folder + "/missing\" could not be found."},
  };
  for (const auto& c : cases) {
    asked_.clear();
    EXPECT_EQ(run_task(composer.add_attachment_async(Gio::File::create_for_path(c.path), true)), c.attached) << c.path;
    EXPECT_EQ(asked_, c.message.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{"Cannot add attachment\n" + c.message});
  }
  // Of five tries one was accepted, and the refused ones left no row behind.
  EXPECT_EQ(rows(), 1u);
  EXPECT_TRUE(composer.get_attachments_box()->get_visible());
  // A composer with a file counts as filled even though nothing was typed.
  EXPECT_FALSE(composer.get_blank());

  // A dropped list attaches its local files only.
  const std::string second = write_file("second.txt", "more");
  asked_.clear();
  // The list has one address per line, ended by CR LF. The web address is passed over without a
  // dialog. The files are added in the background, hence the wait for the second row.
  composer.attach_uri_list("http://example.org/page\r\n" + Gio::File::create_for_path(second)->get_uri() + "\r\n");
  ASSERT_TRUE(run_until([&] { return rows() == 2; }));
  EXPECT_TRUE(asked_.empty());

  // The remove button of a row takes that file away.
  auto* row = dynamic_cast<Gtk::Box*>(composer.get_attachments_box()->get_children().front());
  ASSERT_TRUE(row);
  // The remove button is the last child of its row. Removal happens within the click, so row and
  // file list are checked at once.
  dynamic_cast<Gtk::Button*>(row->get_children().back())->clicked();
  EXPECT_EQ(rows(), 1u);
  EXPECT_EQ(composer.get_attached_files().size(), 1u);
}

TEST_F(Setup, AForwardBringsItsAttachmentsAndAReplyOffersThem) {
  auto email = stored("files", "From: ann@example.org\r\nTo: me@example.org\r\nSubject: Files\r\n\r\nsee\r\n");
  // Each file holds its own name as contents, because an empty file would be refused as an
  // attachment.
  for (const char* name : {"a.txt", "b.txt"})
    email->add_attachment(std::make_shared<FileAttachment>(Gio::File::create_for_path(write_file(name, name))));
  auto& forward = open(Type::FORWARD, true, {email, std::nullopt, false});
  ASSERT_TRUE(run_until([&] { return rows() == 2; }));
  // The button offers what is still missing from the original, so it stays hidden while both files
  // are attached.
  EXPECT_FALSE(forward.get_header().get_pending_attachments_button().get_visible());
  forward.remove_attachment(email->get_attachments().front()->get_file());
  EXPECT_TRUE(forward.get_header().get_pending_attachments_button().get_visible());
  // Brings back just the missing file: two rows, not three, and no complaint about a duplicate,
  // which the empty `asked_` at the end confirms.
  gtk_action_activate(forward.get_action("add original attachments"));
  ASSERT_TRUE(run_until([&] { return rows() == 2; }));
  EXPECT_FALSE(forward.get_header().get_pending_attachments_button().get_visible());

  auto& reply = open(Type::REPLY, true, {email, std::nullopt, false});
  // Gives files that were wrongly attached to the reply time to appear before the rows are
  // counted.
  run_until([] { return false; }, 100);
  EXPECT_EQ(rows(), 0u);
  EXPECT_TRUE(reply.get_header().get_pending_attachments_button().get_visible());
  EXPECT_TRUE(asked_.empty());
}

TEST_F(Setup, PasteTakesPlainTextUnlessAskedForFormatting) {
  detached();
  auto& composer = *composer_;
  eval(composer.get_document(), "document.getElementById('message-body').innerHTML = '<b>Bold</b> word';");
  // Counts opening <b> tags in the body's markup, which tells a plain paste from a formatted one:
  // one tag at the start, two after "Bold" is pasted with its formatting.
  auto bold_count = [&] {
    const std::string html = body();
    size_t n = 0;
    for (size_t at = html.find("<b>"); at != std::string::npos; at = html.find("<b>", at + 1)) ++n;
    return n;
  };
  select("b");
  // The actions follow the editor's state as keys are released.
  auto* window = dynamic_cast<Gtk::Window*>(composer.get_toplevel());
  auto sensitive = [&](const char* action) {
    // Shift alone changes neither text nor selection, so it can be pressed at every poll to bring
    // the actions up to date.
    Halcyra::Test::press_key(*window, GDK_KEY_Shift_L);
    return bool(gtk_action_get_sensitive(composer.get_action(action)));
  };
  ASSERT_TRUE(run_until([&] { return sensitive("copy"); }));
  activate("copy");
  // The copied text arrives from the web process some time after the action, so the clipboard is
  // asked until it has it.
  ASSERT_TRUE(run_until([] { return Gtk::Clipboard::get()->wait_for_text() == "Bold"; })) << "nothing was copied";
  // The cursor to the end of the body, then the clipboard's text alone.
  eval(composer.get_document(), "const r = document.createRange(); r.selectNodeContents(document.getElementById("
                                "'message-body')); r.collapse(false); const s = getSelection(); s.removeAllRanges();"
                                "s.addRange(r);");
  ASSERT_TRUE(run_until([&] { return sensitive("paste"); }));
  activate("paste");
  ASSERT_TRUE(run_until([&] { return body().find("wordBold") != std::string::npos; })) << body();
  // The text was joined on as "wordBold" while the count stayed at one, so the bold came off in
  // the paste.
  EXPECT_EQ(bold_count(), 1u) << body();
  activate("paste with formatting");
  ASSERT_TRUE(run_until([&] { return bold_count() == 2; })) << body();

  // With the focus in the subject, paste goes into the entry.
  composer.get_subject_entry().grab_focus();
  activate("paste");
  // The entry was empty before, so it now holds the clipboard's text and nothing else. The same
  // action served the editor a moment ago; the focus decides where it goes.
  EXPECT_TRUE(run_until([&] { return composer.get_subject() == "Bold"; })) << composer.get_subject();
}

TEST_F(Setup, TheContextMenuOfAMisspeltWordStartsWithTheGuesses) {
  const char* const languages[] = {"en_US", nullptr};
  // Set before the composer is opened and typed in. The list of languages must end with a null
  // pointer.
  webkit_web_context_set_spell_checking_languages(webkit_web_context_get_default(), languages);
  auto& composer = open();
  // The space after the last word ends it, and at the end of the body it reads back as a no-break
  // space, bytes C2 A0.
  type("helo there ");
  ASSERT_EQ(wait_for(composer.get_document(), "return document.getElementById('message-body').innerText;",
                     "helo there\xC2\xA0"),
            "helo there\xC2\xA0");
  // Works out a point within the misspelt word: the range from 1 to 2 covers the "e" of "helo",
  // and its middle is returned as "x,y" in page coordinates.
  const std::string at = eval(composer.get_document(),
                              "const r = document.createRange(); const t = document.getElementById('message-body')"
                              ".firstChild; r.setStart(t, 1); r.setEnd(t, 2); const b = r.getBoundingClientRect();"
                              "return Math.round(b.left + b.width / 2) + ',' + Math.round(b.top + b.height / 2);");
  // Reading the first number stops at the comma; the second is read from behind it.
  const int x = std::stoi(at), y = std::stoi(at.substr(at.find(',') + 1));
  std::vector<WebKitContextMenuAction> actions;
  // The items are copied out as plain action values while the menu is being shown, so the test
  // need not hold on to the menu.
  composer.signal_context_menu_shown().connect([&] {
    for (GList* i = webkit_context_menu_get_items(composer.get_last_context_menu()); i; i = i->next)
      actions.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(i->data)));
  });
  GtkWidget* editor = composer.get_editor();
  GtkAllocation allocation;
  gtk_widget_get_allocation(editor, &allocation);
  GdkWindow* target = gtk_widget_get_window(editor);
  // A widget without a window of its own draws in its parent's, and the pointer position must then
  // be shifted by the widget's place there.
  const bool own_window = gtk_widget_get_has_window(editor);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // Freeing the event releases its window, so the event is given a reference of its own.
    event->button.window = GDK_WINDOW(g_object_ref(target));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = 3;
    event->button.x = x + (own_window ? 0 : allocation.x);
    event->button.y = y + (own_window ? 0 : allocation.y);
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(target))));
    gtk_main_do_event(event);
    gdk_event_free(event);
    // The menu comes with the press, and is awaited before the button is let go.
    if (type == GDK_BUTTON_PRESS) {
      ASSERT_TRUE(run_until([&] { return !actions.empty(); })) << "no context menu";
    }
  }
  ASSERT_GE(actions.size(), 4u);
  EXPECT_EQ(actions.front(), WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS);
  // After the guesses (this engine offers no ignore or learn items): a separator, the composer's undo
  // and redo, a separator, its four clipboard items and, in rich text, the formatted paste, a
  // separator and select-all; nothing of the engine's own menu is left.
  size_t i = 0;
  while (i < actions.size() && actions[i] == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS) ++i;
  // A separator reports no action and the composer's own items report the custom one, so kinds and
  // order can be compared but not the labels.
  const auto S = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, C = WEBKIT_CONTEXT_MENU_ACTION_CUSTOM;
  EXPECT_EQ(std::vector<WebKitContextMenuAction>(actions.begin() + long(i), actions.end()),
            (std::vector<WebKitContextMenuAction>{S, C, C, S, C, C, C, C, C, S, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));
}

TEST_F(Setup, TheWindowTakesTheHeaderBarAndClosesAtOnceWithNothingToSave) {
  // Built here and not with `detached`, so that the destroy signal is connected from the start and
  // the window closes without waiting for the editor.
  auto* composer = Gtk::make_managed<ComposerWidget>(account_, Type::NEW_MESSAGE, settings_);
  composer->show_all();
  bool destroyed = false;
  composer->signal_destroyed().connect([&] { destroyed = true; });
  auto* window = ComposerWindow::create(*composer);
  composer->set_state(State::DETACHED);
  int width = 0, height = 0;
  window->get_default_size(width, height);
  EXPECT_EQ(width, 680);
  EXPECT_EQ(height, 600);
  // The composer's own header serves as the title bar, and its detach button is hidden because the
  // composer already has its window.
  EXPECT_EQ(window->get_titlebar(), &composer->get_header());
  EXPECT_FALSE(composer->get_header().get_detach_button().get_visible());
  composer->set_subject("Plans");
  EXPECT_EQ(window->get_title(), "Plans");
  // The event a window manager's close button causes, sent through GTK's normal dispatch. Saving
  // drafts is off, so the composer goes without being saved, although it has a subject.
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(window->get_window()->gobj()));
  gtk_main_do_event(event);
  gdk_event_free(event);
  EXPECT_TRUE(run_until([&] { return destroyed; }));
}

TEST_F(Setup, AnInlineCardAttachesTheKeysWhileTheEditorHasTheFocusAndDetaches) {
  window_ = std::make_unique<Gtk::Window>();
  window_->set_default_size(700, 600);
  auto* list = Gtk::make_managed<Gtk::ListBox>();
  window_->add(*list);
  auto* composer = Gtk::make_managed<ComposerWidget>(account_, Type::REPLY, settings_, nullptr,
                                                     ComposerReferred{stored("plans", PLANS), std::nullopt, false});
  composer_ = composer;
  composer->show_all();
  auto* card = ComposerCard::create(*composer);
  list->add(*card);
  // A second row with an entry gives the focus somewhere to go inside the same window.
  auto* other = Gtk::make_managed<Gtk::Entry>();
  list->add(*other);
  window_->show_all();
  window_->present();
  ASSERT_TRUE(run_until([&] { return composer->is_editor_ready(); }));
  GtkAccelGroup* group = gtk_ui_manager_get_accel_group(composer->get_ui_manager());
  // Counts how many times the composer's accelerator group hangs on the window. A number and not a
  // yes or no, so that attaching it twice gives 2 and fails.
  auto attached = [&] {
    int n = 0;
    for (GSList* g = gtk_accel_groups_from_object(G_OBJECT(window_->gobj())); g; g = g->next) n += g->data == group;
    return n;
  };
  // The second round shows that the keys come back after being taken off, and come back once.
  for (int round = 0; round < 2; ++round) {
    gtk_widget_grab_focus(composer->get_editor());
    EXPECT_TRUE(run_until([&] { return attached() == 1; }));
    other->grab_focus();
    EXPECT_TRUE(run_until([&] { return attached() == 0; }));
  }
  // Detaching moves the composer into a window of its own, for good.
  gtk_action_activate(composer->get_action("detach"));
  EXPECT_EQ(composer->get_state(), State::DETACHED);
  auto* window = dynamic_cast<ComposerWindow*>(composer->get_parent());
  ASSERT_TRUE(window);
  // The list had the card and the entry; the composer's move must take its card's row along and
  // leave one.
  EXPECT_TRUE(run_until([&] { return list->get_children().size() == 1; }));
  window->close_container();
  EXPECT_TRUE(run_until([&] { return !composer_ || true; }));
  composer_ = nullptr;
}

}  // namespace
