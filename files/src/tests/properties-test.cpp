// The deep count on real trees, measured against what find and du say; the texts of the properties
// dialog and of the status bar; and the status bar over a real view's overlay with real files: the
// selection summary, an image's pixel size read from its header, and reads that fail or come late.
#include <gdkmm/pixbuf.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "files/src/properties/deep-count.h"
#include "files/src/properties/properties-window.h"
#include "files/src/properties/volume-properties-window.h"
#include "files/src/view/overlay-bar.h"
#include "files/src/view/slot.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_command;
using Halcyra::Test::run_until;
using Vindle::DeepCount;
using Vindle::View::OverlayBar;
using Vindle::View::PropertiesWindow;

// Creates or empties the file and fills it with the letter x. The stream closes on return, so the
// full length is on the disk before the caller stats or counts it. A size of 0 leaves an empty
// file.
void write_file(const std::string& path, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(size, 'x');
}

// Strips trailing blanks, tabs and newlines only: "10265\n" becomes "10265". A string of nothing
// else has no last other character, and comes back empty.
std::string trimmed(const std::string& s) {
  auto end = s.find_last_not_of(" \n\t");
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Counts `folder` to its end; `finished` counts the "finished" signals.
std::shared_ptr<DeepCount> count_all(const std::string& folder, int* finished, bool cancel_at_once = false) {
  auto count = DeepCount::create(Gio::File::create_for_path(folder));
  // Connected before the cancel and before the main loop runs, so that no end can slip by unheard.
  // The counter is added to, not set: a caller that uses it again puts it back to 0 first.
  count->signal_finished().connect([finished] { ++*finished; });
  if (cancel_at_once) count->cancel();
  // EXPECT and not ASSERT, because a fatal assertion needs a function returning void.
  EXPECT_TRUE(run_until([&] { return count->is_finished(); }, 120000));
  // Nothing more comes after the end.
  Halcyra::Test::drain_main_loop();
  return count;
}

// The tree is 20 folders of 10 folders of 50 files, plus one folder of hard links and three
// symbolic links. The same tree is then measured by tools that know nothing of the program.
TEST(DeepCountTest, AgreesWithFindAndDuOnALargeTreeWithHardLinksAndALinkLoop) {
  const std::string root = Halcyra::Test::make_temp_subdir("tree");
  int made = 0;
  for (int a = 0; a < 20; ++a) {
    const std::string dir_a = root + "/a" + std::to_string(a);
    g_mkdir(dir_a.c_str(), 0755);
    for (int b = 0; b < 10; ++b) {
      const std::string dir_b = dir_a + "/b" + std::to_string(b);
      g_mkdir(dir_b.c_str(), 0755);
      // The sizes run through 0 to 8999: file 0 is empty, file 1 has 37 bytes, file 243 has 8991
      // and file 244 starts over at 28. As 37 and 9000 share no factor, 9000 files in a row all
      // differ in size, so a file left out or counted twice shows in the total.
      for (int f = 0; f < 50; ++f, ++made) write_file(dir_b + "/f" + std::to_string(f), (made * 37) % 9000);
    }
  }
  // Hard links: each file's data counts once, as on the disk, while every name is an entry.
  const std::string links = root + "/links";
  g_mkdir(links.c_str(), 0755);
  // The 40 targets are among the 50 files of a0/b0, so the links add names but no new data.
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(link((root + "/a0/b0/f" + std::to_string(i)).c_str(), (links + "/l" + std::to_string(i)).c_str()), 0);
  // Links that lead back up and to themselves are entries, never walked.
  ASSERT_EQ(symlink("..", (root + "/a1/b1/up").c_str()), 0);
  // The system does not look at a link's target when making it, so a link to itself can be made.
  // Following "up" leads from b1 back to a1, and "root" back to the top: a walk through either
  // would meet the same folders again and again.
  ASSERT_EQ(symlink("self", (root + "/a1/self").c_str()), 0);
  ASSERT_EQ(symlink(root.c_str(), (root + "/a2/root").c_str()), 0);

  int finished = 0;
  auto count = count_all(root, &finished);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(count->unreadable_count, 0);
  // 20 outer folders, 200 inner ones and "links". The starting folder is not counted.
  EXPECT_EQ(count->folder_count, 20 + 200 + 1);
  // 20 × 10 × 50 files, 40 hard links and 3 symbolic links: 10043 entries that are not folders.
  EXPECT_EQ(count->file_count, 10000 + 40 + 3);

  // One line for each entry, symbolic links included but not followed: 10043 + 221 + 1 = 10265.
  // The quotes keep the shell from splitting the path.
  auto find = run_command({"sh", "-c", "find '" + root + "' | wc -l"});
  ASSERT_EQ(find.exit_status, 0) << find.err;
  // find lists the starting folder too.
  EXPECT_EQ(std::stoll(trimmed(find.out)), count->file_count + count->folder_count + 1);
  // -b gives lengths in bytes instead of disk blocks, and du counts hard-linked data once. The
  // output is the number, a tab and the path; stoull stops at the tab. The totals can only agree
  // if total_size also holds the sub-folders' own entries and the lengths of the symbolic links.
  auto du = run_command({"du", "-sb", root});
  ASSERT_EQ(du.exit_status, 0) << du.err;
  GStatBuf top;
  ASSERT_EQ(g_stat(root.c_str(), &top), 0);
  // du adds the starting folder's own entry, which is not part of what it holds.
  EXPECT_EQ(std::stoull(du.out), count->total_size + static_cast<uint64_t>(top.st_size));
}

TEST(DeepCountTest, EdgeCases) {
  int finished = 0;
  const std::string empty = Halcyra::Test::make_temp_subdir("empty");
  auto count = count_all(empty, &finished);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(count->total_size, 0u);
  EXPECT_EQ(count->file_count + count->folder_count + count->unreadable_count, 0);

  // A starting folder that cannot be listed: one unreadable folder and nothing else.
  finished = 0;
  // The path was never made, so the listing itself fails. The count must still end with its one
  // signal, or count_all would wait in vain.
  count = count_all(empty + "/missing", &finished);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(count->unreadable_count, 1);
  EXPECT_EQ(count->total_size, 0u);
  EXPECT_EQ(count->file_count + count->folder_count, 0);

  // Cancelled at once: it still ends, and a cancellation makes nothing unreadable.
  const std::string full = Halcyra::Test::make_temp_subdir("full");
  for (int i = 0; i < 30; ++i) g_mkdir((full + "/d" + std::to_string(i)).c_str(), 0755);
  finished = 0;
  // The cancel comes before the main loop has run for this count. How much was counted by then is
  // left open; only the single end and the lack of unreadable folders are fixed.
  count = count_all(full, &finished, true);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(count->unreadable_count, 0);

  // A small file counts its length, a sparse one what it takes on the disk; an empty sub-folder its
  // own entry size.
  const std::string sizes = Halcyra::Test::make_temp_subdir("sizes");
  write_file(sizes + "/small", 10);
  {
    // The inner block closes the stream, so the 4096 bytes are written out before the file is made
    // longer.
    std::ofstream out(sizes + "/sparse", std::ios::binary);
    out << std::string(4096, 'y');
  }
  // Growing a file this way writes no data: its length becomes 1000000000 bytes while the new part
  // is a hole.
  ASSERT_EQ(truncate((sizes + "/sparse").c_str(), 1000000000), 0);
  g_mkdir((sizes + "/sub").c_str(), 0755);
  GStatBuf sparse, sub;
  ASSERT_EQ(g_stat((sizes + "/sparse").c_str(), &sparse), 0);
  // The entry size of an empty folder differs between file systems, so it is read here and not
  // written down as a number.
  ASSERT_EQ(g_stat((sizes + "/sub").c_str(), &sub), 0);
  finished = 0;
  count = count_all(sizes, &finished);
  // st_blocks counts units of 512 bytes, whatever block size the file system uses: 8 of them are
  // 4096 bytes.
  const uint64_t allocated = static_cast<uint64_t>(sparse.st_blocks) * 512;
  // On a file system without holes the length and the allocated size would be alike, and the next
  // check could not tell which was counted.
  ASSERT_LT(allocated, 1000000000u);
  // With 8 blocks for the sparse file and 4096 bytes for the folder, this is 10 + 4096 + 4096 =
  // 8202. The small file adds its 10 bytes and not the whole block it may take.
  EXPECT_EQ(count->total_size, 10 + allocated + static_cast<uint64_t>(sub.st_size));
  EXPECT_EQ(count->file_count, 2);
  EXPECT_EQ(count->folder_count, 1);
}

TEST(PropertiesTextsTest, SelectionAndContents) {
  struct Case {
    unsigned folders, files;
    const char* header;
    const char* contents;
  };
  // With one kind only, the header is that kind's count; with both, the sum comes first, as 3 + 10
  // = 13 in the last row. The contents text has no sum and says subfolder. Each kind takes its
  // plural from its own count, and nothing at all gives an empty text.
  const Case cases[] = {
      {0, 0, "", ""},
      {0, 1, "1 file", "1 file"},
      {0, 3, "3 files", "3 files"},
      {1, 0, "1 folder", "1 folder"},
      {1, 1, "2 selected items (1 folder and 1 file)", "1 subfolder and 1 file"},
      {1, 2, "3 selected items (1 folder and 2 files)", "1 subfolder and 2 files"},
      {2, 0, "2 folders", "2 subfolders"},
      {2, 1, "3 selected items (2 folders and 1 file)", "2 subfolders and 1 file"},
      {3, 10, "13 selected items (3 folders and 10 files)", "3 subfolders and 10 files"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PropertiesWindow::selection_text(c.folders, c.files), c.header) << c.folders << " " << c.files;
    EXPECT_EQ(PropertiesWindow::contents_text(c.folders, c.files), c.contents) << c.folders << " " << c.files;
  }
  // The flag sets the first character, d or a dash; the rest comes from the mode, three bits for
  // each group. In 01777 the sticky bit turns the last x into t.
  EXPECT_EQ(PropertiesWindow::permissions_as_string(0644, false), "-rw-r--r--");
  EXPECT_EQ(PropertiesWindow::permissions_as_string(0755, true), "drwxr-xr-x");
  EXPECT_EQ(PropertiesWindow::permissions_as_string(01777, true), "drwxrwxrwt");
}

TEST(OverlayBarTextsTest, SummariesAfterACount) {
  // Sizes are in powers of 1000, so 1500000 is 1.5 MB. "Other" is said only beside folders;
  // without folders the size moves behind "selected", and without other items it is left out.
  EXPECT_EQ(OverlayBar::selection_summary(3, 2, 1500000), "3 folders and 2 other items (1.5 MB) selected");
  EXPECT_EQ(OverlayBar::selection_summary(1, 1, 1500000), "1 folder and 1 other item (1.5 MB) selected");
  EXPECT_EQ(OverlayBar::selection_summary(2, 0, 0), "2 folders selected");
  EXPECT_EQ(OverlayBar::selection_summary(0, 5, 1500000), "5 items selected (1.5 MB)");
  struct Case {
    unsigned folders, files, unreadable;
    uint64_t size;
    const char* end;
  };
  // An unreadable entry makes the size approximate, or unknown when nothing was added up. The last
  // row is a folder that is really empty: the sub-folder part is dropped, but the files and the
  // size are still told.
  const Case cases[] = {
      {2, 10, 0, 2000000, "(2 sub-folders, 10 files, 2.0 MB)"},
      {2, 10, 3, 2000000, "(2 sub-folders, 10 files, 2.0 MB approx.) 3 files not readable"},
      {0, 0, 1, 0, "(unknown size) 1 file not readable"},
      {0, 0, 0, 0, "(0 files, 0 bytes)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OverlayBar::folder_summary("docs", "Folder", c.folders, c.files, c.unreadable, c.size),
              std::string("docs - Folder ") + c.end);
}

// The bar over a window's overlay, fed with real file objects.
class OverlayBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    folder = Halcyra::Test::make_temp_subdir("bar");
    window = std::make_unique<Gtk::Window>();
    overlay = std::make_unique<Gtk::Overlay>();
    window->add(*overlay);
    bar = std::make_unique<OverlayBar>(*overlay);
    bar->bar_enabled = true;
    bar->update_delay_ms = 20;
    bar->deep_count_delay_ms = 20;
    window->show_all();
    // Connected last, so the tests count only what comes after the set-up.
    bar->signal_status_changed().connect([this] { ++updates; });
  }
  Glib::RefPtr<GOF::File> file(const std::string& name) {
    auto f = GOF::File::get(Gio::File::create_for_path(folder + "/" + name));
    // Reads the file's details from the disk, so the file has to exist by now. The type and size
    // texts in the tests come from this same object.
    EXPECT_TRUE(f->query_update()) << name;
    return f;
  }
  // Waits for the next status set from finished work.
  bool next_status() {
    // Call this straight after the change. It takes the present count and waits for a higher one,
    // which works because the status is set later from the main loop and not within the call that
    // asks for it.
    const int before = updates;
    return run_until([&] { return updates > before; });
  }

  std::string folder;
  std::unique_ptr<Gtk::Window> window;
  std::unique_ptr<Gtk::Overlay> overlay;
  std::unique_ptr<OverlayBar> bar;
  int updates = 0;
  void TearDown() override {
    // The bar goes first, as it was built on the overlay, then the overlay, then the window that
    // held it.
    bar.reset();
    overlay.reset();
    window.reset();
  }
};

