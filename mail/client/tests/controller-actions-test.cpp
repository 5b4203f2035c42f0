// The controller carrying out what the user does in the main window: choosing folders, searching,
// marking, moving, deleting and undoing with the window's keys, answered on the Dovecot fixture.
#include <gdk/gdkkeysyms.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

#include <array>
#include <vector>

#include "mail/client/application/configuration.h"
#include "mail/client/composer/composer-card.h"
#include "mail/client/dialogs/open-attachment-dialog.h"
#include <gtkmm/filechooserdialog.h>
#include "mail/client/tests/controller-fixture.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/api/revokable.h"
#include "mail/engine/api/search-folder.h"
#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/app/conversation-monitor/conversation.h"
#include "mail/engine/rfc822/rfc822-subject.h"

namespace {

using Halcyra::Test::run_until;
using MailClientTest::kAccountEmail;
using MailClientTest::SecretService;

std::string message(const std::string& id, const std::string& from, const std::string& subject) {
  return "From: " + from + "\r\nTo: tester@example.com\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
         "@example.org>\r\nDate: Mon, 1 Jun 2026 10:00:00 +0000\r\n\r\nhello there\r\n";
}

bool has(const std::vector<std::string>& flags, const std::string& flag) {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

class ControllerActing : public MailClientTest::ControllerComposing {
 protected:
  void SetUp() override {
    ControllerComposing::SetUp();
    if (IsSkipped()) return;
    server.deliver("INBOX", message("a", "Ada <ada@example.org>", "Apples"), {"\\Seen"});
    server.deliver("INBOX", message("b", "Bob <bob@example.org>", "Bananas"), {"\\Seen"});
    server.deliver("Trash", message("t", "Cy <cy@example.org>", "Old news"), {"\\Seen"});
    for (const char* name : {"Alpha", "Beta", "Gamma"}) server.create_mailbox(name);
  }
  // Starts the program and waits for the inbox's two conversations in the list.
  void start_in_inbox(int conversations = 2) {
    start_with_passwords();
    ASSERT_TRUE(run_until([&] { return window_mapped() && shown(conversations); }, 90000))
        << "the inbox never showed: "
        << (controller().get_current_conversations()
                ? controller().get_current_conversations()->get_folder()->to_string() + " " +
                      std::to_string(controller().get_current_conversations()->get_conversation_count())
                : std::string("no folder"));
  }
  void start_with_passwords() {
    SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail), server.password());
    SecretService::store(SecretMediator::current_key(Mirel::Service::SMTP, kAccountEmail), smtp.password());
    answer_with([this](Gtk::Dialog&) { return answer; });
    start();
  }
  bool search_shows(int conversations) {
    const auto& m = controller().get_current_conversations();
    return m && dynamic_cast<Mirel::SearchFolder*>(m->get_folder().get()) && m->get_conversation_count() == conversations;
  }
  Mirel::Controller& controller() { return *app->get_controller(); }
  MainWindow& window() { return *controller().get_main_window(); }
  bool shown(int count) {
    const auto& monitor = controller().get_current_conversations();
    return monitor && monitor->get_folder()->get_special_folder_type() == Mirel::SpecialFolderType::INBOX &&
           monitor->get_conversation_count() == count;
  }
  std::shared_ptr<Mirel::App::Conversation> conversation(const std::string& subject) {
    for (const auto& c : controller().get_current_conversations()->get_conversations())
      for (const auto& e : c->get_emails(Mirel::App::ConversationOrdering::NONE,
                                      Mirel::App::ConversationLocation::IN_FOLDER_OUT_OF_FOLDER))
        if (e->get_subject() && e->get_subject()->get_value() == subject) return c;
    return nullptr;
  }
  // Clicks the conversations in the list, as a user with Ctrl held would, and waits for the viewer.
  void select(const std::vector<std::string>& subjects) {
    ConversationListView::ConversationSet set;
    for (const auto& s : subjects) {
      auto c = conversation(s);
      ASSERT_TRUE(c) << s;
      set.insert(c);
    }
    window().get_conversation_list_view().get_selection()->unselect_all();
    window().get_conversation_list_view().select_conversations(set);
    ASSERT_TRUE(run_until([&] { return controller().get_selected_conversations() == set; }));
    ASSERT_TRUE(run_until([&] { return !window().get_conversation_viewer().is_loading(); }, 30000));
  }
  void press(guint key, guint state = 0) {
    window().present();
    window().get_conversation_list_view().grab_focus();
    Halcyra::Test::press_key(window(), key, state);
  }
  uint32_t uid_in(const std::string& mailbox) {
    auto uids = server.uids(mailbox);
    return uids.empty() ? 0 : uids.front();
  }
  std::shared_ptr<Mirel::Folder> folder(const std::string& name) {
    for (const auto& f : account()->list_folders())
      if (f->get_path()->get_basename() == name) return f;
    return nullptr;
  }
  bool undo_sensitive() { return gtk_action_get_sensitive(app->get_action("MirelUndo")); }
  std::string undo_tooltip() {
    const char* t = gtk_action_get_tooltip(app->get_action("MirelUndo"));
    return t ? t : "";
  }
};

