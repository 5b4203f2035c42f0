// The embedding plugs with fake panel modules in a panel folder of the tests: what each plug makes
// of its panel's widget tree, its administrator bar, when panels are made and dropped, and the
// modules themselves loaded by the host, two of them in one process.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "gcc-plugs.h"
#include "glue.h"
#include "host-output.h"
#include "tests/support/case-alone.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

// Last: its X headers define names that the headers above use.
#include <gdk/gdkx.h>

// The plugs set the name of the panel to embed here, as in each module.
extern "C" {
gchar* gccname = nullptr;
}

namespace {

using Halcyra::Test::LogCapture;

void init() {
  static bool done = [] {
    gtk_init(nullptr, nullptr);
    return true;
  }();
  (void)done;
  Gcc::set_panel_libdir(GCC_TEST_LIBDIR);
}

// A plug's page in a window, shown to the plug and drawn.
struct Shown {
  // The panels ask their shell for the window, which no plug answers: the shell says so with a critical.
  Halcyra::Test::ExpectedCriticals toplevel_asked{"did not connect to get-toplevel-requested"};
  explicit Shown(SettaraPlug* p) : plug(p) {
    init();
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 700, 500);
    GtkWidget* grid = settara_plug_get_widget(plug);
    gtk_container_add(GTK_CONTAINER(window), grid);
    g_object_unref(grid);
    gtk_widget_show(window);
    settara_plug_shown(plug);
    drawn();
  }
  ~Shown() {
    gtk_widget_destroy(window);
    g_object_unref(plug);
  }
  void drawn() {
    bool draw = false;
    gulong id = g_signal_connect_swapped(window, "draw", G_CALLBACK(+[](bool* flag) {
                                           *flag = true;
                                           return FALSE;
                                         }),
                                         &draw);
    gtk_widget_queue_draw(window);
    Halcyra::Test::run_until([&] { return draw; });
    g_signal_handler_disconnect(window, id);
    Halcyra::Test::drain_main_loop();
  }
  // What the X server shows of the window, as another program would see it.
  void screenshot(const std::string& name) {
    drawn();
    gdk_display_sync(gdk_display_get_default());
    std::string path = std::string(GCC_TEST_OUTPUT) + "/" + name + ".png";
    auto r = Halcyra::Test::run_command(
        {"import", "-window", std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window))), path});
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
  GtkWidget* panel() { return gcc_plug_get_panel(plug); }
  GtkWidget* bar() { return gcc_plug_get_admin_bar(plug); }
  SettaraPlug* plug;
  GtkWidget* window;
};

std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  return out;
}

GtkWidget* find(GtkWidget* root, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  for (GtkWidget* child : children(root))
    if (GtkWidget* found = find(child, type)) return found;
  return nullptr;
}

