// The authentication dialog on a real display against a fake agent session: identities, a wrong
// answer and the retry, switching identity, and the ways the request ends.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/main.h>

#include <memory>
#include <vector>

#include "common/time-scale.h"
#include "polkit-dialog.h"
#include "tests/support/main-loop.h"

using Ag::Widgets::PolkitDialog;
using Halcyra::Test::run_until;

namespace {

// What the dialog did with its sessions: which identity each was for, and the answers it gave.
struct Record {
  std::vector<std::string> identities;
  std::vector<std::string> answers;
  int cancels = 0;
  int live = 0;
  class FakeSession* current = nullptr;
};

class FakeSession : public Ag::AgentSession {
 public:
  FakeSession(Record& record, std::string identity) : record_(record), identity_(std::move(identity)) {
    record_.identities.push_back(identity_);
    ++record_.live;
    record_.current = this;
  }
  ~FakeSession() override {
    --record_.live;
    if (record_.current == this) record_.current = nullptr;
  }
  void initiate() override { request_.emit("Password: ", false); }
  void response(const char* answer) override { record_.answers.push_back(answer); }
  void cancel() override { ++record_.cancels; }
  void complete(bool gained) { completed_.emit(gained); }

 private:
  Record& record_;
  std::string identity_;
};

class PolkitDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    Halcyra::set_time_scale(0.1);
    identities_ = g_list_append(identities_, polkit_unix_user_new(0));
    identities_ = g_list_append(identities_, polkit_unix_group_new(0));
    identities_ = g_list_append(identities_, polkit_unix_user_new(4000321));  // nobody has this uid
  }
  void TearDown() override {
    dialog_.reset();
    g_list_free_full(identities_, g_object_unref);
  }
  void make(GList* identities) {
    dialog_ = std::make_unique<PolkitDialog>("An application wants to change the system clock.",
                                             "preferences-system-time", "cookie-1", identities, cancellable_,
                                             [this](PolkitIdentity* identity, const std::string& cookie) {
                                               EXPECT_EQ(cookie, "cookie-1");
                                               gchar* text = polkit_identity_to_string(identity);
                                               auto session = std::make_unique<FakeSession>(record_, text);
                                               g_free(text);
                                               return session;
                                             });
    dialog_->signal_done().connect([this] { ++done_; });
    dialog_->show_all();
    ASSERT_TRUE(run_until([&] { return dialog_->get_mapped(); }));
  }
  void answer(const std::string& password) {
    dialog_->get_password_entry().set_text(password);
    dialog_->authenticate();
  }

  GList* identities_ = nullptr;
  Glib::RefPtr<Gio::Cancellable> cancellable_ = Gio::Cancellable::create();
  Record record_;
  int done_ = 0;
  std::unique_ptr<PolkitDialog> dialog_;
};

std::vector<std::string> combo_texts(Gtk::ComboBox& combo) {
  std::vector<std::string> texts;
  for (const auto& row : combo.get_model()->children()) {
    Glib::ustring text;
    row.get_value(0, text);
    texts.push_back(text);
  }
  return texts;
}

}  // namespace

TEST_F(PolkitDialogTest, ListsIdentitiesAndSwitches) {
  make(identities_);
  auto& combo = dialog_->get_identity_combo();
  EXPECT_TRUE(combo.get_mapped());
  EXPECT_EQ(combo_texts(combo), (std::vector<std::string>{"root", "Group: root", "unix-user:4000321"}));
  EXPECT_EQ(combo.get_active_row_number(), 0);
  EXPECT_EQ(record_.live, 1);
  combo.set_active(1);
  EXPECT_EQ(record_.live, 1);
  EXPECT_EQ(record_.identities.back(), "unix-group:root");
  answer("secret");
  EXPECT_FALSE(dialog_->get_sensitive());
  EXPECT_EQ(record_.answers, std::vector<std::string>{"secret"});
}

TEST_F(PolkitDialogTest, OneIdentityShowsNoChoice) {
  GList* one = g_list_append(nullptr, identities_->data);
  make(one);
  EXPECT_FALSE(dialog_->get_identity_combo().get_mapped());
  EXPECT_TRUE(dialog_->get_password_entry().get_mapped());
  dialog_.reset();
  g_list_free(one);
}

TEST_F(PolkitDialogTest, WrongAnswerShakesAndRetries) {
  make(identities_);
  int x = 0, y = 0;
  dialog_->get_position(x, y);
  answer("wrong");
  const size_t sessions = record_.identities.size();
  record_.current->complete(false);
  EXPECT_TRUE(dialog_->get_sensitive());
  EXPECT_EQ(dialog_->get_feedback_label().get_text(), "Authentication failed. Please try again.");
  EXPECT_TRUE(dialog_->get_feedback_revealer().get_reveal_child());
  EXPECT_EQ(dialog_->get_password_entry().get_text(), "");
  EXPECT_NE(record_.current, nullptr);
  EXPECT_EQ(record_.identities.size(), sessions + 1) << "no fresh session for the retry";
  EXPECT_EQ(record_.live, 1);
  // The shake runs from the main loop and ends where it began.
  EXPECT_TRUE(dialog_->is_shaking());
  ASSERT_TRUE(run_until([&] { return !dialog_->is_shaking(); }));
  int after_x = 0, after_y = 0;
  dialog_->get_position(after_x, after_y);
  EXPECT_EQ(after_x, x);
  answer("right");
  record_.current->complete(true);
  EXPECT_EQ(done_, 1);
  EXPECT_EQ(record_.answers, (std::vector<std::string>{"wrong", "right"}));
}

// Every way a request ends emits "done" once and leaves no session running, including a Cancel in
// the middle of the shake (the dialog is then destroyed with its timer pending).
TEST_F(PolkitDialogTest, EndsOnCancel) {
  enum class How { BUTTON, ESCAPE, AUTHORITY, DURING_SHAKE, SUCCESS_AFTER_AUTHORITY_CANCEL };
  for (How how :
       {How::BUTTON, How::ESCAPE, How::AUTHORITY, How::DURING_SHAKE, How::SUCCESS_AFTER_AUTHORITY_CANCEL}) {
    SCOPED_TRACE(int(how));
    cancellable_ = Gio::Cancellable::create();
    done_ = 0;
    make(identities_);
    switch (how) {
      case How::BUTTON: {
        auto children = dialog_->get_action_area()->get_children();
        static_cast<Gtk::Button*>(children.front())->clicked();
        break;
      }
      case How::ESCAPE: {
        GdkEvent* event = gdk_event_new(GDK_KEY_RELEASE);
        event->key.window = GDK_WINDOW(g_object_ref(dialog_->get_window()->gobj()));
        event->key.keyval = GDK_KEY_Escape;
        gtk_widget_event(GTK_WIDGET(dialog_->gobj()), event);
        gdk_event_free(event);
        break;
      }
      case How::AUTHORITY:
        cancellable_->cancel();
        break;
      case How::DURING_SHAKE:
        answer("wrong");
        record_.current->complete(false);
        ASSERT_TRUE(dialog_->is_shaking());
        dialog_->cancel();
        break;
      case How::SUCCESS_AFTER_AUTHORITY_CANCEL:
        answer("right");
        cancellable_->cancel();
        break;
    }
    EXPECT_EQ(done_, 1);
    EXPECT_TRUE(cancellable_->is_cancelled());
    EXPECT_EQ(record_.live, 0) << "a session outlived the request";
    // A late answer from the helper changes nothing.
    dialog_->authenticate();
    EXPECT_EQ(done_, 1);
    dialog_.reset();
    Halcyra::Test::drain_main_loop();
  }
}
