// Plug-ins found in a folder and called through the manager's hooks.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <glibmm/miscutils.h>

#include <stdexcept>

#include "platform/files-core/gtk/gof-abstract-slot.h"
#include "platform/files-core/gtk/vindle-abstract-sidebar.h"
#include "platform/files-core/gtk/vindle-plugin-manager.h"
#include "platform/files-core/tests/folder-fixture.h"
#include "tests/support/log-capture.h"

using FilesCoreTest::make_folder;
using FilesCoreTest::write_file;

namespace {

struct RecordingSidebar : Vindle::AbstractSidebar {
  RecordingSidebar() : AbstractSidebar(nullptr) {}
  std::vector<std::string> added;
  Gtk::TreeModel::iterator add_place(Vindle::PlaceType type, const Gtk::TreeModel::iterator* parent,
                                     const std::string& name, const Glib::RefPtr<Gio::Icon>& icon, const std::string& uri,
                                     const Glib::RefPtr<Gio::Drive>& drive, const Glib::RefPtr<Gio::Volume>& volume,
                                     const Glib::RefPtr<Gio::Mount>& mount, unsigned index,
                                     const std::string& tooltip) override {
    added.push_back(name + " " + uri);
    return AbstractSidebar::add_place(type, parent, name, icon, uri, drive, volume, mount, index, tooltip);
  }
};

struct Throwing : Vindle::Plugins::Base {
  void context_menu(Gtk::Menu&, const std::vector<Glib::RefPtr<GOF::File>>&) override {
    throw std::runtime_error("menu hook broke");
  }
};

std::vector<std::string> labels(Gtk::Menu& menu) {
  std::vector<std::string> out;
  for (auto* child : menu.get_children())
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(child)) out.push_back(item->get_label());
  return out;
}

void copy(const std::string& from, const std::string& to) {
  auto src = Gio::File::create_for_path(from);
  src->copy(Gio::File::create_for_path(to), Gio::FILE_COPY_OVERWRITE);
}

}  // namespace

TEST(PluginManager, ModulesOfTheFolderAreLoadedAndEveryHookReachesThem) {
  Halcyra::Test::LogCapture::install();
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  const std::string outside = make_folder("outside");
  const std::string dir = make_folder("plugins");
  copy(FILES_CORE_TEST_PLUGIN, dir + "/libtest.so");
  copy(FILES_CORE_TEST_PLUGIN, outside + "/libevil.so");
  write_file(dir + "/a-test.plug", "[Plugin]\nName=Test module\nFile=libtest.so\n");
  write_file(dir + "/b-escape.plug", "[Plugin]\nName=Escape\nFile=../" + Glib::path_get_basename(outside) + "/libevil.so\n");
  write_file(dir + "/c-missing.plug", "[Plugin]\nName=Missing\nFile=libmissing.so\n");
  write_file(dir + "/d-broken.plug", "this is no key file [\n");
  write_file(dir + "/e-nomodule.plug", "[Plugin]\nName=No init\nFile=notes.txt\n");
  write_file(dir + "/notes.txt", "not a module");

  Vindle::PluginManager manager(dir);
  ASSERT_EQ(manager.get_names(), std::vector<std::string>{"Test module"});
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("names no module of its folder", G_LOG_LEVEL_WARNING));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Could not load the plug-in Missing", G_LOG_LEVEL_WARNING));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Could not read the plug-in file", G_LOG_LEVEL_WARNING));

  // A plug-in of the program itself that fails does not keep the module's item out.
  manager.add_plugin(std::make_unique<Throwing>(), "Throwing");
  Gtk::Menu menu;
  auto file = GOF::File::get(Gio::File::create_for_path(dir));
  manager.hook_context_menu(menu, {file, file});
  EXPECT_EQ(labels(menu), std::vector<std::string>{"Module item for 2 files"});
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("The plug-in Throwing failed in context_menu: menu hook broke"));

  Gtk::Window window;
  manager.interface_loaded(window);
  EXPECT_EQ(window.get_title(), "seen by the module");
  GOF::AbstractSlot slot;
  slot.column_index = 2;
  manager.directory_loaded(window, slot, file);
  EXPECT_EQ(window.get_title(), "loaded " + file->get_uri() + " in column 2");

  RecordingSidebar sidebar;
  manager.update_sidebar(sidebar);
  EXPECT_EQ(sidebar.added, std::vector<std::string>{"Module place file:///module"});
  auto row = *sidebar.get_store()->children().begin();
  EXPECT_EQ(row[Vindle::AbstractSidebar::columns().row_type], 7);
  EXPECT_EQ(Glib::ustring(row[Vindle::AbstractSidebar::columns().tooltip]), "added by the module");
}

TEST(PluginManager, AMissingFolderGivesNoPlugins) {
  Vindle::PluginManager manager(make_folder("none") + "/absent");
  EXPECT_TRUE(manager.get_names().empty());
}
