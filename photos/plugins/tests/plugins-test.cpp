/*
 * Checks the plug-in interface functions by themselves and then the loader with real modules in
 * temporary folders. The loader cases share one path: place() puts modules into a folder,
 * Plugins::init() searches and loads, and register_extension_point() activates what matches the
 * registered type. Results are read from the captured log, the notifier's signal, the query
 * functions and the events the good module records about itself. That module stays loaded for the
 * whole process, so the fixture clears its record after each case.
 */
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "photos/plugins/interface/vexo-publishing.h"
#include "photos/plugins/interface/vexo-transitions.h"
#include "photos/plugins/standard-host-interface.h"
#include "plugins-test-support.h"

using PluginsTest::PluginFolders;

namespace {

// The suffix is the module's VARIANT, joined to the id in test-module.c.
const char* const STEADY = "org.test.transitions.steadyGood";
const char* const REFUSING = "org.test.transitions.refusingGood";
const char* const LOOPBACK = "org.test.publishing.loopbackGood";

}  // namespace

TEST(PluginInterface, NegotiationAndRecords) {
  struct Case {
    // A version inside the range is returned unchanged and one outside gives -1: 2 lies within 1
    // to 3, while 1 lies above 0 to 0. The last row has its minimum above its maximum, a range
    // that holds nothing, so even 2 is refused.
    int min, max, version, expected;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0, 0}, {0, 0, 1, -1}, {0, 0, -1, -1}, {1, 3, 2, 2}, {2, 1, 2, -1}})
    EXPECT_EQ(vexo_negotiate_interfaces(c.min, c.max, c.version), c.expected) << c.min << " " << c.max << " " << c.version;

  // The pointers are all null here, so the copy shows that duplicating copes with missing strings
  // and a missing icon.
  VexoPluggableInfo empty = {};
  empty.wrap_license = TRUE;
  VexoPluggableInfo* copy = vexo_pluggable_info_dup(&empty);
  EXPECT_EQ(copy->version, nullptr);
  EXPECT_EQ(copy->icon, nullptr);
  EXPECT_TRUE(copy->wrap_license);
  // Both values are freshly allocated because the record takes them over and frees them on
  // destroy.
  copy->authors = g_strdup("A, B");
  copy->icon = g_themed_icon_new("extension");
  vexo_pluggable_info_destroy(copy);
  vexo_pluggable_info_destroy(copy);  // destroy clears every field, so twice is harmless
  EXPECT_EQ(copy->authors, nullptr);
  // What destroy clears are the pointers; the plain flag keeps its value.
  EXPECT_TRUE(copy->wrap_license);
  // Destroy released the contents only, so the record itself still has to be freed.
  vexo_pluggable_info_free(copy);

  VexoEntryPointParams params = {0, 0, -1, nullptr};
  VexoEntryPointParams* params_copy = vexo_entry_point_params_dup(&params);
  EXPECT_EQ(params_copy->module_interface, -1);
  EXPECT_EQ(params_copy->module_file, nullptr);
  vexo_entry_point_params_free(params_copy);

  EXPECT_STREQ(g_type_name(VEXO_TYPE_MODULE), "VexoModule");
  EXPECT_STREQ(g_type_name(vexo_pluggable_info_get_type()), "VexoPluggableInfo");
  EXPECT_STREQ(g_type_name(vexo_entry_point_params_get_type()), "VexoEntryPointParams");
  EXPECT_TRUE(G_TYPE_IS_INTERFACE(VEXO_PUBLISHING_TYPE_PLUGIN_HOST));
}

