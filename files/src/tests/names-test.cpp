// Scheme display names and the names tabs give themselves.
#include <giomm/file.h>
#include <giomm/init.h>
#include <glibmm/convert.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "files/libwidgets/protocols.h"
#include "files/libwidgets/resources.h"
#include "files/src/view/view-container.h"

namespace {

TEST(SchemeNames, SchemesTurnIntoDisplayNamesAndBack) {
  struct Case {
    const char* text;
    const char* name;
  };
  const Case cases[] = {{"trash://", "Trash"},
                        {"davs:", "DAVS"},
                        {"smb", "SMB"},
                        {"smb://", "SMB"},
                        {"file:///", "File System"},
                        {"/home/ada", "/home/ada"},
                        {"sftp://host/", "sftp://host/"},
                        {"network:", "Network"}};
  for (const auto& c : cases) EXPECT_EQ(Vindle::protocol_to_name(c.text), c.name) << c.text;
  EXPECT_EQ(Vindle::sanitize_protocol("ftp:"), "ftp://");
  EXPECT_EQ(Vindle::sanitize_protocol("mtp://"), "");
  EXPECT_EQ(Vindle::name_to_protocol_uri("  Network \t"), "network://");
  EXPECT_EQ(Vindle::name_to_protocol_uri("File System"), "");
}

TEST(SchemeNames, TheCreditListsHaveTheLengthsTheProgramReads) {
  // The lists end with a null pointer, so the count is the index of that terminator.
  int authors = 0;
  while (Vindle::AUTHORS[authors]) ++authors;
  EXPECT_EQ(authors, 9);
  EXPECT_NE(Vindle::ARTISTS[0], nullptr);
  EXPECT_EQ(Vindle::ARTISTS[1], nullptr);
  EXPECT_STREQ(Vindle::SKIP_IMAGES[2], "image/jp2");
}

TEST(TabNames, ATabIsNamedAfterItsPlace) {
  Gio::init();
  // Tab names carry this suffix when run as root, so the expectations hold for either user.
  const std::string suffix = getuid() == 0 ? " (as Administrator)" : "";
  struct Case {
    std::string uri;
    std::string name;
  };
  // Escapes are decoded, so "a%20b" is shown as "a b", and a trailing slash does not empty the
  // name.
  const Case cases[] = {
      {Glib::filename_to_uri(Glib::get_home_dir()), "Home"},
      {"file:///", "File System"},
      {"file:///tmp/a%20b", "a b"},
      {"smb://host/share/", "share"},
      {"network:///", "Network"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Vindle::View::ViewContainer::tab_name_for(Gio::File::create_for_uri(c.uri)), c.name + suffix)
        << c.uri;
}

}  // namespace