// Three clicks within a few milliseconds: the first folder at once, the last one when the interval
// has passed, the middle one never.
TEST_F(ControllerActing, FoldersChosenInABurstSelectTheFirstAndTheLastOnly) {
  start_in_inbox();
  ASSERT_TRUE(run_until([&] { return folder("Alpha") && folder("Beta") && folder("Gamma"); }, 30000));
  std::vector<std::string> selected;
  controller().signal_folder_selected().connect(
      [&](const std::shared_ptr<Mirel::Folder>& f) { selected.push_back(f ? f->get_path()->get_basename() : "-"); });
  // Past the inbox's own selection, so the first click is carried out at once.
  g_usleep(150000);
  auto& list = window().get_folder_list();
  for (const char* name : {"Alpha", "Beta", "Gamma"}) list.select_folder(folder(name));
  ASSERT_TRUE(run_until([&] { return selected.size() == 2; }, 10000));
  EXPECT_EQ(selected, (std::vector<std::string>{"Alpha", "Gamma"}));
  ASSERT_TRUE(run_until([&] { return controller().get_current_conversations() &&
                                     controller().get_current_conversations()->get_folder() == folder("Gamma"); }));
  // Nothing else follows.
  run_until([] { return false; }, 300);
  EXPECT_EQ(selected.size(), 2u);
}

TEST_F(ControllerActing, SearchShowsTheHitsInTheSearchFolderAndClearingReturnsToTheInbox) {
  start_in_inbox();
  auto& entry = window().get_main_toolbar().get_search_entry();
  std::vector<std::string> searched;
  controller().signal_search_text_changed().connect([&](const std::string& t) { searched.push_back(t); });
  entry.set_text("Banan");
  entry.set_text("Bananas");
  ASSERT_TRUE(run_until([&] { return search_shows(1); }, 60000)) << "no search hits";
  EXPECT_EQ(searched, std::vector<std::string>{"Bananas"});
  EXPECT_TRUE(conversation("Bananas"));
  entry.set_text("");
  ASSERT_TRUE(run_until([&] { return shown(2); }, 30000)) << "did not return to the inbox";
  EXPECT_EQ(searched.back(), "");
}

// The window shows before its first folder is chosen: a search typed then is run once it is, not lost.
TEST_F(ControllerActing, ASearchTypedBeforeTheFirstFolderIsChosenIsRunOnceItIs) {
  start_with_passwords();
  ASSERT_TRUE(run_until([&] { return app->get_controller() && controller().get_main_window(); }, 60000));
  ASSERT_FALSE(controller().get_current_conversations());
  window().get_main_toolbar().get_search_entry().set_text("Bananas");
  ASSERT_TRUE(run_until([&] { return search_shows(1); }, 90000)) << "the search typed early was never run";
  EXPECT_TRUE(conversation("Bananas"));
}