TEST_F(OverlayBarTest, SelectionSummaryAndFolderCount) {
  for (const char* d : {"d1", "d2", "d3"}) g_mkdir((folder + "/" + d).c_str(), 0755);
  write_file(folder + "/d1/inner", 2000);
  write_file(folder + "/one", 1000000);
  write_file(folder + "/two", 500000);
  // The two files add up to 1500000 bytes, shown as 1.5 MB.
  bar->selection_changed({file("d1"), file("d2"), file("d3"), file("one"), file("two")});
  ASSERT_TRUE(next_status());
  EXPECT_EQ(bar->get_status(), "3 folders and 2 other items (1.5 MB) selected");
  EXPECT_TRUE(bar->get_visible());

  // One folder: its name and type at once, its count a moment later.
  auto d1 = file("d1");
  // Two statuses follow this one selection, so there are two waits: the first ends with the name
  // and type while the spinner turns, the second with the count added.
  bar->selection_changed({d1});
  ASSERT_TRUE(next_status());
  EXPECT_EQ(bar->get_status(), "d1 - " + d1->get_formated_type());
  EXPECT_TRUE(bar->get_spinner_visible());
  ASSERT_TRUE(next_status());
  EXPECT_EQ(bar->get_status(), "d1 - " + d1->get_formated_type() + " (1 file, 2.0 kB)");
  EXPECT_FALSE(bar->get_spinner_visible());

  // The list view's bar never shows.
  bar->bar_enabled = false;
  bar->selection_changed({file("one")});
  Halcyra::Test::drain_main_loop();
  EXPECT_FALSE(bar->get_visible());
}