// Every refusal of the handshake is logged with its reason, and only the good module stays.
TEST_F(PluginFolders, GoodModulesLoadAndBadOnesAreRefused) {
  // The name "good.so" matters: place() remembers that path, and events() later opens it to read
  // the record.
  const std::string good = place("good", user_dir, "good.so");
  const std::string no_entry = place("no-entry", user_dir, "no-entry.so");
  const std::string no_support = place("no-support", user_dir, "no-support.so");
  const std::string version = place("version-1", user_dir, "version-1.so");
  const std::string null_module = place("null-module", user_dir, "null-module.so");
  // The .la ending shows that this extension is tried as well, since a refusal is expected for it
  // below.
  const std::string not_module = place("not-module", user_dir, "not-module.la");
  const std::string empty_id = place("empty-id", user_dir, "empty-id.so");
  const std::string garbage = user_dir + "/garbage.so";
  // Readable text under a module's name, so the file is picked up and the failure comes from
  // opening it. The length -1 means up to the terminating zero.
  g_file_set_contents(garbage.c_str(), "not a module", -1, nullptr);
  // Never opened: a hidden file, a versioned name, an upper-case extension, a symbolic link.
  place("good", user_dir, ".hidden.so");
  place("good", user_dir, "libfoo.so.1");
  place("good", user_dir, "foo.SO");
  ASSERT_EQ(symlink(good.c_str(), (user_dir + "/link.so").c_str()), 0);
  // A folder named like a module is searched, not loaded; the system folder's copy of the same
  // identifier comes second and is refused.
  const std::string nested = place("photos-only", user_dir + "/extra.so", "nested.so");
  // This variant reports the id of the good module from another folder, so the loser is decided by
  // the search order and not by the file name.
  const std::string duplicate = place("duplicate", system_dir, "duplicate.so");

  Plugins::init();

  using Halcyra::Test::LogCapture;
  // Each refusal is expected exactly once and at the critical level. The full path in the text
  // ties the message to its file.
  EXPECT_EQ(count("Unable to load module " + no_entry + ": well-known entry point vexo_entry_point not found",
                  G_LOG_LEVEL_CRITICAL), 1);
  EXPECT_EQ(count("Unable to load module " + no_support + ": module reports no support for VEXO interfaces 0 to 0",
                  G_LOG_LEVEL_CRITICAL), 1);
  // The module claims 1 while the host offers 0 to 0, so the message names both.
  EXPECT_EQ(count("Unable to load module " + version +
                      ": module reports unsupported VEXO version 1 (out of range 0 to 0)",
                  G_LOG_LEVEL_CRITICAL), 1);
  EXPECT_EQ(count("Unable to load module " + null_module + " (VEXO 0): no vexo module returned", G_LOG_LEVEL_CRITICAL), 1);
  EXPECT_EQ(count("Unable to load module " + not_module + " (VEXO 0): no vexo module returned", G_LOG_LEVEL_CRITICAL), 1);
  EXPECT_EQ(count("Unable to load module " + empty_id + " (VEXO 0): invalid or empty module name", G_LOG_LEVEL_CRITICAL), 1);
  // The text after the colon is left unchecked, because the reason for the failed opening comes
  // from the system's loader.
  EXPECT_EQ(count("Unable to load module " + garbage + ": ", G_LOG_LEVEL_CRITICAL), 1);
  EXPECT_EQ(count("Not loading module " + duplicate + " (VEXO 0): module with name \"org.test.good\" already loaded",
                  G_LOG_LEVEL_CRITICAL), 1);
  // The quoted part joins the module's name, "Test Module Good", with its version, "1.0".
  EXPECT_EQ(count("Loaded VEXO module \"Test Module Good 1.0\" (org.test.good) [" + good + "]"), 1);
  EXPECT_EQ(count("Loaded VEXO module \"Test Module PhotosOnly 1.0\" (org.test.photos-only) [" + nested + "]"), 1);
  EXPECT_EQ(count("Searching " + user_dir + "/extra.so for plugins ..."), 1);
  // No level is given, so messages of every level are searched: the skipped names must not show up
  // even in a debug line.
  for (const char* skipped : {".hidden.so", "libfoo.so.1", "foo.SO", "link.so"}) EXPECT_EQ(count(skipped), 0) << skipped;
  // The entry point ran once, for good.so alone among the copies of it.
  EXPECT_EQ(events().find("entry file;"), 0u);
  EXPECT_EQ(events().find("entry", 1), std::string::npos) << events();

  // Loading never activates: nothing is offered until an extension point is registered.
  EXPECT_TRUE(Plugins::get_pluggables(true).empty());
  // Starts as true to show that a failed query also resets the output to false.
  bool enabled = true;
  EXPECT_FALSE(Plugins::get_pluggable_enabled(STEADY, enabled));
  EXPECT_FALSE(enabled);
}

TEST_F(PluginFolders, MissingUserFolderIsOnlyADebugLine) {
  // place() creates just the folder it is given, so the user folder is still missing when the
  // search starts.
  place("good", system_dir, "good.so");
  Plugins::init();
  EXPECT_EQ(count("Unable to search directory " + user_dir + " for plugins: ", G_LOG_LEVEL_DEBUG), 1);
  EXPECT_EQ(count("Loaded VEXO module \"Test Module Good 1.0\""), 1);
}

