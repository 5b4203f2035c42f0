// The plug-in manager with two plug-ins written in C: loading from the overridden folder, the
// disabled list, activation, and the order in which hooks reach the interface and the plug-ins.
#include <gtest/gtest.h>
#include <libpeas/peas.h>

#include <string>
#include <vector>

#include "sonque-core.h"
#include "tests/support/case-alone.h"
#include "tests/support/test-env.h"

namespace {

// The manager and the plug-in engine are made once per process, and keep the plug-ins they loaded: a
// later case of a program run whole runs alone, in a process of its own.

// Each test case runs in a process of its own, so the manager is made here once per case.
SonquePluginsManager* start(std::vector<const char*> disabled) {
  g_setenv("SONQUE_PLUGINS_DIR", SONQUE_TEST_PLUGINS, TRUE);
  gtk_init(nullptr, nullptr);
  SonqueSettingsMain* settings = sonque_settings_main_get_default();
  disabled.push_back(nullptr);
  sonque_settings_main_set_plugins_disabled(settings, const_cast<gchar**>(disabled.data()),
                                            static_cast<gint>(disabled.size() - 1));
  g_object_unref(settings);
  return sonque_plugins_manager_get_default();
}

std::string argument(SonquePluginsManager* m) {
  const char* text = sonque_plugins_interface_get_argument(sonque_plugins_manager_get_plugin_iface(m));
  return text ? text : "";
}

bool loaded(const char* module) {
  PeasPluginInfo* info = peas_engine_get_plugin_info(peas_engine_get_default(), module);
  return info && peas_plugin_info_is_loaded(info);
}

TEST(PluginsManager, LoadsFromTheFolderAndSkipsDisabled) {
  if (!Halcyra::Test::first_case_of_process()) return Halcyra::Test::run_case_alone();
  g_autoptr(SonquePluginsManager) manager = start({"sonque-test-b"});
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(loaded("sonque-test-a"));
  EXPECT_FALSE(loaded("sonque-test-b"));
  EXPECT_EQ(argument(manager), "sonque-test-a activated;");
  EXPECT_STREQ(sonque_plugins_interface_get_set_name(sonque_plugins_manager_get_plugin_iface(manager)),
               "sonque");
  g_autoptr(SonquePluginsManager) again = sonque_plugins_manager_get_default();
  EXPECT_EQ(again, manager);

  // Loading it later through the engine activates it too.
  peas_engine_load_plugin(peas_engine_get_default(),
                          peas_engine_get_plugin_info(peas_engine_get_default(), "sonque-test-b"));
  EXPECT_EQ(argument(manager), "sonque-test-a activated;sonque-test-b activated;");
  peas_engine_unload_plugin(peas_engine_get_default(),
                            peas_engine_get_plugin_info(peas_engine_get_default(), "sonque-test-a"));
  EXPECT_EQ(argument(manager), "sonque-test-a activated;sonque-test-b activated;sonque-test-a deactivated;");
}

TEST(PluginsManager, HooksReachTheInterfaceBeforeThePlugins) {
  if (!Halcyra::Test::first_case_of_process()) return Halcyra::Test::run_case_alone();
  g_autoptr(SonquePluginsManager) manager = start({"sonque-test-b"});
  SonquePluginsInterface* iface = sonque_plugins_manager_get_plugin_iface(manager);
  sonque_plugins_interface_set_argument(iface, "");

  GtkWidget* menu = g_object_ref_sink(gtk_menu_new());
  g_signal_emit_by_name(manager, "hook_main_menu", menu);
  EXPECT_EQ(sonque_plugins_interface_get_main_menu(iface), GTK_MENU(menu));
  EXPECT_EQ(argument(manager), "sonque-test-a menu:stored;");

  // A function registered after the hook fired runs at once, then at every later firing.
  int calls = 0;
  sonque_plugins_interface_register_function(
      iface, SONQUE_PLUGINS_INTERFACE_HOOK_MAIN_MENU, [](gpointer n) { ++*static_cast<int*>(n); }, &calls);
  EXPECT_EQ(calls, 1);
  g_signal_emit_by_name(manager, "hook-main-menu", menu);
  EXPECT_EQ(calls, 2);
  sonque_plugins_interface_register_function(
      iface, SONQUE_PLUGINS_INTERFACE_HOOK_SOURCE_VIEW, [](gpointer n) { ++*static_cast<int*>(n); }, &calls);
  g_signal_emit_by_name(manager, "hook-source-view", nullptr);  // warns, calls nothing
  EXPECT_EQ(calls, 2);

  // Views reach the plug-in as they come, and a late registration sees each one, in order.
  sonque_plugins_interface_set_argument(iface, "");
  for (const char* name : {"first", "second"}) {
    GtkWidget* view = gtk_text_view_new();
    gtk_widget_set_name(view, name);
    g_signal_emit_by_name(manager, "hook-source-view", view);
  }
  EXPECT_EQ(argument(manager), "sonque-test-a view:first;sonque-test-a view:second;");
  std::vector<std::string> seen;
  sonque_plugins_interface_register_function_arg(
      iface, SONQUE_PLUGINS_INTERFACE_HOOK_SOURCE_VIEW,
      [](GObject* v, gpointer s) {
        static_cast<std::vector<std::string>*>(s)->push_back(gtk_widget_get_name(GTK_WIDGET(v)));
      },
      &seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(g_list_length(sonque_plugins_interface_get_all_source_view(iface)), 2u);
  g_object_unref(menu);
}

TEST(PluginsManager, ElementsSetBeforeOrAfterRegistration) {
  if (!Halcyra::Test::first_case_of_process()) return Halcyra::Test::run_case_alone();
  g_autoptr(SonquePluginsManager) manager = start({"sonque-test-a", "sonque-test-b"});
  EXPECT_EQ(argument(manager), "");
  SonquePluginsInterface* iface = sonque_plugins_manager_get_plugin_iface(manager);

  // A signal registered for the bottom bar fires only once there is one.
  GtkWidget* button = g_object_ref_sink(gtk_button_new());
  int clicks = 0;
  g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, int* n) { ++*n; }), &clicks);
  sonque_plugins_interface_register_function_signal(iface, SONQUE_PLUGINS_INTERFACE_HOOK_BOTTOMBAR, "clicked",
                                                    G_OBJECT(button));
  EXPECT_EQ(clicks, 0);
  GtkWidget* bottom = g_object_ref_sink(gtk_notebook_new());
  g_signal_emit_by_name(manager, "hook-notebook-bottom", bottom);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sonque_plugins_interface_get_bottombar(iface), GTK_NOTEBOOK(bottom));
  sonque_plugins_interface_register_function_signal(iface, SONQUE_PLUGINS_INTERFACE_HOOK_BOTTOMBAR, "clicked",
                                                    G_OBJECT(button));
  EXPECT_EQ(clicks, 2);  // at once, the bar being there

  // The manager's setters forward to the interface; a toolbar set before registering calls at once.
  int toolbar_calls = 0;
  sonque_plugins_interface_register_function(
      iface, SONQUE_PLUGINS_INTERFACE_HOOK_TOOLBAR, [](gpointer n) { ++*static_cast<int*>(n); },
      &toolbar_calls);
  EXPECT_EQ(toolbar_calls, 0);
  GtkWidget* toolbar = g_object_ref_sink(gtk_toolbar_new());
  sonque_plugins_manager_set_toolbar(manager, GTK_TOOLBAR(toolbar));
  EXPECT_EQ(sonque_plugins_interface_get_toolbar(iface), GTK_TOOLBAR(toolbar));
  g_signal_emit_by_name(manager, "hook-toolbar");
  EXPECT_EQ(toolbar_calls, 1);
  sonque_plugins_interface_register_function(
      iface, SONQUE_PLUGINS_INTERFACE_HOOK_TOOLBAR, [](gpointer n) { ++*static_cast<int*>(n); },
      &toolbar_calls);
  EXPECT_EQ(toolbar_calls, 2);

  GtkWidget* view = sonque_plugins_manager_get_view(manager);  // a new reference, not floating
  EXPECT_TRUE(GTK_IS_WIDGET(view));
  g_object_unref(view);
  g_object_unref(toolbar);
  g_object_unref(bottom);
  g_object_unref(button);
}

}  // namespace