TEST_F(OverlayBarTest, HoveringAndMovingOnBeforeACount) {
  for (const char* d : {"d1", "d2"}) g_mkdir((folder + "/" + d).c_str(), 0755);
  write_file(folder + "/one", 1000);
  write_file(folder + "/two", 2000);
  // The objects are made once and used for both the selection and the hovering, so the bar is
  // given the very same object each time.
  auto d1 = file("d1"), d2 = file("d2"), one = file("one"), two = file("two");
  bar->selection_changed({d1, d2});
  ASSERT_TRUE(next_status());
  EXPECT_EQ(bar->get_status(), "2 folders selected");
  // An item of the selection shows the selection; another item shows itself; none, the selection.
  bar->update_hovered(d1);
  // The text does not change here, but the signal still comes: it tells that a status was set, not
  // that it differs.
  ASSERT_TRUE(next_status());
  EXPECT_EQ(bar->get_status(), "2 folders selected");
  bar->update_hovered(two);
  ASSERT_TRUE(next_status());
  EXPECT_EQ(bar->get_status(), "two- " + two->get_formated_type() + " (" + two->get_format_size() + ")");
  bar->update_hovered({});
  ASSERT_TRUE(next_status());
  EXPECT_EQ(bar->get_status(), "2 folders selected");

  // A folder left before its count begins is never counted, and the spinner goes.
  bar->deep_count_delay_ms = 60000;
  // With a minute's delay the count cannot begin during the checks, which holds the bar in its
  // waiting state.
  bar->selection_changed({d1});
  ASSERT_TRUE(next_status());
  EXPECT_TRUE(bar->deep_count_pending());
  EXPECT_TRUE(bar->get_spinner_visible());
  bar->selection_changed({one});
  // Checked before the main loop runs again: the new selection itself has to drop the waiting
  // count and the spinner.
  EXPECT_FALSE(bar->deep_count_pending());
  EXPECT_FALSE(bar->get_spinner_visible());
  ASSERT_TRUE(next_status());
  EXPECT_FALSE(bar->deep_count_running());
  EXPECT_EQ(bar->get_status().substr(0, 5), "one- ");
}