std::string label_text(GtkWidget* root) {
  GtkWidget* label = find(root, GTK_TYPE_LABEL);
  return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

TEST(SoundPlug, EmbedsTheSoundPanelOnceWithItsNotebookTurnedIntoStackPages) {
  // An earlier case's panel modules stay loaded: a process of its own.
  if (!Halcyra::Test::first_case_of_process()) return Halcyra::Test::run_case_alone();
  LogCapture::install(true);
  g_setenv("FAKE_PANEL_PERMISSION", "denied", TRUE);
  Shown page(SETTARA_PLUG(gcc_sound_plug_new()));
  // The panel type was not known: a glue panel loaded the folder and holds the module's panel.
  ASSERT_NE(page.panel(), nullptr);
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(page.panel()), "CcGnomeCCPanel");
  EXPECT_STREQ(gccname, "sound");
  GtkWidget* inner = gtk_bin_get_child(GTK_BIN(page.panel()));
  ASSERT_NE(inner, nullptr);
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(inner), "CcSoundPanel");
  EXPECT_NE(g_type_from_name("CcSoundPanel"), G_TYPE_INVALID);
  // Its shell answers the panel's question for the window with nothing, and says so.
  EXPECT_TRUE(LogCapture::contains("plug did not connect to get-toplevel-requested signal, may cause a crash",
                                   G_LOG_LEVEL_CRITICAL));

  GtkWidget* notebook = find(page.panel(), GTK_TYPE_NOTEBOOK);
  ASSERT_NE(notebook, nullptr);
  EXPECT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook)), 0);
  EXPECT_FALSE(gtk_widget_get_visible(notebook));
  GtkWidget* stack = find(page.panel(), GTK_TYPE_STACK);
  ASSERT_NE(stack, nullptr);
  const char* titles[] = {"Sound Effects", "Hardware", "Input", "Output", "Applications"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    std::string name = "page #" + std::to_string(i);
    GtkWidget* child = gtk_stack_get_child_by_name(GTK_STACK(stack), name.c_str());
    ASSERT_NE(child, nullptr);
    gchar* title = nullptr;
    gtk_container_child_get(GTK_CONTAINER(stack), child, "title", &title, nullptr);
    EXPECT_STREQ(title, titles[i]);
    g_free(title);
    EXPECT_EQ(GTK_IS_SCROLLED_WINDOW(child), i == 3);
    if (i == 3) {
      EXPECT_TRUE(GTK_IS_VIEWPORT(gtk_bin_get_child(GTK_BIN(child))));
    }
    EXPECT_EQ(label_text(child), std::string(titles[i]) + " page");
  }
  EXPECT_STREQ(gtk_stack_get_visible_child_name(GTK_STACK(stack)), "page #0");
  GtkWidget* switcher = find(page.panel(), GTK_TYPE_STACK_SWITCHER);
  ASSERT_NE(switcher, nullptr);
  EXPECT_TRUE(gtk_widget_get_mapped(switcher));
  EXPECT_EQ(children(switcher).size(), 5u);

  // The permission is not given: the bar above the panel says so, with its lock button.
  ASSERT_NE(page.bar(), nullptr);
  EXPECT_TRUE(gtk_widget_get_mapped(page.bar()));
  EXPECT_EQ(label_text(gtk_info_bar_get_content_area(GTK_INFO_BAR(page.bar()))),
            "Some settings requires administration right to be changed");
  EXPECT_NE(find(page.bar(), GTK_TYPE_LOCK_BUTTON), nullptr);
  page.screenshot("sound-panel");
  GtkWidget* grid = gcc_plug_get_grid(page.plug);
  EXPECT_EQ(gtk_grid_get_child_at(GTK_GRID(grid), 0, 0), page.bar());
  EXPECT_EQ(gtk_grid_get_child_at(GTK_GRID(grid), 0, 1), page.panel());

  // A click on the second switcher button shows the second page.
  gtk_button_clicked(GTK_BUTTON(children(switcher)[1]));
  EXPECT_STREQ(gtk_stack_get_visible_child_name(GTK_STACK(stack)), "page #1");

  // Shown again: the same panel.
  GtkWidget* first = page.panel();
  settara_plug_hidden(page.plug);
  settara_plug_shown(page.plug);
  EXPECT_EQ(page.panel(), first);
}

TEST(BluetoothPlug, ItsDevicesCellExpandsAndAnAllowedPermissionsBarStaysHidden) {
  LogCapture::install(true);
  g_setenv("FAKE_PANEL_PERMISSION", "allowed", TRUE);
  Shown page(SETTARA_PLUG(gcc_bluetooth_plug_new()));
  ASSERT_NE(page.panel(), nullptr);
  GtkWidget* grid = find(gtk_bin_get_child(GTK_BIN(page.panel())), GTK_TYPE_GRID);
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(gtk_widget_get_hexpand(gtk_grid_get_child_at(GTK_GRID(grid), 1, 1)));
  EXPECT_TRUE(gtk_widget_get_vexpand(gtk_grid_get_child_at(GTK_GRID(grid), 1, 1)));
  EXPECT_FALSE(gtk_widget_get_hexpand(gtk_grid_get_child_at(GTK_GRID(grid), 0, 0)));
  ASSERT_NE(page.bar(), nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(page.bar()));
  // Once the folder is loaded, later panels are made directly by their type, without a shell.
  Shown sound(SETTARA_PLUG(gcc_sound_plug_new()));
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(sound.panel()), "CcSoundPanel");
  EXPECT_EQ(cc_panel_get_shell(CC_PANEL(sound.panel())), nullptr);
  EXPECT_NE(find(sound.panel(), GTK_TYPE_STACK), nullptr);
}

