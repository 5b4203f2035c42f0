/*
 * Checks the application lists and the default-application choice against desktop entries the case
 * writes itself. The entries go into the user data folder, the folder's MIME cache is rebuilt, and
 * only then is the registry asked, since it finds applications by type through that cache.
 */
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <set>

#include "photos/main/desktop-integration.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

// Desktop entries in the case's own data folder, which the application registry reads.
void install_app(const std::string& file, const std::string& name, const std::string& mime_types,
                 const std::string& exec = "true %f") {
  const std::string dir = Glib::get_user_data_dir() + "/applications";
  g_mkdir_with_parents(dir.c_str(), 0755);
  const std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec +
                           "\nMimeType=" + mime_types + "\n";
  // A failed assertion returns from this helper only, so the calling case would run on without the
  // entry.
  ASSERT_TRUE(g_file_set_contents((dir + "/" + file).c_str(), text.c_str(), -1, nullptr));
}

std::vector<std::string> names(const std::vector<Glib::RefPtr<Gio::AppInfo>>& apps) {
  std::vector<std::string> out;
  for (const auto& app : apps) out.push_back(app->get_display_name());
  return out;
}

TEST(DesktopIntegration, OpenWithListsAreSortedWithoutDuplicatesOrTheOwnViewer) {
  if (!Halcyra::Test::in_process_environment())
    GTEST_SKIP() << "the registry reads the process's folders once";
  // Declares both types asked for below, so a list joined per type without removing duplicates
  // would hold it twice.
  install_app("halcyra-test-zeta.desktop", "zeta Editor", "image/jpeg;image/png;");
  install_app("halcyra-test-alpha.desktop", "Alpha Paint", "image/png;");
  install_app("halcyra-test-alpha2.desktop", "alpha paint", "image/png;");
  install_app("halcyra-test-viewer.desktop", "Photo Viewer", "image/jpeg;");
  // The registry finds applications for a type through the folder's MIME cache.
  Halcyra::Test::run_checked({"update-desktop-database", Glib::get_user_data_dir() + "/applications"});
  const auto apps = DesktopIntegration::get_apps_for_mime_types({"image/jpeg", "image/png"});
  std::vector<std::string> ours;
  // Applications installed on the machine may be listed too, so only the names written here are
  // kept, in the order returned.
  for (const std::string& n : names(apps))
    if (n == "zeta Editor" || n == "Alpha Paint" || n == "alpha paint" || n == "Photo Viewer")
      ours.push_back(n);
  // Four entries less the viewer leave three; the check stops the case before ours[2] could read
  // past the end.
  ASSERT_EQ(ours.size(), 3u) << ::testing::PrintToString(names(apps));
  EXPECT_EQ(ours[2], "zeta Editor");
  // These two names differ only in case, so either may come first.
  EXPECT_EQ(std::set<std::string>(ours.begin(), ours.begin() + 2),
            (std::set<std::string>{"Alpha Paint", "alpha paint"}));
  // "nothing" matches no entry, so the choice falls to "Editor", which matches as part of "zeta
  // Editor".
  auto editor = DesktopIntegration::get_default_app_for_mime_types({"image/png"}, {"nothing", "Editor"});
  ASSERT_TRUE(editor);
  EXPECT_EQ(std::string(editor->get_display_name()), "zeta Editor");
  EXPECT_EQ(DesktopIntegration::get_app_open_command(editor), "true %f");
  // Applications for the type exist, but with no name matching the result is null, not just any of
  // them.
  EXPECT_FALSE(DesktopIntegration::get_default_app_for_mime_types({"image/png"}, {"nothing"}));
}

}  // namespace
