// Users and groups as the permissions page offers them, against the system's own databases.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "platform/files-core/core/eel-users-groups.h"
#include "platform/files-core/core/gof-file.h"
#include "platform/files-core/tests/folder-fixture.h"

TEST(UsersGroups, NamesAndIdsResolveBothWays) {
  auto users = Eel::get_user_names();
  ASSERT_TRUE(std::is_sorted(users.begin(), users.end()));
  ASSERT_NE(std::find(users.begin(), users.end(), "root"), users.end());
  EXPECT_EQ(Eel::get_user_id_from_user_name("root"), 0u);
  EXPECT_EQ(Eel::get_user_name_from_id(0), "root");
  EXPECT_EQ(Eel::get_group_id_from_group_name("root"), 0u);
  EXPECT_EQ(Eel::get_group_name_from_id(0), "root");
  EXPECT_FALSE(Eel::get_user_id_from_user_name("no-such-user-halcyra"));
  EXPECT_FALSE(Eel::get_user_id_from_user_name(""));
  EXPECT_FALSE(Eel::get_group_id_from_group_name("no-such-group-halcyra"));
  auto groups = Eel::get_all_group_names();
  EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end()));
  EXPECT_NE(std::find(groups.begin(), groups.end(), "root"), groups.end());
  auto mine = Eel::get_group_names_for_user(geteuid());
  auto primary = Eel::get_group_name_from_id(getegid());
  ASSERT_TRUE(primary);
  EXPECT_NE(std::find(mine.begin(), mine.end(), *primary), mine.end());
}

TEST(UsersGroups, DigitStringsAreIdsOnlyWhenWhollyDigits) {
  struct Case {
    const char* text;
    std::optional<unsigned> id;
  } cases[] = {{"0", 0u},       {"1000", 1000u}, {"007", 7u},        {"", std::nullopt},
               {"-1", std::nullopt}, {"+5", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt},
               {"12a", std::nullopt}, {"4294967295", std::nullopt}, {"99999999999", std::nullopt},
               {"4294967294", 4294967294u}};
  for (const auto& c : cases) EXPECT_EQ(Eel::get_id_from_digit_string(c.text), c.id) << c.text;
}

// The running user's rights over a file: tests run as root here, which may do everything, or as an
// ordinary user, who owns the file and may change its group among its own groups only.
TEST(UsersGroups, FilesTellWhoMayChangeOwnerAndGroup) {
  const std::string dir = FilesCoreTest::make_folder("owned");
  FilesCoreTest::write_file(dir + "/f");
  auto file = GOF::File::get(Gio::File::create_for_path(dir + "/f"));
  EXPECT_FALSE(file->can_set_group());  // nothing known before the query
  ASSERT_TRUE(file->query_update());
  EXPECT_EQ(file->get_uid(), geteuid());
  EXPECT_EQ(file->get_gid(), getegid());
  EXPECT_EQ(file->get_owner(), Eel::get_user_name_from_id(geteuid()).value_or(std::to_string(geteuid())));
  EXPECT_EQ(file->get_group(), Eel::get_group_name_from_id(getegid()).value_or(std::to_string(getegid())));
  EXPECT_TRUE(file->can_set_group());
  EXPECT_TRUE(file->can_set_permissions());
  EXPECT_EQ(file->can_set_owner(), geteuid() == 0);
  EXPECT_EQ(file->get_settable_group_names(),
            geteuid() == 0 ? Eel::get_all_group_names() : Eel::get_group_names_for_user(geteuid()));
}