// Registration activates the extension's pluggables: core ones enabled unless stored otherwise,
// others disabled; changes are announced, repeats are not.
TEST_F(PluginFolders, ExtensionPointsActivateAndEnableStatesChange) {
  place("good", user_dir, "good.so");
  Plugins::init();
  // Ids are stored as strings, so the comparison doesn't depend on the pluggable pointers handed
  // to the handler.
  std::vector<std::pair<std::string, bool>> announced;
  // Connected before the registration, because activation announces the initial states from within
  // that call.
  sigc::connection connection = Plugins::Notifier::get_instance()->signal_pluggable_activation().connect(
      [&](VexoPluggable* pluggable, bool on) { announced.emplace_back(vexo_pluggable_get_id(pluggable), on); });

  Plugins::register_extension_point(VEXO_TRANSITIONS_TYPE_DESCRIPTOR, "Slideshow Transitions", "media-playback-start",
                                    {STEADY});
  // Refusing is announced first although the module lists Steady first. Refusing is not in the
  // core list and so starts as false.
  EXPECT_EQ(announced, (std::vector<std::pair<std::string, bool>>{{REFUSING, false}, {STEADY, true}}));
  bool enabled = false;
  EXPECT_TRUE(Plugins::get_pluggable_enabled(STEADY, enabled));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(Plugins::get_pluggable_enabled(REFUSING, enabled));
  EXPECT_FALSE(enabled);
  // The publishing service's extension is not registered: it stays loaded but absent.
  EXPECT_FALSE(Plugins::get_pluggable_name(LOOPBACK));
  EXPECT_EQ(*Plugins::get_pluggable_name(STEADY), "Steady Good");
  // The last argument decides whether disabled pluggables are included: one result without them,
  // two with Refusing added.
  ASSERT_EQ(Plugins::get_pluggables_for_type(VEXO_TRANSITIONS_TYPE_DESCRIPTOR, nullptr, false).size(), 1u);
  EXPECT_EQ(Plugins::get_pluggables_for_type(VEXO_TRANSITIONS_TYPE_DESCRIPTOR, nullptr, true).size(), 2u);

  // Drops the initial announcements, so that what follows shows the effect of the calls below
  // alone.
  announced.clear();
  // Steady is already enabled and the other id belongs to no pluggable. Neither changes a state,
  // so nothing may be announced.
  Plugins::set_pluggable_enabled(STEADY, true);
  Plugins::set_pluggable_enabled("org.test.unknown", true);
  EXPECT_TRUE(announced.empty());
  Plugins::set_pluggable_enabled(REFUSING, true);
  EXPECT_EQ(announced, (std::vector<std::pair<std::string, bool>>{{REFUSING, true}}));
  // The pluggable itself is told of the change as well as the notifier's listeners. The closing
  // semicolon makes the match cover the whole entry.
  EXPECT_NE(events().find("activation " + std::string(REFUSING) + " 1;"), std::string::npos);
  EXPECT_EQ(Plugins::get_pluggables_for_type(VEXO_TRANSITIONS_TYPE_DESCRIPTOR, nullptr, false).size(), 2u);

  // With both enabled, Refusing comes first and Steady is at index 1. The core check below would
  // fail if the order were different, as Refusing is not a core pluggable.
  VexoPluggable* steady = Plugins::get_pluggables_for_type(VEXO_TRANSITIONS_TYPE_DESCRIPTOR, nullptr, false)[1];
  EXPECT_EQ(Plugins::get_pluggable_module_id(steady).value_or(""), "org.test.good");
  EXPECT_TRUE(Plugins::is_core_pluggable(steady));
  // The handler refers to a local vector, and TearDown still calls Plugins::terminate() after that
  // vector is gone.
  connection.disconnect();
}