TEST_F(OverlayBarTest, ImageSizeFromItsHeaderAndReadsThatFailOrComeLate) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 800, 600);
  pixbuf->fill(0x336699ff);
  pixbuf->save(folder + "/picture.png", "png");
  auto picture = file("picture.png");
  // The file has to be known as an image, or no header would be read and the wait for the pixel
  // size would fail.
  ASSERT_EQ(picture->get_ftype(), "image/png");
  bar->selection_changed({picture});
  ASSERT_TRUE(next_status());
  const std::string plain = "picture.png- " + picture->get_formated_type() + " (" + picture->get_format_size() + ")";
  // The header may be read before or after the first status. If the pixel size is already in the
  // text, no further status need come, and a second wait would run out; so it waits only while the
  // plain text stands.
  if (bar->get_status() == plain) {
    ASSERT_TRUE(next_status());
  }
  EXPECT_EQ(bar->get_status(), picture->get_formated_type() + " (" + picture->get_format_size() + " — 800 × 600)");
  EXPECT_EQ(picture->width, 800);
  EXPECT_EQ(picture->height, 600);

  // A file that only claims to be an image: the read stops at the decoder's first refusal and the
  // file is not read again; the plain text stays.
  write_file(folder + "/broken.png", 3 * 1024 * 1024);
  auto broken = file("broken.png");
  // The content is nothing but the letter x, so the type here comes from the name.
  ASSERT_EQ(broken->get_ftype(), "image/png");
  bar->selection_changed({broken});
  ASSERT_TRUE(next_status());
  // A width of -1 marks a read that failed. It is waited for in place of a status, because the
  // text does not change.
  ASSERT_TRUE(run_until([&] { return broken->width == -1; }, 5000));
  EXPECT_EQ(bar->get_status(), "broken.png- " + broken->get_formated_type() + " (" + broken->get_format_size() + ")");

  // A read overtaken by a newer selection leaves the newer text alone.
  pixbuf->save(folder + "/late.png", "png");
  auto late = file("late.png");
  write_file(folder + "/note", 100);
  auto note = file("note");
  bar->update_delay_ms = 0;
  // Without a delay the status comes as soon as it can, so the next selection follows while the
  // header of late.png may still be being read.
  bar->selection_changed({late});
  ASSERT_TRUE(next_status());
  bar->selection_changed({note});
  ASSERT_TRUE(next_status());
  const auto newer = bar->get_status();
  EXPECT_EQ(newer.substr(0, 6), "note- ");
  // Many rounds, so that a late result has the chance to arrive and spoil the text if it were let
  // through.
  for (int i = 0; i < 50; ++i) Halcyra::Test::drain_main_loop();
  EXPECT_EQ(bar->get_status(), newer);
}