// Each key on the selected conversation changes its flags on the server.
TEST_F(ControllerActing, MarkingKeysChangeTheFlagsOnTheServer) {
  start_in_inbox();
  select({"Apples"});
  const uint32_t uid = 1;
  struct Case {
    guint key;
    guint state;
    const char* flag;
    bool present;
  };
  for (const Case& c : {Case{GDK_KEY_U, GDK_CONTROL_MASK | GDK_SHIFT_MASK, "\\Seen", false},
                        Case{GDK_KEY_I, GDK_CONTROL_MASK | GDK_SHIFT_MASK, "\\Seen", true},
                        Case{GDK_KEY_s, 0, "\\Flagged", true}, Case{GDK_KEY_d, 0, "\\Flagged", false}}) {
    press(c.key, c.state);
    EXPECT_TRUE(run_until([&] { return may_ask() && has(server.flags("INBOX", uid), c.flag) == c.present; }, 30000))
        << gdk_keyval_name(c.key) << " " << c.flag;
  }
  EXPECT_TRUE(asked.empty());
}

// A move undone before it was carried out leaves the server as it was; one left alone is carried out
// once another folder is chosen. Labelling copies and leaves the message where it was.
TEST_F(ControllerActing, MoveUndoneLeavesTheServerAloneCopyAndCommittedMoveReachIt) {
  start_in_inbox();
  select({"Apples"});
  EXPECT_FALSE(undo_sensitive());
  window().get_main_toolbar().get_move_folder_menu().signal_folder_selected().emit(folder("Alpha"));
  ASSERT_TRUE(run_until([&] { return shown(1) && undo_sensitive(); }, 30000)) << "the move did not show";
  EXPECT_EQ(undo_tooltip(), "Undo move (Ctrl+Z)");
  press(GDK_KEY_z, GDK_CONTROL_MASK);
  ASSERT_TRUE(run_until([&] { return shown(2) && !undo_sensitive(); }, 30000)) << "the undo did not show";
  EXPECT_EQ(undo_tooltip(), "Undo (Ctrl+Z)");
  EXPECT_EQ(server.uids("INBOX").size(), 2u);
  EXPECT_TRUE(server.uids("Alpha").empty());

  select({"Bananas"});
  window().get_main_toolbar().get_copy_folder_menu().signal_folder_selected().emit(folder("Beta"));
  EXPECT_TRUE(run_until([&] { return may_ask() && server.uids("Beta").size() == 1; }, 30000)) << "no copy";
  window().get_main_toolbar().get_move_folder_menu().signal_folder_selected().emit(folder("Alpha"));
  ASSERT_TRUE(run_until([&] { return shown(1) && undo_sensitive(); }, 30000));
  window().get_folder_list().select_folder(folder("Gamma"));
  EXPECT_TRUE(run_until([&] { return may_ask() && server.uids("Alpha").size() == 1 && server.uids("INBOX").size() == 1; },
                        60000))
      << "the move never reached the server";
  EXPECT_TRUE(asked.empty());
}

// Delete moves to the trash and can be undone until it is carried out; Shift+Delete asks and removes
// for good; emptying the trash asks and empties what it shows.
TEST_F(ControllerActing, TrashIsUndoableAndCarriedOutOnTheNextFolder) {
  start_in_inbox();
  select({"Apples"});
  press(GDK_KEY_Delete);
  ASSERT_TRUE(run_until([&] { return shown(1) && undo_sensitive(); }, 30000)) << "not trashed";
  EXPECT_EQ(undo_tooltip(), "Undo trash (Ctrl+Z)");
  press(GDK_KEY_z, GDK_CONTROL_MASK);
  ASSERT_TRUE(run_until([&] { return shown(2) && !undo_sensitive(); }, 30000)) << "the undo did not show";
  EXPECT_EQ(server.uids("Trash").size(), 1u);
  select({"Apples"});
  press(GDK_KEY_Delete);
  ASSERT_TRUE(run_until([&] { return shown(1) && undo_sensitive(); }, 30000)) << "not trashed";
  window().get_folder_list().select_folder(folder("Alpha"));
  EXPECT_TRUE(run_until([&] { return may_ask() && server.uids("Trash").size() == 2 && server.uids("INBOX").size() == 1; },
                        60000));
  EXPECT_TRUE(asked.empty());
}

