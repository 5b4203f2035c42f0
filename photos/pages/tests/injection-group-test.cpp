// The nodes a page injects into a shared menu: their order, kinds, actions and separator names.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/separatormenuitem.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "photos/pages/injection-group.h"
#include "photos/photo/tests/test-photo.h"
#include "platform/obsidra/services/brokkar-proxy.h"
#include "tests/support/log-capture.h"

namespace {

// Separators are numbered by their own count, not by position: the second one is the fourth node,
// yet its name is "1-separator". A menu item uses its name as its action, while a menu keeps the
// two apart.
TEST(InjectionGroup, KeepsItsNodesInOrderWithNumberedSeparators) {
  InjectionGroup group("/CollectionContextMenu/EditExtrasPlaceholder");
  group.add_separator();
  group.add_menu_item("Duplicate");
  group.add_menu("Extras", "ExtrasMenu");
  group.add_separator();
  EXPECT_EQ(group.get_path(), "/CollectionContextMenu/EditExtrasPlaceholder");
  const auto& e = group.get_elements();
  ASSERT_EQ(e.size(), 4u);
  const struct {
    const char* name;
    const char* action;
    InjectionGroup::Kind kind;
  } expected[] = {{"0-separator", "0-separator", InjectionGroup::Kind::SEPARATOR},
                  {"Duplicate", "Duplicate", InjectionGroup::Kind::MENUITEM},
                  {"Extras", "ExtrasMenu", InjectionGroup::Kind::MENU},
                  {"1-separator", "1-separator", InjectionGroup::Kind::SEPARATOR}};
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].name, expected[i].name) << i;
    EXPECT_EQ(e[i].action, expected[i].action) << i;
    EXPECT_EQ(e[i].kind, expected[i].kind) << i;
  }
}


// The desktop's file actions in a photo's context menu: above the placeholder, once each, on the
// files of the photos as they are now.
class ContractItems : public PhotoTest::PhotoRecord {
 protected:
  void SetUp() override {
    PhotoRecord::SetUp();
    // Without a display the tests are skipped instead of failing. GTK is started through its C
    // function here, so gtkmm's own type wrappers have to be set up separately before the first
    // gtkmm widget is made.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    Gtk::Main::init_gtkmm_internals();
    contracts_ = Glib::get_user_data_dir() + "/brokkar";
    g_mkdir_with_parents(contracts_.c_str(), 0700);
    Halcyra::Test::LogCapture::install(true);
  }
  // Writes one action description into the user's data directory. The stream is a temporary, so
  // the file is closed and complete when the call returns. The description comes back as the
  // tooltip of the menu item.
  void contract(const std::string& name, const std::string& exec, const std::string& types = "image/*;") {
    std::ofstream(contracts_ + "/" + name + ".contract")
        << "[Contract Entry]\nName=" << name << "\nDescription=What " << name << " does\nMimeType=" << types
        << "\nExec=" << exec << "\n";
  }
  // A photo of a real 64 × 48 JPEG at dir/name.
  std::shared_ptr<PhotoTest::TestPhoto> photo(const std::string& name, PhotoFileFormat format = PhotoFileFormat::JFIF) {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
    gdk_pixbuf_fill(p, 0x336699ff);
    EXPECT_TRUE(gdk_pixbuf_save(p, (dir + "/" + name).c_str(), "jpeg", nullptr, nullptr));
    g_object_unref(p);
    // The format goes only into the table row. "raw.cr2" is therefore a JPEG on disk that the
    // program treats as a raw photo.
    return load(file_row(name, Dimensions(64, 48), Orientation::TOP_LEFT, format));
  }
  static std::vector<std::string> labels(Gtk::Menu& menu) {
    std::vector<std::string> out;
    for (auto* child : menu.get_children()) {
      auto* item = dynamic_cast<Gtk::MenuItem*>(child);
      // A separator is a menu item too, so it needs the second cast to be told apart and shown as
      // "--".
      out.push_back(item && !dynamic_cast<Gtk::SeparatorMenuItem*>(child) ? std::string(item->get_label()) : "--");
    }
    return out;
  }
  std::string contracts_;
};