// The texts of the labels shown below `widget`, in the order of the widget tree.
void shown_labels(Gtk::Widget& widget, std::vector<std::string>& out) {
  // The flag is each widget's own, so a label can be flagged visible inside a hidden box; stopping
  // at the hidden widget leaves out all below it. What lies above the starting widget is not
  // looked at.
  if (!widget.get_visible()) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
    for (auto* child : container->get_children()) shown_labels(*child, out);
}
bool shows(Gtk::Widget& widget, const std::string& text) {
  std::vector<std::string> labels;
  shown_labels(widget, labels);
  // The whole text of a label has to match: "/" is not found in a longer path.
  return std::find(labels.begin(), labels.end(), text) != labels.end();
}

// A dialog over a real view of a real folder.
class PropertiesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    folder = Halcyra::Test::make_temp_subdir("props");
  }
  void open_view() {
    slot = Vindle::View::Slot::create(Gio::File::create_for_path(folder), 0);
    parent = std::make_unique<Gtk::Window>();
    parent->add(slot->get_content_box());
    slot->make_view();
    // The folder's loading is started here, and the wait below lets it end before a dialog is
    // opened over the view.
    if (auto dir = slot->get_directory()) dir->init();
    parent->show_all();
    ASSERT_TRUE(run_until([&] { return slot->get_directory()->is_loaded(); }));
  }
  Glib::RefPtr<GOF::File> file(const std::string& name) {
    auto f = GOF::File::get(Gio::File::create_for_path(folder + "/" + name));
    EXPECT_TRUE(f->query_update()) << name;
    return f;
  }
  PropertiesWindow* open(const std::vector<Glib::RefPtr<GOF::File>>& files) {
    // Needs open_view first, for the slot and the parent. The test does not own the dialog: it
    // goes with its close response or with its parent, and the pointer must not be used after
    // that.
    auto* dialog = PropertiesWindow::create(files, slot->get_view(), *parent);
    // Waits for the details and for the folder counts. The pixel size of an image is not covered
    // and needs its own wait.
    EXPECT_TRUE(run_until([&] { return dialog->get_info_ready() && dialog->get_uncounted_folders() == 0; }));
    return dialog;
  }
  void TearDown() override {
    // The disk dialog's test opens no view, so there may be no slot; another test has closed its
    // slot already, so a second close has to do no harm.
    if (slot) slot->close();
    parent.reset();
    // Work still queued by the closed widgets runs while the slot is alive; only then is it let
    // go.
    for (int i = 0; i < 5; ++i) Halcyra::Test::drain_main_loop();
    slot.reset();
  }

  std::string folder;
  std::shared_ptr<Vindle::View::Slot> slot;
  std::unique_ptr<Gtk::Window> parent;
};

