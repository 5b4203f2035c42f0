// Path helpers and the zoom table as tables of cases.
#include <gtest/gtest.h>

#include "platform/files-core/core/file-utils.h"
#include "platform/files-core/core/zoom-level.h"

using namespace Zilm::FileUtils;

TEST(FileUtils, SanitizePath) {
  // GLib owns the string behind g_get_home_dir(), so it is copied here and not freed, unlike the
  // working directory below.
  const std::string home = g_get_home_dir();
  // Outer blanks and one trailing slash go, repeated slashes collapse, and dot segments resolve
  // without climbing above the root, so "/../.." ends at "/". A file URI with a host gives an
  // empty result, while other schemes keep their host.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"/", "/"},
      {"  /usr/share/  ", "/usr/share"},
      {"/usr//share///doc", "/usr/share/doc"},
      {"/usr/./share/../lib", "/usr/lib"},
      {"/../..", "/"},
      {"~", home},
      {"~/Documents/", home + "/Documents"},
      {"~user", ""},  // no other user's home is guessed; see below
      {"file:///tmp//a/", "file:///tmp/a"},
      {"file://", "file://"},
      {"file://host/share", ""},
      {"smb://server//share/", "smb://server/share"},
      {"trash:///", "trash:///"},
      {"sftp://host/a/../b", "sftp://host/b"},
  };
  // g_get_current_dir() returns a newly allocated string, which must stay alive until the loop
  // ends and then be released with g_free().
  char* cwd = g_get_current_dir();
  for (const auto& c : cases) {
    std::string expected = c.out;
    // The table holds only a placeholder for this row, because the right answer depends on the
    // directory the test runs in.
    if (c.in == "~user") expected = std::string(cwd) + "/~user";  // a plain relative name
    EXPECT_EQ(sanitize_path(c.in), expected) << "'" << c.in << "'";
  }
  g_free(cwd);
  EXPECT_FALSE(get_file_for_path("  "));
  EXPECT_EQ(get_file_for_path("/tmp//x/")->get_path(), "/tmp/x");
}

TEST(FileUtils, SplitEscapeParentAndShare) {
  struct Split {
    std::string in, scheme, rest;
  } splits[] = {
      {"smb://host/share", "smb://", "host/share"},
      {"file:///a/b", "file://", "/a/b"},
      {"/a/b", "", "/a/b"},
      {"trash:///", "trash://", "/"},
      {"not a scheme://x", "", "not a scheme://x"},
      {"://x", "", "://x"},
  };
  for (const auto& s : splits)
    EXPECT_EQ(split_protocol_from_path(s.in), std::make_pair(s.scheme, s.rest)) << s.in;

  // Slashes stay as separators, and non-ASCII text is escaped byte by byte in UTF-8, so one "é"
  // becomes "%C3%A9".
  struct Pair {
    std::string in, out;
  } escapes[] = {
      {"a b/c#d", "a%20b/c%23d"},
      {"100%/x?y", "100%25/x%3Fy"},
      {"été", "%C3%A9t%C3%A9"},
      {"plain/path", "plain/path"},
  };
  for (const auto& e : escapes) EXPECT_EQ(escape_uri(e.in), e.out) << e.in;

  // The root is its own parent, which means a loop walking upwards must stop when the path no
  // longer changes.
  Pair parents[] = {
      {"/a/b", "/a"},
      {"/a", "/"},
      {"/", "/"},
      {"/a/b/", "/a"},
      {"file:///a/b", "file:///a"},
      {"file:///a", "file:///"},
      {"smb://h/s/d", "smb://h/s"},
      {"smb://h", "smb://"},
  };
  for (const auto& p : parents) EXPECT_EQ(get_parent_path_from_path(p.in), p.out) << p.in;

  Pair shares[] = {
      {"smb://host/share/dir/file", "smb://host/share"},  {"smb://host/share/", "smb://host/share"},
      {"smb://host/share", "smb://host/share"},           {"smb://host", "smb://host"},
      {"sftp://host/share/dir", "sftp://host/share/dir"},
  };
  for (const auto& s : shares) EXPECT_EQ(get_smb_share_from_uri(s.in), s.out) << s.in;
}

TEST(FileUtils, RenameRegion) {
  // The end offset counts characters, not bytes: "été.txt" gives 3 although "été" takes 5 bytes in
  // UTF-8. A leading dot starts no extension, and a folder name is selected whole.
  struct Case {
    std::string name;
    bool folder;
    int start, end;
  } cases[] = {
      {"a.tar.gz", false, 0, 1},      {".bashrc", false, 0, 7},
      {"report.pdf", false, 0, 6},    {"archive.tar.xz", false, 0, 7},
      {"no-extension", false, 0, 12}, {"trailing.", false, 0, 9},
      {"my.folder", true, 0, 9},      {"été.txt", false, 0, 3},
      {".config.bak", false, 0, 7},   {"", false, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(get_rename_region(c.name, c.folder), std::make_pair(c.start, c.end)) << c.name;
}

TEST(ZoomLevel, IconSizesGrowAndCrossTheLargeThumbnailBoundaryOnce) {
  int previous = 0, above_128 = 0;
  for (int level = Vindle::ZOOM_LEVEL_MIN; level <= Vindle::ZOOM_LEVEL_MAX; ++level) {
    int size = Vindle::zoom_level_to_icon_size(level);
    EXPECT_GT(size, previous);
    previous = size;
    // Sizes strictly increase, so once one exceeds 128 all later ones do too.
    if (size > 128) ++above_128;
    auto z = static_cast<Vindle::ZoomLevel>(level);
    EXPECT_EQ(Vindle::zoom_level_from_string(Vindle::to_string(z)), z);
  }
  EXPECT_GT(above_128, 0);
  EXPECT_EQ(Vindle::zoom_level_to_icon_size(Vindle::ZoomLevel::NORMAL), 48);
  // Level 9 must give the same size as 8, so it cannot also lie in the strictly growing range
  // above.
  EXPECT_EQ(Vindle::zoom_level_to_icon_size(9), Vindle::zoom_level_to_icon_size(8));
  EXPECT_FALSE(Vindle::zoom_level_from_string("gigantic"));
}