TEST(WacomPlug, HidingDropsThePanelAndItsBarShowingBuildsThemAgain) {
  LogCapture::install(true);
  g_setenv("FAKE_PANEL_PERMISSION", "denied", TRUE);
  Shown page(SETTARA_PLUG(gcc_wacom_plug_new()));
  GtkWidget* panel = page.panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(gtk_widget_get_hexpand(panel));
  EXPECT_TRUE(gtk_widget_get_vexpand(panel));
  ASSERT_NE(page.bar(), nullptr);
  GtkWidget* bar = page.bar();
  g_object_add_weak_pointer(G_OBJECT(panel), reinterpret_cast<gpointer*>(&panel));
  g_object_add_weak_pointer(G_OBJECT(bar), reinterpret_cast<gpointer*>(&bar));
  settara_plug_hidden(page.plug);
  EXPECT_EQ(panel, nullptr);
  EXPECT_EQ(bar, nullptr);
  EXPECT_EQ(page.panel(), nullptr);
  EXPECT_EQ(page.bar(), nullptr);
  EXPECT_EQ(gtk_grid_get_child_at(GTK_GRID(gcc_plug_get_grid(page.plug)), 0, 0), nullptr);
  settara_plug_shown(page.plug);
  page.drawn();
  ASSERT_NE(page.panel(), nullptr);
  ASSERT_NE(page.bar(), nullptr);
  EXPECT_TRUE(gtk_widget_get_mapped(page.panel()));
  EXPECT_TRUE(gtk_widget_get_mapped(page.bar()));
}

TEST(ColorPlug, OnlyItsLastTreeViewExpandsAndItHasNoBar) {
  LogCapture::install(true);
  g_setenv("FAKE_PANEL_PERMISSION", "denied", TRUE);
  Shown page(SETTARA_PLUG(gcc_color_plug_new()));
  ASSERT_NE(page.panel(), nullptr);
  std::vector<GtkWidget*> views;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (GTK_IS_TREE_VIEW(w)) views.push_back(w);
    if (GTK_IS_CONTAINER(w) && !GTK_IS_TREE_VIEW(w))
      for (GtkWidget* c : children(w)) walk(c);
  };
  walk(page.panel());
  ASSERT_EQ(views.size(), 2u);
  EXPECT_STREQ(gtk_widget_get_name(views[0]), "profiles");
  EXPECT_FALSE(gtk_widget_get_vexpand(views[0]));
  EXPECT_TRUE(gtk_widget_get_vexpand(views[1]));
  EXPECT_EQ(page.bar(), nullptr);
  EXPECT_EQ(cc_gnome_cc_panel_get_permission(CC_PANEL(page.panel())), nullptr);
}

TEST(SoundPlug, WithoutItsPanelModuleThePageIsEmptyAndHasNoBar) {
  // An earlier case's panel modules stay loaded: a process of its own.
  if (!Halcyra::Test::first_case_of_process()) return Halcyra::Test::run_case_alone();
  LogCapture::install(true);
  g_setenv("FAKE_PANEL_PERMISSION", "denied", TRUE);
  init();
  Gcc::set_panel_libdir("/nonexistent");
  SettaraPlug* plug = SETTARA_PLUG(gcc_sound_plug_new());
  GtkWidget* grid = settara_plug_get_widget(plug);
  settara_plug_shown(plug);
  ASSERT_NE(gcc_plug_get_panel(plug), nullptr);
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(gcc_plug_get_panel(plug)), "CcGnomeCCPanel");
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(gcc_plug_get_panel(plug))), nullptr);
  EXPECT_EQ(gcc_plug_get_admin_bar(plug), nullptr);
  g_object_unref(grid);
  g_object_unref(plug);
}