TEST_F(PropertiesWindowTest, OneWritableTextFileAndItsRename) {
  Glib::file_set_contents(folder + "/notes.txt", "some words\n");
  // Set outright, as the mode of a new file depends on the umask of the process.
  g_chmod((folder + "/notes.txt").c_str(), 0644);
  open_view();
  auto* dialog = open({file("notes.txt")});
  ASSERT_NE(dialog->get_entry(), nullptr);
  EXPECT_EQ(dialog->get_entry()->get_text(), "notes.txt");
  int start = 0, end = 0;
  ASSERT_TRUE(dialog->get_entry()->get_selection_bounds(start, end));
  // The name is selected without its extension, "notes" being characters 0 to 5, so that typing
  // keeps ".txt".
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 5));
  for (const char* key : {"Size:", "Type:", "Modified:", "Mimetype:", "text/plain", "Location:", folder.c_str()})
    EXPECT_TRUE(shows(dialog->get_info_grid(), key)) << key;
  EXPECT_FALSE(shows(dialog->get_info_grid(), "Contains:"));
  // 4 + 1 + 5 letters and blank, and the newline.
  EXPECT_TRUE(shows(dialog->get_info_grid(), "11 bytes"));
  // A native file has the permissions page, and its code.
  EXPECT_TRUE(dialog->get_stack_switcher().get_visible());
  ASSERT_NE(dialog->get_perm_code_entry(), nullptr);
  EXPECT_EQ(dialog->get_perm_code_entry()->get_text(), "644");

  // Emptied and left: the old name comes back, nothing is renamed.
  dialog->get_entry()->set_text("");
  dialog->get_entry()->activate();
  EXPECT_EQ(dialog->get_entry()->get_text(), "notes.txt");
  dialog->get_entry()->set_text("renamed.txt");
  dialog->get_entry()->activate();
  // The rename ends in the main loop, so the new name is waited for before the disk is looked at.
  ASSERT_TRUE(run_until([&] { return dialog->get_representative()->get_basename() == "renamed.txt"; }));
  EXPECT_TRUE(Glib::file_test(folder + "/renamed.txt", Glib::FILE_TEST_EXISTS));
  EXPECT_FALSE(Glib::file_test(folder + "/notes.txt", Glib::FILE_TEST_EXISTS));
  EXPECT_EQ(dialog->get_entry()->get_text(), "renamed.txt");
}