TEST_F(ControllerActing, DeleteForGoodAsksAndRemovesOnlyTheSelection) {
  start_in_inbox();
  select({"Bananas"});
  // Declined: nothing happens, and the next press asks again.
  answer = GTK_RESPONSE_CANCEL;
  press(GDK_KEY_Delete, GDK_SHIFT_MASK);
  ASSERT_TRUE(run_until([&] { return asked.size() == 1; }));
  EXPECT_EQ(asked[0], "Do you want to permanently delete this message?\n");
  // The answer is taken in on the main loop.
  Halcyra::Test::drain_main_loop();
  answer = GTK_RESPONSE_OK;
  press(GDK_KEY_Delete, GDK_SHIFT_MASK);
  ASSERT_TRUE(run_until([&] { return asked.size() == 2; }));
  EXPECT_TRUE(run_until([&] { return may_ask() && server.uids("INBOX") == std::vector<uint32_t>{1}; }, 30000))
      << "not removed: " << server.uids("INBOX").size();
  EXPECT_EQ(server.uids("Trash").size(), 1u);
}

TEST_F(ControllerActing, EmptyingTheTrashAsksThenEmptiesIt) {
  start_in_inbox();
  window().get_folder_list().select_folder(folder("Trash"));
  ASSERT_TRUE(run_until([&] { const auto& m = controller().get_current_conversations();
                              return m && m->get_folder() == folder("Trash") && m->get_conversation_count() == 1; },
                        30000));
  answer = GTK_RESPONSE_CANCEL;
  gtk_action_activate(app->get_action("MirelEmptyTrash"));
  ASSERT_TRUE(run_until([&] { return asked.size() == 1; }));
  EXPECT_EQ(asked[0], "Empty all email from your Trash folder?\n"
                      "This removes the email from Mail and your email server.  <b>This cannot be undone.</b>");
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(server.uids("Trash").size(), 1u);
  answer = GTK_RESPONSE_OK;
  gtk_action_activate(app->get_action("MirelEmptyTrash"));
  ASSERT_TRUE(run_until([&] { return asked.size() == 2; }));
  EXPECT_TRUE(run_until([&] { return may_ask() && server.uids("Trash").empty(); }, 30000))
      << "trash not emptied: " << asked.back();
  EXPECT_EQ(server.uids("INBOX").size(), 2u);
}

// The message actions follow the selection: none, one, several, and one in the drafts folder.
TEST_F(ControllerActing, MessageActionsFollowTheSelection) {
  start_in_inbox();
  auto sensitive = [&](const char* name) { return bool(gtk_action_get_sensitive(app->get_action(name))); };
  struct State {
    std::vector<std::string> selection;
    bool reply, trash, remove;
  };
  const char* reply_actions[] = {"MirelReplyToMessage", "MirelReplyAllMessage", "MirelForwardMessage"};
  for (const State& s : {State{{}, false, false, false}, State{{"Apples"}, true, true, true},
                         State{{"Apples", "Bananas"}, false, true, true}}) {
    if (s.selection.empty())
      window().get_conversation_list_view().get_selection()->unselect_all();
    else
      select(s.selection);
    ASSERT_TRUE(run_until([&] { return controller().get_selected_conversations().size() == s.selection.size(); }));
    for (const char* name : reply_actions) EXPECT_EQ(sensitive(name), s.reply) << name << " " << s.selection.size();
    EXPECT_EQ(sensitive("MirelTrashMessage"), s.trash) << s.selection.size();
    EXPECT_EQ(sensitive("MirelDeleteMessage"), s.remove) << s.selection.size();
    EXPECT_EQ(sensitive("MirelMoveMenuButton"), s.trash) << s.selection.size();
    // The mark and label buttons follow where the emails are, once the store has answered.
    EXPECT_TRUE(run_until([&] { return sensitive("MirelMarkAsMenuButton") == !s.selection.empty() &&
                                       sensitive("MirelCopyMenuButton") == !s.selection.empty(); }, 30000))
        << s.selection.size();
  }
  const char* trash_tip = gtk_action_get_tooltip(app->get_action("MirelTrashMessage"));
  EXPECT_STREQ(trash_tip, "Move conversations to Trash (Delete, Backspace)");

  // The mark menu offers what the selection can still become.
  gtk_action_activate(app->get_action("MirelMarkAsMenuButton"));
  auto visible = [&](const char* name) { return bool(gtk_action_get_visible(app->get_action(name))); };
  EXPECT_FALSE(visible("MirelMarkAsRead"));
  EXPECT_TRUE(visible("MirelMarkAsUnread"));
  EXPECT_TRUE(visible("MirelMarkAsStarred"));
  EXPECT_FALSE(visible("MirelMarkAsUnStarred"));

  // Drafts: one conversation selected, yet no reply.
  server.deliver("Drafts", message("d", "Tester <tester@example.com>", "Draft"), {"\\Draft", "\\Seen"});
  window().get_folder_list().select_folder(folder("Drafts"));
  ASSERT_TRUE(run_until([&] { return controller().get_current_conversations() &&
                                     controller().get_current_conversations()->get_folder() == folder("Drafts") &&
                                     controller().get_current_conversations()->get_conversation_count() == 1; },
                        30000));
  select({"Draft"});
  for (const char* name : reply_actions) EXPECT_FALSE(sensitive(name)) << name;
  EXPECT_TRUE(sensitive("MirelDeleteMessage"));
}