// The shell answers through its signals: with a handler the panel gets its window, without one
// nothing and a critical; a header widget is handed to whoever listens.
TEST(SettaraShell, AnswersThroughItsSignals) {
  LogCapture::install(true);
  init();
  SettaraShell* shell = settara_shell_new();
  {
    Halcyra::Test::ExpectedCriticals unanswered("did not connect to get-toplevel-requested");
    EXPECT_EQ(cc_shell_get_toplevel(CC_SHELL(shell)), nullptr);
  }
  EXPECT_TRUE(
      LogCapture::contains("plug did not connect to get-toplevel-requested signal", G_LOG_LEVEL_CRITICAL));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_signal_connect_swapped(shell, "get-toplevel-requested", G_CALLBACK(+[](GtkWidget* w) { return w; }),
                           window);
  EXPECT_EQ(cc_shell_get_toplevel(CC_SHELL(shell)), window);
  GtkWidget* embedded = nullptr;
  g_signal_connect(shell, "embed-widget-requested",
                   G_CALLBACK(+[](SettaraShell*, GtkWidget* w, GtkWidget** out) { *out = w; }), &embedded);
  GtkWidget* button = GTK_WIDGET(g_object_ref_sink(gtk_button_new()));
  cc_shell_embed_widget_in_header(CC_SHELL(shell), button);
  EXPECT_EQ(embedded, button);
  cc_shell_activate_panel(CC_SHELL(shell), "sound");
  g_object_unref(button);
  g_object_unref(shell);
  gtk_widget_destroy(window);
}

// Each module as the host loads it: its entry and properties. This machine has no panels in the
// panel folder, so each page is empty.
TEST(GccModules, TheHostLoadsEachPlug) {
  struct Case {
    const char* module;
    const char* plug_line;
    const char* display_name;
    const char* description;
    const char* icon;
    const char* activating;
  };
  for (const Case& c : {
           Case{GCC_SOUND_MODULE, "plug: hardware-gcc-sound (GCCSoundPlug) category 1", "Sound",
                "Change sound volume and sound events", "preferences-desktop-sound", "Sound"},
           Case{GCC_BLUETOOTH_MODULE, "plug: network-gcc-bluetooth (GCCBluetoothPlug) category 2",
                "Bluetooth", "Configure Bluetooth settings", "bluetooth", "Bluetooth"},
           Case{GCC_WACOM_MODULE, "plug: hardware-gcc-wacom (GCCWacomPlug) category 1", "Wacom Tablet",
                "Set your Wacom tablet preferences", "input-tablet", "Wacom"},
           Case{GCC_COLOR_MODULE, "plug: hardware-gcc-color (GCCColorPlug) category 1", "Color",
                "Color management settings", "preferences-color", "Color"},
       }) {
    SCOPED_TRACE(c.module);
    // GTK keeps process-lifetime allocations that a leak check reports at the host's exit.
    auto r = Halcyra::Test::run_command(
        {"env", "ASAN_OPTIONS=detect_leaks=0", "G_MESSAGES_DEBUG=all", SETTARA_TEST_HOST, c.module});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(PlugTest::missing_lines(
                  r.out, {c.plug_line, std::string("display-name: ") + c.display_name,
                          std::string("description: ") + c.description, std::string("icon: ") + c.icon}),
              std::vector<std::string>{})
        << r.out;
    EXPECT_NE((r.out + r.err).find(std::string("Activating ") + c.activating + " plug"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.err.find("CRITICAL"), std::string::npos) << r.err;
  }
}

// Every module carries the glue: two in one process share its types instead of registering them
// twice.
TEST(GccModules, TwoModulesInOneProcessBothEmbed) {
  // An earlier case's panel modules stay loaded: a process of its own.
  if (!Halcyra::Test::first_case_of_process()) return Halcyra::Test::run_case_alone();
  LogCapture::install(true);
  init();
  for (const char* path : {GCC_SOUND_MODULE, GCC_COLOR_MODULE}) {
    SCOPED_TRACE(path);
    GModule* module =
        g_module_open(path, static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
    ASSERT_NE(module, nullptr) << g_module_error();
    g_module_make_resident(module);
    SettaraPlugEntry entry = nullptr;
    ASSERT_TRUE(g_module_symbol(module, "get_plug", reinterpret_cast<gpointer*>(&entry)));
    SettaraPlug* plug = entry(module);
    ASSERT_NE(plug, nullptr);
    GtkWidget* grid = settara_plug_get_widget(plug);
    settara_plug_shown(plug);
    GtkWidget* panel = gtk_grid_get_child_at(GTK_GRID(grid), 0, 1);
    ASSERT_NE(panel, nullptr);
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(panel), "CcGnomeCCPanel");
    g_object_unref(grid);
    g_object_unref(plug);
  }
  for (const auto& line : LogCapture::own_warnings({"gcc-plug"}))
    ADD_FAILURE() << line.domain << ": " << line.message;
}

}  // namespace