// "Text only" must not appear, because its type does not match the photos. Filling the menu a
// second time gives the same labels, since the items recorded in `added` from the first time are
// taken out before new ones go in.
TEST_F(ContractItems, TheActionsComeAboveThePlaceholderLastFirstAndOnceEach) {
  for (const char* name : {"A", "B", "C"}) contract(name, "true %F");
  contract("Text only", "true %F", "text/plain;");
  Gtk::Menu menu;
  Gtk::MenuItem open("Open"), quit("Quit");
  Gtk::SeparatorMenuItem placeholder;
  menu.append(open);
  menu.append(placeholder);
  menu.append(quit);
  std::vector<std::shared_ptr<MediaSource>> sources = {photo("one.jpg"), photo("two.jpg")};
  ContractMenuItems added;
  const std::vector<std::string> expected = {"Open", "C", "B", "A", "--", "Quit"};
  populate_brokkar_menu(menu, &placeholder, sources, added);
  EXPECT_EQ(labels(menu), expected);
  populate_brokkar_menu(menu, &placeholder, sources, added);
  EXPECT_EQ(labels(menu), expected);
  EXPECT_EQ(added.size(), 3u);
  auto* first = dynamic_cast<Gtk::MenuItem*>(menu.get_children()[1]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->get_tooltip_text(), "What C does");
  // Without the placeholder in the menu: at its end.
  Gtk::SeparatorMenuItem elsewhere;
  populate_brokkar_menu(menu, &elsewhere, sources, added);
  EXPECT_EQ(labels(menu), (std::vector<std::string>{"Open", "--", "Quit", "C", "B", "A"}));
  // None apply any more: the old items go all the same.
  for (const char* name : {"A", "B", "C"}) g_unlink((contracts_ + "/" + name + ".contract").c_str());
  populate_brokkar_menu(menu, &placeholder, sources, added);
  EXPECT_EQ(labels(menu), (std::vector<std::string>{"Open", "--", "Quit"}));
  // A photo whose file is gone: no actions, a warning.
  contract("A", "true %F");
  // Action A is available again and one.jpg still exists, so the empty result comes from the
  // missing file alone: one such photo in the selection withholds the actions for all of it.
  g_unlink((dir + "/two.jpg").c_str());
  populate_brokkar_menu(menu, &placeholder, sources, added);
  EXPECT_EQ(labels(menu), (std::vector<std::string>{"Open", "--", "Quit"}));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("two.jpg", G_LOG_LEVEL_WARNING));
}

TEST_F(ContractItems, AnActionRunsOnTheEditedCopyOfAPhotoThatIsNotRaw) {
  auto edited = photo("edited.jpg"), plain = photo("plain.jpg"), raw = photo("raw.cr2", PhotoFileFormat::RAW);
  edited->set_crop(Box(0, 0, 31, 23));
  raw->set_crop(Box(0, 0, 31, 23));
  // Makes sure that the raw photo really counts as edited. Otherwise its unchanged path below
  // would prove nothing.
  ASSERT_TRUE(raw->has_alterations());
  const std::vector<std::shared_ptr<MediaSource>> sources = {edited, plain, raw};
  std::vector<std::string> paths;
  for (const auto& f : ContractMenuItem::files_for(sources)) paths.push_back(f->get_path());
  // The edited JPEG is passed as a new "_modified" copy, the untouched one as its own file, and
  // the raw photo as its original in spite of the crop.
  EXPECT_EQ(paths, (std::vector<std::string>{dir + "/edited_modified.jpg", dir + "/plain.jpg", dir + "/raw.cr2"}));

  // Activated, the item runs the action on those files; a failing one only logs.
  const std::string script = dir + "/record.sh", out = dir + "/args.txt";
  // The script writes to a ".part" file and then renames it, so "args.txt" appears only when it is
  // complete. The wait below can therefore go by its existence.
  std::ofstream(script) << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out << ".part' && mv '" << out
                        << ".part' '" << out << "'\n";
  contract("Record", "/bin/sh " + script + " %F");
  contract("Missing", "/nonexistent/program %F");
  for (const auto& c : Obsidra::Services::BrokkarProxy::get_all_contracts()) {
    ContractMenuItem item(c, sources);
    item.activate();
  }
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("The program of \"Missing\" cannot be found", G_LOG_LEVEL_WARNING));
  // The program runs on its own after activate() returns, so its result is polled for, at most 30
  // seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Glib::file_test(out, Glib::FILE_TEST_EXISTS) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // One path on each line, in the order of the selection, shows that a single run received all
  // three files.
  EXPECT_EQ(Glib::file_get_contents(out), paths[0] + "\n" + paths[1] + "\n" + paths[2] + "\n");
}

}  // namespace