// Every window action exists with its accelerator; the Shift key turns the trash button into delete.
TEST_F(ControllerActing, EveryWindowActionHasItsAcceleratorAndShiftShowsDelete) {
  start_in_inbox();
  struct Accel {
    const char* name;
    const char* accelerator;
  };
  for (const Accel& a : {Accel{"MirelAccounts", "<Primary>m"}, {"MirelPreferences", "<Primary>e"},
                         {"MirelQuit", "<Primary>q"}, {"MirelMarkAsRead", "<Primary><Shift>i"},
                         {"MirelMarkAsUnread", "<Primary><Shift>u"}, {"MirelMarkAsStarred", "s"},
                         {"MirelMarkAsUnStarred", "d"}, {"MirelMarkAsSpam", "<Primary>j"},
                         {"MirelNewMessage", "<Primary>n"}, {"MirelReplyToMessage", "<Primary>r"},
                         {"MirelReplyAllMessage", "<Primary><Shift>r"}, {"MirelForwardMessage", "<Primary><Shift>f"},
                         {"MirelFindInConversation", "<Primary>f"}, {"MirelFindNextInConversation", "<Primary>g"},
                         {"MirelFindPreviousInConversation", "<Primary><Shift>g"}, {"MirelArchiveMessage", "a"},
                         {"MirelTrashMessage", "Delete"}, {"MirelDeleteMessage", "<Shift>Delete"},
                         {"MirelUndo", "<Primary>z"}, {"MirelZoomIn", "<Primary>equal"},
                         {"MirelZoomOut", "<Primary>minus"}, {"MirelZoomNormal", "<Primary>0"},
                         {"MirelGearMenuButton", "F10"}}) {
    GtkAction* action = app->get_action(a.name);
    const char* path = gtk_action_get_accel_path(action);
    GtkAccelKey key{};
    ASSERT_TRUE(path && gtk_accel_map_lookup_entry(path, &key)) << a.name;
    char* text = gtk_accelerator_name(key.accel_key, key.accel_mods);
    EXPECT_STREQ(text, a.accelerator) << a.name;
    g_free(text);
  }
  for (const char* name : {"MirelCopyMenuButton", "MirelMoveMenuButton", "MirelEmptySpam", "MirelEmptyTrash",
                           "MirelSearch", "MirelConversationList", "MirelMarkAsMenuButton"})
    EXPECT_TRUE(app->get_action(name)) << name;
  EXPECT_TRUE(gtk_action_get_is_important(app->get_action("MirelTrashMessage")));

  // The inbox trashes; Shift turns the button into delete.
  auto& toolbar = window().get_main_toolbar();
  auto bound = [&] {
    GtkAction* a = gtk_activatable_get_related_action(GTK_ACTIVATABLE(toolbar.get_trash_button().gobj()));
    return std::string(a ? gtk_action_get_name(a) : "");
  };
  EXPECT_EQ(bound(), "MirelTrashMessage");
  EXPECT_EQ(toolbar.get_archive_button().get_visible(), account()->get_can_support_archive());
  window().present();
  Halcyra::Test::send_key(window(), GDK_KEY_PRESS, GDK_KEY_Shift_L);
  EXPECT_EQ(bound(), "MirelDeleteMessage");
  Halcyra::Test::send_key(window(), GDK_KEY_RELEASE, GDK_KEY_Shift_L, GDK_SHIFT_MASK);
  EXPECT_EQ(bound(), "MirelTrashMessage");
}

}  // namespace