TEST_F(PropertiesWindowTest, OnlyAThreeDigitOctalCodeIsWritten) {
  for (const char* f : {"/x", "/y"}) {
    write_file(folder + f, 3);
    g_chmod((folder + f).c_str(), 0644);
  }
  open_view();
  auto* dialog = open({file("x"), file("y")});
  auto* code = dialog->get_perm_code_entry();
  ASSERT_NE(code, nullptr);
  // Both files have the same mode, so there is one code to show.
  EXPECT_EQ(code->get_text(), "644");
  dialog->apply_delay_ms = 0;
  auto mode = [&](const char* name) {
    GStatBuf st;
    // The mask drops the file type and keeps the permission and special bits: 0100644 becomes
    // 0644. A failed stat gives 0, which matches none of the expected modes.
    return g_stat((folder + name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  // A digit that is not octal, a code too short, and a letter. The rounds of the main loop give a
  // write the time to happen if one had been queued.
  for (const char* wrong : {"758", "75", "7a5"}) {
    code->set_text(wrong);
    for (int i = 0; i < 5; ++i) Halcyra::Test::drain_main_loop();
    EXPECT_EQ(mode("/x"), 0644u) << wrong;
  }
  // Set one after the other with no main loop between: the last code has to be the one that stays,
  // and on both files.
  code->set_text("711");
  code->set_text("750");
  ASSERT_TRUE(run_until([&] { return mode("/x") == 0750 && mode("/y") == 0750; }));
}

TEST_F(PropertiesWindowTest, FoldersAreCountedAndAnImageMeasured) {
  for (const char* d : {"/p/s1", "/p/s2", "/q/s3"}) g_mkdir_with_parents((folder + d).c_str(), 0755);
  // Files 0 to 5 go into p/s1 and 6 to 9 into q, so the ten are found at different depths of the
  // two folders.
  for (int i = 0; i < 10; ++i) write_file(folder + (i < 6 ? "/p/s1/f" : "/q/f") + std::to_string(i), 100);
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 640, 480);
  pixbuf->fill(0);
  pixbuf->save(folder + "/photo.png", "png");
  open_view();
  // Two folders holding 3 sub-folders and 10 files: the contents row, shown as every item is a folder.
  auto* folders = open({file("p"), file("q")});
  EXPECT_TRUE(shows(folders->get_info_grid(), "3 subfolders and 10 files"));
  EXPECT_TRUE(shows(folders->get_info_grid(), "Device Usage"));
  EXPECT_FALSE(shows(folders->get_info_grid(), "Type:"));
  EXPECT_TRUE(shows(*folders->get_header_title(), "2 folders"));
  ASSERT_NE(folders->get_storage_bar(), nullptr);
  EXPECT_GT(folders->get_storage_bar()->get_block_size(0), 0u);

  // Two files and a folder: no contents row, no dates, the mixed header.
  write_file(folder + "/a", 1);
  write_file(folder + "/b", 1);
  auto* mixed = open({file("a"), file("b"), file("p")});
  EXPECT_TRUE(shows(*mixed->get_header_title(), "3 selected items (1 folder and 2 files)"));
  EXPECT_FALSE(shows(mixed->get_info_grid(), "Contains:"));
  EXPECT_FALSE(shows(mixed->get_info_grid(), "Modified:"));

  auto photo = file("photo.png");
  auto* image = open({photo});
  // The image's header is read on its own, after the details are ready.
  ASSERT_TRUE(run_until([&] { return shows(image->get_info_grid(), "640 × 480 px"); }));
  EXPECT_EQ(photo->width, 640);
}

TEST_F(PropertiesWindowTest, AWindowClosedWhileCountingOrWithItsParentLeavesNothingBehind) {
  for (int a = 0; a < 30; ++a) {
    const std::string dir = folder + "/deep/d" + std::to_string(a);
    g_mkdir_with_parents(dir.c_str(), 0755);
    for (int f = 0; f < 30; ++f) write_file(dir + "/f" + std::to_string(f), 10);
  }
  open_view();
  // create and not open, which would wait until the 900 files are counted.
  auto* counting = PropertiesWindow::create({file("deep")}, slot->get_view(), *parent);
  // Closed before the main loop has run again; the rounds after it let anything left of the count
  // come in with the dialog gone. The pointer is not used from here on.
  counting->response(Gtk::RESPONSE_CLOSE);
  for (int i = 0; i < 20; ++i) Halcyra::Test::drain_main_loop();
  // With its parent: the parent's end takes the dialog along.
  PropertiesWindow::create({file("deep")}, slot->get_view(), *parent);
  // The disk dialog is tied to the parent in the same way, and has to go with it too.
  Vindle::View::VolumePropertiesWindow::create({}, *parent);
  slot->close();
  parent.reset();
  for (int i = 0; i < 20; ++i) Halcyra::Test::drain_main_loop();
  // The dialogs are looked for by title among all top-level windows, as their pointers may no
  // longer be valid.
  for (auto* window : Gtk::Window::list_toplevels())
    EXPECT_TRUE(window->get_title() != "Properties" && window->get_title() != "Disk Properties") << window->get_title();
}

TEST_F(PropertiesWindowTest, TheDiskDialogOfTheRootFileSystem) {
  parent = std::make_unique<Gtk::Window>();
  // An empty mount stands for the root file system. The name and location are there at once; the
  // format and the usage come only after the wait.
  auto* disk = Vindle::View::VolumePropertiesWindow::create({}, *parent);
  EXPECT_TRUE(shows(*disk->get_header_title(), "File System"));
  EXPECT_TRUE(shows(disk->get_info_grid(), "Location:"));
  EXPECT_TRUE(shows(disk->get_info_grid(), "/"));
  ASSERT_TRUE(run_until([&] { return disk->get_info_ready(); }));
  EXPECT_TRUE(shows(disk->get_info_grid(), "Format:"));
  EXPECT_TRUE(shows(disk->get_info_grid(), "Device Usage"));
  EXPECT_NE(disk->get_storage_bar(), nullptr);
  // There is no permissions page here, so there is nothing to switch between.
  EXPECT_FALSE(disk->get_stack_switcher().get_visible());
  disk->response(Gtk::RESPONSE_CLOSE);
  for (int i = 0; i < 5; ++i) Halcyra::Test::drain_main_loop();
}

}  // namespace