TEST_F(PluginFolders, HostInterfaceKeepsModuleFileAndAnswersDefaults) {
  const std::string good = place("good", user_dir, "good.so");
  Plugins::init();
  Plugins::register_extension_point(VEXO_TRANSITIONS_TYPE_DESCRIPTOR, "Slideshow Transitions", "media-playback-start",
                                    {STEADY});
  // Refusing is disabled here, so Steady is the sole result and sits at index 0.
  VexoPluggable* steady = Plugins::get_pluggables_for_type(VEXO_TRANSITIONS_TYPE_DESCRIPTOR, nullptr, false)[0];
  PluginsStandardHostInterface* host = Plugins::standard_host_interface_new(steady, "transitions");
  // The caller receives a reference of its own and gives it back below.
  GFile* file = vexo_host_interface_get_module_file(VEXO_HOST_INTERFACE(host));
  ASSERT_NE(file, nullptr);
  char* path = g_file_get_path(file);
  EXPECT_EQ(std::string(path), good);
  g_free(path);
  g_object_unref(file);
  // The version comes from the module's pluggable_get_info(), so the host object has taken it from
  // the pluggable it was made for.
  EXPECT_STREQ(Plugins::standard_host_interface_get_info(host).version, "1.0");
  // No schema is installed for a test pluggable: every read gives its default.
  EXPECT_EQ(vexo_host_interface_get_config_int(VEXO_HOST_INTERFACE(host), "count", 7), 7);
  // The result is a separate string that the caller frees, even when it is just the default.
  gchar* text = vexo_host_interface_get_config_string(VEXO_HOST_INTERFACE(host), "name", "fallback");
  EXPECT_STREQ(text, "fallback");
  g_free(text);
  // An id from the program's own publishing family is cut down to its last part, while the test
  // id, which lacks that prefix, comes back whole.
  EXPECT_EQ(Plugins::standard_host_interface_parse_key("org.halcyra.photos.publishing.flickr"), "flickr");
  EXPECT_EQ(Plugins::standard_host_interface_parse_key(STEADY), STEADY);
  g_object_unref(host);
}

// The publishing half: reserved slots do nothing, a missing object is refused with the usual
// precondition message, and the types carry their names.
TEST_F(PluginFolders, PublishingInterfaceDispatches) {
  place("good", user_dir, "good.so");
  Plugins::init();
  Plugins::register_extension_point(VEXO_PUBLISHING_TYPE_SERVICE, "Publishing", "applications-internet", {LOOPBACK});
  auto services = Plugins::get_pluggables_for_type(VEXO_PUBLISHING_TYPE_SERVICE, Plugins::compare_pluggable_names, false);
  ASSERT_EQ(services.size(), 1u);
  auto* service = VEXO_PUBLISHING_SERVICE(services[0]);
  // These are the two flags of the module's default SUPPORTED_MEDIA, joined into one value.
  EXPECT_EQ(vexo_publishing_service_get_supported_media(service),
            VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_PHOTO | VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_VIDEO);
  // There is no result to compare: the check is that the calls return normally.
  vexo_publishing_service_reserved0(service);
  vexo_publishing_service_reserved7(service);
  vexo_pluggable_reserved3(services[0]);

  // The call returns null instead of crashing, and the log line checked next shows that the
  // precondition stopped it.
  EXPECT_EQ(vexo_publishing_plugin_host_get_publisher(nullptr), nullptr);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("self != NULL", G_LOG_LEVEL_CRITICAL));
  // Starts at 5 so that the 0 below proves the refused call still wrote the length. A caller
  // looping over the result then does nothing.
  gint count = 5;
  EXPECT_EQ(vexo_publishing_publishable_get_publishing_keywords(nullptr, &count), nullptr);
  EXPECT_EQ(count, 0);

  EXPECT_STREQ(g_quark_to_string(VEXO_PUBLISHING_PUBLISHING_ERROR), "vexo_publishing_publishing_error-quark");
  // A flags class comes into being on demand, so a reference is held while its values are read and
  // dropped afterwards.
  GFlagsClass* media = G_FLAGS_CLASS(g_type_class_ref(vexo_publishing_publisher_media_type_get_type()));
  EXPECT_STREQ(g_flags_get_first_value(media, VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_VIDEO)->value_nick, "video");
  g_type_class_unref(media);
  GEnumClass* mode = G_ENUM_CLASS(g_type_class_ref(vexo_publishing_plugin_host_button_mode_get_type()));
  EXPECT_STREQ(g_enum_get_value(mode, VEXO_PUBLISHING_PLUGIN_HOST_BUTTON_MODE_CANCEL)->value_nick, "cancel");
  g_type_class_unref(mode);
  // For an interface this is true when GObject is among its prerequisites, so just objects can
  // implement the plug-in host.
  EXPECT_TRUE(g_type_is_a(VEXO_PUBLISHING_TYPE_PLUGIN_HOST, G_TYPE_OBJECT));
  guint n = 0;
  // The array is newly allocated and n receives its length. std::find returns the end when nothing
  // matches, so the comparison means that every publishing service must also be a pluggable.
  GType* prerequisites = g_type_interface_prerequisites(VEXO_PUBLISHING_TYPE_SERVICE, &n);
  EXPECT_TRUE(std::find(prerequisites, prerequisites + n, VEXO_TYPE_PLUGGABLE) != prerequisites + n);
  g_free(prerequisites);
}
