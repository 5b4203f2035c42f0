// New mail announced by the built program over an account on Dovecot: notifications to the desktop's
// notification service (a mock on the case's bus that records them), the launcher count on the bus,
// the inbox drawn bold, and the notification's default action.
#include <giomm/dbusconnection.h>
#include <giomm/dbuswatchname.h>

#include <algorithm>

#include "mail/client/folder-list/tests/program-with-folders.h"
#include "mail/client/notification/tests/notification-service.h"
#include "tests/support/main-loop.h"

namespace MailClientTest {

// Gives the X focus back to the pointer and moves the pointer off every window (x-focus.cpp).
bool move_focus_away();

namespace {

class NotificationProgram : public ProgramWithFolders {
 protected:
  void SetUp() override {
    ProgramWithFolders::SetUp();
    bus = service.bus;
    launcher = bus->signal_subscribe(
        [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&, const Glib::ustring&,
               const Glib::ustring&, const Glib::ustring&, const Glib::VariantContainerBase& parameters) {
          Glib::Variant<Glib::ustring> uri;
          parameters.get_child(uri, 0);
          Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>> properties;
          parameters.get_child(properties, 1);
          auto map = properties.get();
          const auto count = Glib::VariantBase::cast_dynamic<Glib::Variant<gint64>>(map.at("count")).get();
          const bool visible = Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(map.at("count-visible")).get();
          launcher_counts.push_back(uri.get() + " " + std::to_string(count) + (visible ? " shown" : ""));
        },
        "", "com.canonical.Unity.LauncherEntry", "Update");
  }
  void TearDown() override {
    ProgramWithFolders::TearDown();
    bus->signal_unsubscribe(launcher);
  }

  // No window manager: with the focus following the pointer, the pointer leaves the window.
  void unfocus() {
    ASSERT_TRUE(move_focus_away());
    folders({"inactive"});
  }
  bool wait_for_launcher(const std::string& last) {
    return Halcyra::Test::run_until([&] { return !launcher_counts.empty() && launcher_counts.back() == last; }, 60000);
  }
  // The number of e-mail batches the new-message monitor has looked at, from its debug line.
  size_t batches_seen() {
    const std::string text = printed();
    size_t n = 0;
    for (size_t at = text.find("do_process_new_email: "); at != std::string::npos;
         at = text.find("do_process_new_email: ", at + 1))
      ++n;
    return n;
  }
  NotificationTest::NotificationService service;
  std::vector<NotificationTest::Notification>& notifications = service.notifications;
  Glib::RefPtr<Gio::DBus::Connection> bus;
  guint launcher = 0;
  std::vector<std::string> launcher_counts;
};

TEST_F(NotificationProgram, NewMailIsAnnouncedCountedAndOpenedFromTheNotification) {
  server.create_mailbox("Staging");
  for (const char* id : {"s1", "s2", "s3"}) server.deliver("Staging", message(id, "Cy <cy@example.org>", id));
  server.deliver("INBOX", message("w", "ada@example.org", "Welcome"), {"\\Seen"});
  start();
  ASSERT_TRUE(wait_for_launcher("application://org.halcyra.mail.desktop 0")) << printed();
  // The inbox's first listing is in before any mail comes: mail the folder already holds when it opens
  // is not new, and its newest is selected, shown and so read.
  std::vector<std::string> listed;
  const auto listed_by = std::chrono::steady_clock::now() + 60s;
  auto welcome_listed = [&] {
    return std::any_of(listed.begin(), listed.end(),
                       [](const std::string& row) { return row.find("Welcome") != std::string::npos; });
  };
  while (std::chrono::steady_clock::now() < listed_by && !welcome_listed()) listed = conversation_rows();
  ASSERT_TRUE(welcome_listed()) << ::testing::PrintToString(listed) << printed();
  unfocus();
  const std::string launcher_entry = "application://org.halcyra.mail.desktop ";

  // One new e-mail while the window has no focus: a notification of its sender and subject.
  const size_t before = batches_seen();
  server.deliver("INBOX", message("p", "Ann Example <ann@example.org>", "Re: Fwd: Plans"));
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return !notifications.empty(); }, 60000)) << printed();
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].summary, "Ann Example");
  EXPECT_EQ(notifications[0].body, "Plans");
  EXPECT_EQ(notifications[0].actions, (std::vector<std::string>{"default", ""}));
  ASSERT_TRUE(wait_for_launcher(launcher_entry + "1 shown")) << printed();
  folders({"wait:Inbox=1!"});
  EXPECT_GT(batches_seen(), before);

  // Its default action shows that conversation and clears the count.
  service.click(1);
  ASSERT_TRUE(wait_for_launcher(launcher_entry + "0")) << printed();
  std::vector<std::string> rows;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  auto plans_selected = [&] {
    for (const auto& row : rows)
      if (row.find("Plans") != std::string::npos && row.size() > 9 && row.substr(row.size() - 9) == "|selected")
        return true;
    return false;
  };
  while (std::chrono::steady_clock::now() < deadline && !plans_selected()) rows = conversation_rows();
  EXPECT_TRUE(plans_selected()) << ::testing::PrintToString(rows);
  auto shown = folders({"wait:Inbox=1", "print"});
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Inbox|1|selected"), shown.end()) << ::testing::PrintToString(shown);

  // Away from the window again, one more, then three at once: the summary counts them and their total.
  unfocus();
  server.deliver("INBOX", message("h", "Bo Ek <bo@example.org>", "Hello"));
  ASSERT_TRUE(wait_for_launcher(launcher_entry + "1 shown")) << printed();
  server.doveadm({"copy", "-u", server.user(), "INBOX", "mailbox", "Staging", "all"});
  ASSERT_TRUE(wait_for_launcher(launcher_entry + "4 shown")) << printed();
  // The service answers the program after the program's own signal went out.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return notifications.size() >= 3; }, 60000));
  ASSERT_EQ(notifications.size(), 3u);
  EXPECT_EQ(notifications[1].summary, "Bo Ek");
  EXPECT_EQ(notifications[2].summary, "tester@example.com");
  EXPECT_EQ(notifications[2].body, "3 new messages, 4 new messages total");
  // The clicked one is gone; the next is new, and the summary replaces it.
  EXPECT_EQ(notifications[1].replaces, 0u);
  EXPECT_EQ(notifications[2].replaces, 2u);

  // The focused window showing the inbox at its top: new mail there is not announced.
  Halcyra::Test::run_command({"xdotool", "search", "--onlyvisible", "--name", "^Mail$", "windowfocus", "--sync"});
  folders({"active"});
  const size_t seen = batches_seen();
  server.deliver("INBOX", message("q", "Di <di@example.org>", "Quiet"));
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return batches_seen() > seen; }, 60000)) << printed();
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(notifications.size(), 3u);
}

}  // namespace
}  // namespace MailClientTest
