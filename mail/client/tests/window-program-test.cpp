// The main window of the built program over an account on Dovecot, read as a screen reader's user
// reads it (read-window.py): the names of its buttons and of its dialog's switches, the folders its
// move and label menus offer, and what its status bar says while the server cannot be reached.
#include <glibmm/fileutils.h>
#include <glibmm/keyfile.h>
#include <glibmm/miscutils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "mail/client/folder-list/tests/program-with-folders.h"
#include "mail/client/tests/program-actions.h"

namespace MailClientTest {
namespace {

struct Button {
  std::string role, name, place;
};

class WindowProgram : public ProgramWithFolders {
 protected:
  std::vector<std::string> window(const std::vector<std::string>& steps) {
    std::vector<std::string> argv = {SYSTEM_PYTHON, READ_WINDOW_SCRIPT, std::to_string(program->pid())};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return run_reader(argv);
  }
  std::vector<Button> buttons(const std::string& title) {
    std::vector<Button> found;
    for (const auto& line : window({"buttons:" + title})) {
      const auto a = line.find('|'), b = line.rfind('|');
      found.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return found;
  }
  // Quits as a person does, with Ctrl+Q, and waits for the program's clean end.
  void end() {
    ASSERT_EQ(type_into_main_window({"key", "--clearmodifiers", "ctrl+q"}), "");
    ASSERT_TRUE(program->wait_for_exit(30s)) << printed();
    EXPECT_EQ(program->exit_status(), 0) << printed();
    program.reset();
  }
  // Waits until the viewer shows the selected conversation's message, whose card holds buttons.
  void wait_for_message(const std::string& text) {
    auto shown = Halcyra::Test::run_command(
        {SYSTEM_PYTHON, READ_VIEWER_SCRIPT, std::to_string(program->pid()), "0", text});
    ASSERT_EQ(shown.exit_status, 0) << shown.err << printed();
  }
};

TEST_F(WindowProgram, EveryButtonHasANameAndNoTwoToolbarButtonsShareOne) {
  server.deliver("INBOX", message("a", "ada@example.org", "Lunch?"));
  start();
  wait_for_message("hi");
  const auto all = buttons("Mail");
  std::map<std::string, int> toolbar;
  std::set<std::string> names;
  for (const auto& b : all) {
    EXPECT_FALSE(b.name.empty()) << "a " << b.role << " without a name in the " << b.place;
    if (b.place == "toolbar") ++toolbar[b.name];
    names.insert(b.name);
  }
  for (const auto& [name, count] : toolbar) EXPECT_EQ(count, 1) << "toolbar buttons named " << name;
  // Icon buttons read as their tooltips' words; the menu buttons by what they hold.
  // One conversation is shown, selected by the program.
  for (const char* name : {"Compose new message", "Reply", "Reply all", "Forward", "Archive conversation",
                           "Mark", "Move conversation to Trash", "Move", "Label", "Undo", "Menu"})
    EXPECT_EQ(toolbar.count(name), 1u) << name;
  // The message's card.
  for (const char* name : {"Star message", "More"}) EXPECT_TRUE(names.count(name)) << name;

  // The preferences' switches are named by their rows.
  auto bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
  activate_action(bus, "MirelPreferences");
  std::set<std::string> switches;
  for (const auto& b : buttons("-"))
    if (b.role == "toggle button") switches.insert(b.name);
  EXPECT_EQ(switches, (std::set<std::string>{"Automatically select next message", "Conversation previews",
                                             "Three-pane layout", "Always show remote images",
                                             "Always watch for new mail"}));
}

TEST_F(WindowProgram, MoveAndLabelMenusNameFoldersAsTheFolderListDoes) {
  server.create_mailbox("Work");
  server.create_mailbox("Work/Reports");
  server.deliver("INBOX", message("a", "ada@example.org", "Lunch?"));
  start();
  folders({"wait:Inbox", "open:Labels", "wait:Work"});
  // The folder shown is no target; the outbox is kept on this machine only.
  const std::vector<std::string> expected = {"Archive", "Drafts", "Inbox|insensitive", "Spam", "Sent Mail",
                                             "Trash",   "Work",   "Work/Reports"};
  EXPECT_EQ(window({"menu:Move"}), expected) << printed();
  EXPECT_EQ(window({"menu:Label"}), expected) << printed();

  // Another folder of the account: the same targets, that folder now the one left out.
  folders({"click:Work"});
  auto switched = expected;
  switched[2] = "Inbox";
  switched[6] = "Work|insensitive";
  std::vector<std::string> shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do shown = window({"menu:Move"});
  while (shown != switched && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(shown, switched) << printed();
  EXPECT_EQ(window({"menu:Label"}), switched) << printed();
}

// The server goes away and comes back: the window says it cannot be reached, and, for a change made
// meanwhile, that it has reached the server.
TEST_F(WindowProgram, AnUnreachableServerIsSaidAndSoAreTheChangesSentOnceItIsBack) {
  const uint32_t uid = server.deliver("INBOX", message("a", "ada@example.org", "Lunch?"), {"\\Seen"});
  start();
  wait_for_message("hi");
  server.stop();
  window({"status:Cannot reach the mail server"});
  // Starred with its key while the server is away.
  ASSERT_EQ(type_into_main_window({"key", "s"}), "");
  window({"button:Unstar message"});
  server.start();
  window({"status:Changes sent to the mail server"});
  const auto flags = server.flags("INBOX", uid);
  EXPECT_NE(std::find(flags.begin(), flags.end(), "\\Flagged"), flags.end()) << printed();
}

// The size a person gives the main window is the size it opens with at every later start, and the size
// its settings keep: it neither grows nor shrinks from one start to the next, under a window manager
// that tells the window where it placed it.
TEST_F(WindowProgram, TheWindowKeepsItsSizeFromOneStartToTheNext) {
  Halcyra::Test::ChildProcess::Options placing;
  placing.output_path = Glib::build_filename(Halcyra::Test::temp_dir(), "openbox.txt");
  Halcyra::Test::ChildProcess window_manager({"openbox"}, placing);
  const std::string config = Glib::build_filename(Halcyra::Test::temp_dir(), "config");
  // The settings as a person's session keeps them, in a file that outlives the program.
  const std::vector<std::string> env = {"GSETTINGS_BACKEND=keyfile", "XDG_CONFIG_HOME=" + config};
  auto geometry = [] {
    auto r = Halcyra::Test::run_command(
        {"xdotool", "search", "--onlyvisible", "--name", "^Mail$", "getwindowgeometry", "--shell"});
    std::string width, height;
    for (size_t at = 0, end; at < r.out.size(); at = end + 1) {
      end = r.out.find('\n', at);
      if (end == std::string::npos) end = r.out.size();
      const std::string line = r.out.substr(at, end - at);
      if (line.rfind("WIDTH=", 0) == 0) width = line.substr(6);
      if (line.rfind("HEIGHT=", 0) == 0) height = line.substr(7);
    }
    return width + "x" + height;
  };
  auto stored = [&] {
    Glib::KeyFile file;
    try {
      file.load_from_file(Glib::build_filename(config, "glib-2.0", "settings", "keyfile"));
      return std::string(file.get_value("org/halcyra/mail", "window-width")) + "x" +
             std::string(file.get_value("org/halcyra/mail", "window-height"));
    } catch (const Glib::Error& e) {
      return std::string(e.what().raw());
    }
  };
  start(env);
  ASSERT_EQ(Halcyra::Test::run_command({"xdotool", "search", "--onlyvisible", "--name", "^Mail$", "windowsize",
                                        "--sync", "1200", "800"})
                .exit_status,
            0);
  ASSERT_TRUE(eventually([&] { return geometry() == "1200x800"; }, 30s)) << geometry();
  end();
  EXPECT_EQ(stored(), "1200x800");
  for (int run = 1; run <= 3; ++run) {
    start(env);
    // The size the window opens with, once it has settled.
    std::string seen;
    eventually([&] { return (seen = geometry()) != "x"; }, 30s);
    folders({"wait:Inbox"});
    EXPECT_EQ(geometry(), "1200x800") << "start " << run;
    end();
    EXPECT_EQ(stored(), "1200x800") << "after start " << run;
  }
}

// A divider's kept position changes only when the person moves it: one the window gives itself at its
// first allocation (a kept position too narrow for what the panes now hold) is shown but not written,
// and a drag of the divider is kept and comes back at the next start.
TEST_F(WindowProgram, ADividerKeepsWhereThePersonPutItNotWhereTheWindowFirstPlacedIt) {
  const std::string config = Glib::build_filename(Halcyra::Test::temp_dir(), "config");
  const std::string keyfile = Glib::build_filename(config, "glib-2.0", "settings", "keyfile");
  const std::vector<std::string> env = {"GSETTINGS_BACKEND=keyfile", "XDG_CONFIG_HOME=" + config};
  // Both narrower than the panes' parts need, so the window widens each at its first allocation. The
  // window is wide enough for its toolbar once the divider is dragged: a toolbar wider than the window
  // widens it, which moves the divider.
  const std::vector<std::string> keys = {"messages-pane-position", "folder-list-pane-position-horizontal"};
  g_mkdir_with_parents(Glib::path_get_dirname(keyfile).c_str(), 0700);
  Glib::file_set_contents(keyfile, "[org/halcyra/mail]\nmessages-pane-position=10\n"
                                   "folder-list-pane-position-horizontal=10\nwindow-width=1200\nwindow-height=800\n");
  auto stored = [&](const std::string& key) {
    Glib::KeyFile file;
    try {
      file.load_from_file(keyfile);
      return std::string(file.get_value("org/halcyra/mail", key));
    } catch (const Glib::Error& e) {
      return std::string(e.what().raw());
    }
  };
  struct Pane {
    int x = 0, y = 0, width = 0, height = 0, position = 0;
  };
  // The main window's dividers, the messages' (outermost) first.
  auto panes = [&] {
    std::vector<Pane> found;
    for (const auto& line : window({"panes"})) {
      Pane p;
      if (sscanf(line.c_str(), "%d %d %d %d %d", &p.x, &p.y, &p.width, &p.height, &p.position) == 5)
        found.push_back(p);
    }
    return found;
  };

  start(env);
  folders({"wait:Inbox"});
  auto shown = panes();
  ASSERT_EQ(shown.size(), 2u) << printed();
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_GT(shown[i].position, 10) << keys[i];
    EXPECT_EQ(stored(keys[i]), "10") << keys[i] << " was written at the start";
  }

  // The person drags the messages' divider 80 pixels to the right.
  const Pane before = shown[0];
  const int x = before.x + before.position, y = before.y + before.height / 2;
  for (const std::vector<std::string>& step :
       {std::vector<std::string>{"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)},
        {"xdotool", "mousedown", "1"},
        {"xdotool", "mousemove", "--sync", std::to_string(x + 80), std::to_string(y)},
        {"xdotool", "mouseup", "1"}})
    ASSERT_EQ(Halcyra::Test::run_command(step).exit_status, 0) << step[1];
  // What the drag left is kept.
  int moved = 0;
  EXPECT_TRUE(eventually(
      [&] {
        moved = std::atoi(stored(keys[0]).c_str());
        return moved > before.position + 40;
      },
      30s))
      << "kept " << stored(keys[0]) << " after a drag from " << before.position;
  end();

  start(env);
  folders({"wait:Inbox"});
  shown = panes();
  ASSERT_EQ(shown.size(), 2u) << printed();
  // The toolkit allocates the window once at a size of its own guess as it realizes it, and scales the
  // divider from there to the kept size, so it comes back near, not at, the kept position.
  EXPECT_NEAR(shown[0].position, moved, shown[0].width / 10);
  EXPECT_EQ(stored(keys[0]), std::to_string(moved));
  EXPECT_EQ(stored(keys[1]), "10");
  end();
}

}  // namespace
}  // namespace MailClientTest