namespace {

// Reply opens inline under the conversation and a second reply reuses it; the reply goes out through the SMTP fixture answering the message, with its copy in Sent; a new message gets a window.
TEST_F(ControllerActing, ReplyOpensInlineIsReusedAndIsSentAsAnAnswer) {
  start_in_inbox();
  select({"Apples"});
  ASSERT_TRUE(run_until([&] { return !window().get_conversation_viewer().get_cards().empty(); }, 30000));
  const auto& composers = controller().get_composers();
  press(GDK_KEY_r, GDK_CONTROL_MASK);
  ASSERT_TRUE(run_until([&] { return composers.size() == 1 && composers.front()->is_editor_ready(); }, 30000))
      << "no reply composer";
  ComposerWidget* reply = composers.front();
  EXPECT_NE(reply->get_state(), ComposerWidget::ComposerState::DETACHED);
  EXPECT_TRUE(dynamic_cast<ComposerCard*>(reply->get_parent())) << "not in the viewer";
  EXPECT_NE(reply->get_to().find("ada@example.org"), std::string::npos) << reply->get_to();
  EXPECT_EQ(reply->get_subject(), "Re: Apples");

  // Reply to all, again: the same composer takes it.
  press(GDK_KEY_r, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  ASSERT_TRUE(run_until([&] { return reply->get_compose_type() == ComposerWidget::ComposeType::REPLY_ALL; }));
  EXPECT_EQ(composers.size(), 1u);

  type(*reply, "happy to help");
  auto* top = dynamic_cast<Gtk::Window*>(reply->get_toplevel());
  ASSERT_TRUE(top);
  Halcyra::Test::press_key(*top, GDK_KEY_Return, GDK_CONTROL_MASK);
  ASSERT_TRUE(run_until([&] { return smtp.messages().size() == 1; }, 60000)) << "nothing reached the server";
  const auto sent = smtp.messages().front();
  EXPECT_NE(sent.data.find("In-Reply-To: <a@example.org>"), std::string::npos) << sent.data;
  EXPECT_NE(sent.data.find("happy to help"), std::string::npos);
  EXPECT_TRUE(run_until([&] { return holds("Sent", 1); }, 90000)) << "no copy in Sent";

  // A new message always has a window of its own.
  ASSERT_TRUE(run_until([&] { return composers.empty(); }, 30000));
  press(GDK_KEY_n, GDK_CONTROL_MASK);
  ASSERT_TRUE(run_until([&] { return composers.size() == 1; }, 30000));
  EXPECT_EQ(composers.back()->get_state(), ComposerWidget::ComposerState::DETACHED);
  EXPECT_TRUE(dynamic_cast<ComposerWindow*>(composers.back()->get_parent()));
}

}  // namespace

namespace {

std::string with_attachments() {
  return "From: Ada <ada@example.org>\r\nTo: tester@example.com\r\nSubject: Files\r\nMessage-ID: <f@example.org>\r\n"
         "Date: Mon, 1 Jun 2026 11:00:00 +0000\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
         "--b\r\nContent-Type: text/plain; name=\"one.txt\"\r\nContent-Disposition: attachment; filename=\"one.txt\"\r\n\r\n"
         "first file\r\n"
         "--b\r\nContent-Type: text/plain; name=\"two.txt\"\r\nContent-Disposition: attachment; filename=\"two.txt\"\r\n\r\n"
         "second file\r\n--b--\r\n";
}

// Saving one attachment writes it under the name chosen; saving all writes each into the folder
// chosen, asking before replacing a file, and a refusal saves none after it. Opening asks first.
TEST_F(ControllerActing, AttachmentsAreSavedWhereChosenAndOpeningAsksFirst) {
  server.deliver("INBOX", with_attachments(), {"\\Seen"});
  const std::string dir = Glib::build_filename(Halcyra::Test::temp_dir(), "saved");
  g_mkdir_with_parents(dir.c_str(), 0700);
  // The user's downloads folder, as the desktop names it.
  const std::string downloads = Glib::build_filename(Glib::get_home_dir(), "Downloads");
  g_mkdir_with_parents(downloads.c_str(), 0700);
  Glib::file_set_contents(Glib::build_filename(Glib::get_user_config_dir(), "user-dirs.dirs"),
                          "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  g_reload_user_special_dirs_cache();
  start_in_inbox(3);
  // The chooser is answered once it shows the file or folder the user picked.
  std::string pick_folder, pick_name;
  std::vector<std::string> opened_in;
  int overwrite = GTK_RESPONSE_OK;
  Dialogs::set_answerer_for_testing([&](Gtk::Dialog& dialog) {
    if (auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(&dialog)) {
      opened_in.push_back(chooser->get_current_folder());
      asked.push_back(chooser->get_action() == Gtk::FILE_CHOOSER_ACTION_SAVE ? "save file" : "save folder");
      // The chooser loads folders in the background and may drop a pick made meanwhile: the pick is
      // made again until the chooser holds it.
      const std::string folder = pick_folder, name = pick_name;
      auto pick = [chooser, folder, name] {
        if (chooser->get_action() == Gtk::FILE_CHOOSER_ACTION_SAVE) {
          chooser->set_current_folder(folder);
          chooser->set_current_name(name);
        } else {
          chooser->set_filename(folder);
        }
      };
      pick();
      const std::string wanted = name.empty() ? folder : Glib::build_filename(folder, name);
      Glib::signal_timeout().connect(
          [chooser, wanted, pick, polls = 0]() mutable {
            if (chooser->get_filename() != wanted) {
              // Again only now and then, so that a folder being loaded can finish.
              if (++polls % 25 == 0) pick();
              return true;
            }
            chooser->response(Gtk::RESPONSE_ACCEPT);
            return false;
          },
          20);
      return;
    }
    auto* message = dynamic_cast<Gtk::MessageDialog*>(&dialog);
    asked.push_back(message ? message->property_text().get_value()
                            : dynamic_cast<OpenAttachmentDialog*>(&dialog) ? "open warning" : dialog.get_title());
    dialog.response(message ? overwrite : int(Gtk::RESPONSE_CLOSE));
  });
  select({"Files"});
  std::vector<ConversationWidget*> cards;
  ASSERT_TRUE(run_until([&] { cards = window().get_conversation_viewer().get_cards();
                              return cards.size() == 1 && cards[0]->get_email() &&
                                     cards[0]->get_email()->get_attachments().size() == 2; }, 30000));
  const auto attachments = cards[0]->get_email()->get_attachments();

  pick_folder = dir;
  pick_name = "renamed.txt";
  cards[0]->signal_save_attachments().emit({attachments[0]});
  auto contents = [&](const char* name) {
    const std::string path = Glib::build_filename(dir, name);
    return Glib::file_test(path, Glib::FILE_TEST_EXISTS) ? Glib::file_get_contents(path) : std::string();
  };
  EXPECT_TRUE(run_until([&] { return contents("renamed.txt") == "first file"; }, 30000));
  // The first chooser starts in the downloads folder, never the program's working directory.
  ASSERT_FALSE(opened_in.empty());
  EXPECT_EQ(opened_in.front(), downloads);

  // All into the folder, where one.txt already is and the user keeps it: two.txt is not saved either.
  Glib::file_set_contents(Glib::build_filename(dir, "one.txt"), "mine");
  pick_name.clear();
  overwrite = GTK_RESPONSE_CANCEL;
  asked.clear();
  cards[0]->signal_save_attachments().emit({attachments.begin(), attachments.end()});
  ASSERT_TRUE(run_until([&] { return asked.size() == 2; }, 30000));
  EXPECT_EQ(asked, (std::vector<std::string>{"save folder", "A file named \"one.txt\" already exists.  Do you want to replace it?"}));
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(Glib::file_get_contents(Glib::build_filename(dir, "one.txt")), "mine");
  EXPECT_FALSE(Glib::file_test(Glib::build_filename(dir, "two.txt"), Glib::FILE_TEST_EXISTS));
  // Replaced when the user agrees.
  overwrite = GTK_RESPONSE_OK;
  cards[0]->signal_save_attachments().emit({attachments.begin(), attachments.end()});
  EXPECT_TRUE(run_until([&] { return contents("two.txt") == "second file" && contents("one.txt") == "first file"; },
                        30000));

  // Opening asks while the setting says so; cancelled, nothing opens and the setting stays.
  asked.clear();
  cards[0]->signal_open_attachment().emit(attachments[1]);
  ASSERT_TRUE(run_until([&] { return asked.size() == 1; }, 30000));
  EXPECT_EQ(asked[0], "open warning");
  EXPECT_TRUE(app->get_config()->get_ask_open_attachment());
}

// Ticking "Don't ask me again" and opening turns the warning off; opening without it keeps it on.
TEST_F(ControllerActing, TheOpenWarningTurnsOffOnlyWhenTicked) {
  start_in_inbox();
  struct File : Mirel::Attachment {
    File() : Attachment("1", Gio::File::create_for_path("/tmp/report.txt"), true, nullptr, 0, nullptr, {}, {}) {}
  } attachment;
  for (bool tick : {false, true}) {
    OpenAttachmentDialog dialog(&window(), attachment, app->get_config());
    dialog.get_dont_ask().set_active(tick);
    dialog.response(Gtk::RESPONSE_OK);
    EXPECT_EQ(app->get_config()->get_ask_open_attachment(), !tick) << tick;
  }
}

// The window's parts are measured ahead of its first show, one a turn while the account opens: the
// show lays out every part as measuring them afresh does.
TEST_F(ControllerActing, TheWindowsPartsMeasuredAheadOfItsShowLayOutAsMeasuredAfresh) {
  start_in_inbox();
  ASSERT_TRUE(run_until([&] { return !window().get_conversation_viewer().is_loading(); }, 30000));
  Gtk::Widget* const parts[] = {&window().get_main_toolbar(), &window().get_folder_list(),
                                &window().get_conversation_list_view(), &window().get_conversation_viewer()};
  const auto layouts = [&] {
    std::vector<std::array<int, 4>> out;
    for (Gtk::Widget* part : parts) {
      const Gtk::Allocation a = part->get_allocation();
      out.push_back({a.get_x(), a.get_y(), a.get_width(), a.get_height()});
    }
    return out;
  };
  // The frame after the one a resize was queued for has laid it out.
  const auto next_layout = [&] {
    int ticks = 0;
    window().add_tick_callback([&ticks](const Glib::RefPtr<Gdk::FrameClock>&) { return ++ticks < 2; });
    return run_until([&] { return ticks >= 2; }, 10000);
  };
  ASSERT_TRUE(next_layout());
  const auto shown = layouts();
  for (Gtk::Widget* part : parts) {
    EXPECT_TRUE(part->get_mapped()) << G_OBJECT_TYPE_NAME(part->gobj());
    EXPECT_GT(part->get_allocated_width(), 1) << G_OBJECT_TYPE_NAME(part->gobj());
    EXPECT_GT(part->get_allocated_height(), 1) << G_OBJECT_TYPE_NAME(part->gobj());
    part->queue_resize();
  }
  ASSERT_TRUE(next_layout());
  EXPECT_EQ(layouts(), shown);
}

}  // namespace
