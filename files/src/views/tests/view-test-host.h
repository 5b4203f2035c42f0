#pragma once
// A stand-in for the shell around the directory views: a slot on one folder, the window of its tab
// (recording what the views ask of it) and a real toplevel window that shows the view; plus test
// applications in the case's data folder, which record every file they are asked to open.
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "files/src/views/abstract-directory-view.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace ViewTest {

class Window : public FM::ViewWindow {
 public:
  Window() {
    actions_ = Gio::SimpleActionGroup::create();
    actions_->add_action("select_all");
    actions_->add_action_with_parameter("find", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& p) {
      finds.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(p).get());
    });
    services.settings = Gio::Settings::create("org.halcyra.files.preferences");
    services.icon_view_settings = Gio::Settings::create("org.halcyra.files.icon-view");
    services.list_view_settings = Gio::Settings::create("org.halcyra.files.list-view");
    services.column_view_settings = Gio::Settings::create("org.halcyra.files.column-view");
    services.clipboard = Vindle::ClipboardManager::get_for_display(gdk_display_get_default());
    services.recent = Glib::wrap(gtk_recent_manager_new());
    toplevel.set_default_size(640, 480);
  }
  void add_tab(const Glib::RefPtr<Gio::File>& location, int mode) override { tabs.emplace_back(location->get_path(), mode); }
  void add_window(const Glib::RefPtr<Gio::File>& location, int mode, int, int) override {
    windows.emplace_back(location->get_path(), mode);
  }
  void bookmark_uri(const std::string& uri, bool) override { bookmarks.push_back(uri); }
  bool can_bookmark_uri(const std::string&) override { return true; }
  void change_state_show_hidden(Gio::SimpleAction&) override {
    services.settings->set_boolean("show-hiddenfiles", !services.settings->get_boolean("show-hiddenfiles"));
  }
  void change_state_show_remote_thumbnails(Gio::SimpleAction&) override {}
  Gio::ActionMap* get_action_group() override { return actions_.get(); }
  bool is_current_view() override { return true; }
  Gtk::Window* get_toplevel() override { return &toplevel; }
  const FM::ViewServices& get_services() override { return services; }
  void open_properties(const std::vector<Glib::RefPtr<GOF::File>>& files, FM::AbstractDirectoryView&) override {
    properties_asked += files.size();
  }

  FM::ViewServices services;
  Gtk::Window toplevel;
  std::vector<std::pair<std::string, int>> tabs, windows;
  std::vector<std::string> bookmarks;
  size_t properties_asked = 0;
  // The parameters "find" was started with.
  std::vector<std::string> finds;
  Glib::RefPtr<Gio::SimpleActionGroup> actions_;
};

class Slot : public FM::ViewSlot {
 public:
  Slot(Window& window, const std::string& path)
      : window_(window), directory_(GOF::DirectoryAsync::from_gfile(Gio::File::create_for_path(path))) {}
  std::shared_ptr<GOF::DirectoryAsync> get_view_directory() override { return directory_; }
  FM::ViewWindow& get_view_window() override { return window_; }
  bool get_is_active() override { return true; }
  std::string get_empty_message() override { return "This Folder Is Empty"; }
  void refresh_files() override { ++refreshes; }
  void reload_view_directory() override { ++reloads; }

  int refreshes = 0;
  int reloads = 0;

 private:
  Window& window_;
  std::shared_ptr<GOF::DirectoryAsync> directory_;
};

inline void write_file(const std::string& path, const std::string& contents) { Glib::file_set_contents(path, contents); }

inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Applications of the case's own: each records "NAME PATH" lines in `log` for the files it opens.
struct Apps {
  std::string log;
  std::string dir;
  Apps() {
    dir = Glib::build_filename(Glib::get_user_data_dir(), "applications");
    g_mkdir_with_parents(dir.c_str(), 0700);
    log = Glib::build_filename(Halcyra::Test::temp_dir(), "opened.log");
    recorder = Glib::build_filename(Halcyra::Test::temp_dir(), "record.sh");
    write_file(recorder, "#!/bin/sh\nname=$1\nshift\nfor f in \"$@\"; do echo \"$name $f\" >> '" + log + "'; done\n");
    g_chmod(recorder.c_str(), 0755);
  }
  // "ID.desktop" named `name`, opening `types`.
  void add(const std::string& id, const std::string& name, const std::string& types) {
    write_file(Glib::build_filename(dir, id + ".desktop"), "[Desktop Entry]\nType=Application\nName=" + name +
                                                            "\nExec=" + recorder + " " + id + " %f\nMimeType=" + types +
                                                            ";\n");
    // Applications are found by type through the folder's index, as installed ones are.
    gchar* argv[] = {const_cast<gchar*>("update-desktop-database"), const_cast<gchar*>(dir.c_str()), nullptr};
    g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  // Makes `id` the default for `type` in the case's own configuration.
  static void set_default(const std::string& type, const std::string& id) {
    std::string config = Glib::get_user_config_dir();
    g_mkdir_with_parents(config.c_str(), 0700);
    write_file(Glib::build_filename(config, "mimeapps.list"), "[Default Applications]\n" + type + "=" + id + ".desktop\n");
  }
  std::vector<std::string> opened() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string recorder;
};

// The menu the view popped up: the visible menu attached to it.
inline Gtk::Menu* shown_menu(Gtk::Widget& view) {
  GList* toplevels = gtk_window_list_toplevels();
  Gtk::Menu* found = nullptr;
  for (GList* l = toplevels; l && !found; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (child && GTK_IS_MENU(child) && gtk_widget_get_visible(child) &&
        gtk_menu_get_attach_widget(GTK_MENU(child)) == GTK_WIDGET(view.gobj()))
      found = Glib::wrap(GTK_MENU(child));
  }
  g_list_free(toplevels);
  return found;
}

// The labels of a menu's items, separators left out; a submenu's label ends in ">".
inline std::vector<std::string> labels(Gtk::Menu& menu) {
  std::vector<std::string> out;
  for (auto* child : menu.get_children()) {
    auto* item = dynamic_cast<Gtk::MenuItem*>(child);
    if (!item || !item->get_visible() || item->get_label().empty()) continue;
    out.push_back(std::string(item->get_label()) + (item->get_submenu() ? " >" : ""));
  }
  return out;
}

inline Gtk::MenuItem* item(Gtk::Menu& menu, const std::string& label) {
  for (auto* child : menu.get_children())
    if (auto* it = dynamic_cast<Gtk::MenuItem*>(child); it && it->get_label() == label) return it;
  return nullptr;
}

}  // namespace ViewTest
