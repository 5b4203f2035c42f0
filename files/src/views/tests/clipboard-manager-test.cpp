// The clipboard of files against a real X clipboard, read and written by xclip, and real files.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <glibmm/miscutils.h>
#include <gtkmm/main.h>

#include <fstream>
#include <sstream>

#include "files/src/views/clipboard-manager.h"
#include "tests/support/main-loop.h"
#include <gio/gio.h>
#include "tests/support/test-env.h"

using Halcyra::Test::run_until;
using Vindle::ClipboardManager;

namespace {

// xclip as a child whose end is seen on the main loop.
struct XClip {
  // Starts the child and asks to be told of its end. The strings need to live just until the spawn
  // returns.
  XClip(const std::vector<std::string>& argv, GSubprocessFlags flags) {
    std::vector<const char*> args;
    for (const auto& a : argv) args.push_back(a.c_str());
    // g_subprocess_newv finds the end of the arguments by this null.
    args.push_back(nullptr);
    process = g_subprocess_newv(args.data(), flags, nullptr);
    if (!process) throw std::runtime_error("cannot start xclip");
    // The callback gets a raw pointer to the flag, so the flag must exist until the child has
    // ended; the destructor waits for that.
    g_subprocess_wait_async(
        process, nullptr, [](GObject*, GAsyncResult*, gpointer ended) { *static_cast<bool*>(ended) = true; },
        ended.get());
  }
  ~XClip() {
    // An xclip that still owns the clipboard would not end by itself, so it is stopped before the
    // wait.
    if (!*ended) g_subprocess_force_exit(process);
    Halcyra::Test::run_until([&] { return *ended; });
    g_object_unref(process);
  }
  bool running() const { return !*ended; }
  GSubprocess* process = nullptr;
  // Default member initialisers run before the constructor's body, so the flag is there when the
  // wait is started.
  std::shared_ptr<bool> ended = std::make_shared<bool>(false);
};

class Clipboard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    // gtk_init sets up the C library alone; this registers the gtkmm wrappers that the C++ classes
    // need.
    Gtk::Main::init_gtkmm_internals();
  }
  void SetUp() override {
    dir_ = Halcyra::Test::make_temp_subdir("clip");
    // Each test has a fixture of its own, and its manager goes with it, so no file list is carried
    // from one test to the next.
    manager_ = ClipboardManager::get_for_display(gdk_display_get_default());
    // The server learns that this client watches the clipboard's owner with a request still in the
    // output buffer; owner changes before it arrives are not reported.
    gdk_display_sync(gdk_display_get_default());
    // Collects the messages, so that a test can compare them and paste can notice a new one.
    ClipboardManager::set_error_handler([this](GtkWidget*, const std::string& m) { errors_.push_back(m); });
  }
  // The handler is static and captures the fixture, so it has to be cleared before the fixture
  // goes.
  void TearDown() override { ClipboardManager::set_error_handler({}); }

  Glib::RefPtr<GOF::File> make_file(const std::string& folder, const std::string& name) {
    std::string path = Glib::build_filename(folder, name);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before it is looked up. Its content is its own name.
    std::ofstream(path) << name;
    return GOF::File::get(Gio::File::create_for_path(path));
  }
  // What xclip reads from the clipboard; the main loop serves the request meanwhile.
  std::string xclip_out(const std::vector<std::string>& extra) {
    std::vector<std::string> argv{"xclip", "-selection", "clipboard", "-o"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    XClip xclip(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE);
    struct Out {
      bool done = false;
      std::string text;
    } out;
    // Has to be asynchronous: a blocking read would stop the main loop that answers xclip's
    // request, and both sides would wait for each other.
    g_subprocess_communicate_async(
        xclip.process, nullptr, nullptr,
        [](GObject* p, GAsyncResult* r, gpointer data) {
          auto* o = static_cast<Out*>(data);
          GBytes* bytes = nullptr;
          if (g_subprocess_communicate_finish(G_SUBPROCESS(p), r, &bytes, nullptr, nullptr) && bytes) {
            gsize n = 0;
            auto* d = static_cast<const char*>(g_bytes_get_data(bytes, &n));
            // The data pointer may be null when xclip printed nothing, and a string cannot be
            // built from null.
            o->text.assign(d ? d : "", n);
          }
          if (bytes) g_bytes_unref(bytes);
          o->done = true;
        },
        &out);
    EXPECT_TRUE(run_until([&] { return out.done; }));
    return out.text;
  }
  // xclip owns the clipboard with `text` under `target` until it loses it.
  std::unique_ptr<XClip> xclip_in(const std::string& target, const std::string& text) {
    // After the script, sh takes the target as $0 and the text as $1, so neither needs quoting.
    // printf adds no line feed of its own. With exec the shell becomes xclip, and -quiet keeps
    // that in the foreground, so the end of the child is the end of the ownership.
    return std::make_unique<XClip>(
        std::vector<std::string>{"sh", "-c",
                                 "printf '%s' \"$1\" | exec xclip -quiet -selection clipboard -t \"$0\" -i",
                                 target, text},
        G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
  }
  // True means that the paste ended, by its callback or by a new error message, and not that it
  // succeeded; tests look at the result or the messages for that.
  bool paste(const std::string& folder, Vindle::FileOperations::Result* result = nullptr) {
    bool done = false;
    // Counted beforehand, so messages from earlier in the test do not end the wait.
    size_t errors = errors_.size();
    manager_->paste_files(Gio::File::create_for_path(folder), nullptr, [&](const auto& r) {
      if (result) *result = r;
      done = true;
    });
    return run_until([&] { return done || errors_.size() > errors; });
  }

  std::string dir_;
  Glib::RefPtr<ClipboardManager> manager_;
  std::vector<std::string> errors_;
};

TEST_F(Clipboard, CopyOffersTheKeywordAndTheUrisNewestFirstWithoutAFinalLineFeed) {
  auto a = make_file(dir_, "A"), b = make_file(dir_, "B"), c = make_file(dir_, "C d");
  // Given as A, B, C and expected back as C, B, A.
  manager_->copy_files({a, b, c});
  EXPECT_EQ(xclip_out({"-t", "x-special/gnome-copied-files"}),
            "copy\n" + c->get_uri() + "\n" + b->get_uri() + "\n" + a->get_uri());
  // The space is escaped in the URI form, while the text form below has it as it is.
  EXPECT_NE(c->get_uri().find("C%20d"), std::string::npos);
  // The text form: the paths a user types, in the same order.
  EXPECT_EQ(xclip_out({}), Glib::build_filename(dir_, "C d") + "\n" + Glib::build_filename(dir_, "B") + "\n" +
                               Glib::build_filename(dir_, "A"));
  EXPECT_TRUE(manager_->has_file(a));
  // On the list, but not marked as cut.
  EXPECT_FALSE(manager_->has_cutted_file(a));
  EXPECT_EQ(manager_->count_files(), 3u);
}

TEST_F(Clipboard, ACutOfAnotherProgramIsMovedAndTheClipboardEmptied) {
  std::string from = Halcyra::Test::make_temp_subdir("from"), to = Halcyra::Test::make_temp_subdir("to");
  auto f = make_file(from, "moved");
  // A newly made manager has not looked yet; the owner change of xclip makes it look.
  EXPECT_FALSE(manager_->get_can_paste());
  int changes = 0;
  // Connected before xclip starts, so the change it causes is counted.
  manager_->signal_changed().connect([&] { ++changes; });
  auto xclip = xclip_in("x-special/gnome-copied-files", "cut\n" + f->get_uri() + "\n");
  ASSERT_TRUE(run_until([&] { return manager_->get_can_paste(); }));
  // At least one: how many notices a change of owner brings is not fixed here.
  EXPECT_GE(changes, 1);
  Vindle::FileOperations::Result result;
  ASSERT_TRUE(paste(to, &result));
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(result.success);
  // Gone from the source and present in the target, which tells a move from a copy.
  EXPECT_FALSE(g_file_test(Glib::build_filename(from, "moved").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(g_file_test(Glib::build_filename(to, "moved").c_str(), G_FILE_TEST_EXISTS));
  // The trailing line feed named no extra, empty location.
  EXPECT_EQ(result.sources.size(), 1u);
  // xclip lost the clipboard and ended; nothing is offered any more.
  EXPECT_TRUE(run_until([&] { return !xclip->running(); }));
  EXPECT_TRUE(run_until([&] { return !manager_->get_can_paste(); }));
}

TEST_F(Clipboard, ACutInThisProgramIsMovedAndLeavesTheClipboard) {
  std::string to = Halcyra::Test::make_temp_subdir("to");
  auto a = make_file(dir_, "a"), b = make_file(dir_, "b");
  manager_->copy_files({a});
  // Replaces the copy of a made just before: a now counts as cut and appears once in the offer.
  manager_->cut_files({a, b});
  EXPECT_TRUE(manager_->has_cutted_file(a));
  EXPECT_TRUE(manager_->has_cutted_file(b));
  EXPECT_EQ(xclip_out({"-t", "x-special/gnome-copied-files"}), "cut\n" + b->get_uri() + "\n" + a->get_uri());
  Vindle::FileOperations::Result result;
  ASSERT_TRUE(paste(to, &result));
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(g_file_test(Glib::build_filename(to, "a").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(g_file_test(Glib::build_filename(to, "b").c_str(), G_FILE_TEST_EXISTS));
  // Checked at once after the paste, while whether pasting is possible follows through the main
  // loop and is waited for.
  EXPECT_EQ(manager_->count_files(), 0u);
  EXPECT_FALSE(manager_->has_cutted_file(a));
  EXPECT_FALSE(manager_->has_cutted_file(b));
  EXPECT_TRUE(run_until([&] { return !manager_->get_can_paste(); }));
  // A copy afterwards: nothing counts as cut, even what was cut before.
  manager_->copy_files({a});
  EXPECT_FALSE(manager_->has_cutted_file(a));
}

TEST_F(Clipboard, ACopiedFileIsCopiedAndStaysOnTheClipboard) {
  std::string to = Halcyra::Test::make_temp_subdir("to");
  auto a = make_file(dir_, "a");
  manager_->copy_files({a});
  ASSERT_TRUE(run_until([&] { return manager_->get_can_paste(); }));
  ASSERT_TRUE(paste(to));
  // The source has to remain, unlike after a cut.
  EXPECT_TRUE(g_file_test(Glib::build_filename(dir_, "a").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(g_file_test(Glib::build_filename(to, "a").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(manager_->count_files(), 1u);
}

TEST_F(Clipboard, NothingToPasteIsReported) {
  manager_->copy_files({});
  // An empty list still offers the keyword, with no line feed after it.
  EXPECT_EQ(xclip_out({"-t", "x-special/gnome-copied-files"}), "copy");
  // Ends through the error message, which the next check compares in full.
  ASSERT_TRUE(paste(dir_));
  EXPECT_EQ(errors_, std::vector<std::string>{"There is nothing on the clipboard to paste"});
}

TEST_F(Clipboard, AnotherOwnerEmptiesTheListAndOnlyCopiedFilesCanBePasted) {
  auto a = make_file(dir_, "a");
  manager_->copy_files({a});
  // Waited for first, so that the false expected below is a change and not the state at the start.
  ASSERT_TRUE(run_until([&] { return manager_->get_can_paste(); }));
  // Plain text takes the clipboard over without offering the target for copied files.
  auto xclip = xclip_in("UTF8_STRING", "just text");
  ASSERT_TRUE(run_until([&] { return !manager_->get_can_paste(); }));
  EXPECT_EQ(manager_->count_files(), 0u);
  EXPECT_FALSE(manager_->has_file(a));
}

TEST_F(Clipboard, OneManagerPerDisplayWhileItLives) {
  auto again = ClipboardManager::get_for_display(gdk_display_get_default());
  EXPECT_EQ(again.get(), manager_.get());
  ClipboardManager* old = manager_.get();
  auto a = make_file(dir_, "a");
  old->copy_files({a});
  // Both references have to go before the manager ends; one left over would bring back the same
  // object.
  again.reset();
  manager_.reset();
  manager_ = ClipboardManager::get_for_display(gdk_display_get_default());
  // The empty list shows that the manager is new. Comparing addresses would not, as a new object
  // may get the old one's memory.
  EXPECT_EQ(manager_->count_files(), 0u);
}

// The keyword is matched in either case and may stand alone, giving no URIs. Without a keyword,
// the first line already counts as a URI and the files are copied. Empty lines, in the middle or
// at the end, add no entry.
TEST(ClipboardFormat, KeywordsAndLines) {
  struct Case {
    std::string text;
    bool move;
    std::vector<std::string> uris;
  } cases[] = {
      {"copy\nfile:///a\nfile:///b", false, {"file:///a", "file:///b"}},
      {"COPY\nfile:///a", false, {"file:///a"}},
      {"Cut\nfile:///a", true, {"file:///a"}},
      {"cut", true, {}},
      {"copy", false, {}},
      {"file:///a\nfile:///b", false, {"file:///a", "file:///b"}},
      {"copy\nfile:///a\n", false, {"file:///a"}},
      {"copy\nfile:///a\n\nfile:///b\n", false, {"file:///a", "file:///b"}},
  };
  for (const auto& c : cases) {
    auto parsed = Vindle::ClipboardFormat::parse(c.text);
    // The text is printed on failure to show which case it was.
    EXPECT_EQ(parsed.move, c.move) << c.text;
    EXPECT_EQ(parsed.uris, c.uris) << c.text;
  }
}

}  // namespace
