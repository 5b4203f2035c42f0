// Runs against a bundle whose third script fails halfway through.
#include <giomm/init.h>
#include <gtest/gtest.h>

#include "mail/engine/db/database-error.h"
#include "mail/engine/db/tests/db-test-support.h"
#include "mail/engine/db/tests/versioned-test-db.h"
#include "tests/support/log-capture.h"

namespace Mirel::Db {
namespace {

using Events = std::vector<std::string>;

TEST(BrokenUpgradeTest, BrokenScriptLeavesTheVersionBeforeIt) {
  Gio::init();
  Halcyra::Test::LogCapture::install(true);
  const std::string path = DbTest::temp_db_path();
  auto db = DbTest::RecordingDatabase::create(DbTest::temp_db_file());
  DbTest::expect_db_error(DatabaseError::GENERAL, [&] { db->open(DatabaseFlags::CREATE_FILE); });
  EXPECT_EQ(db->events(), (Events{"starting 1 new", "pre 1", "post 1", "pre 2", "post 2", "pre 3"}));
  EXPECT_TRUE(
      Halcyra::Test::LogCapture::contains("Error upgrading database to version 3: ", G_LOG_LEVEL_WARNING));
  // The database stays open for its caller to decide.
  EXPECT_TRUE(db->get_is_open());

  auto check = [&] {
    auto raw = DbTest::raw_open(path);
    EXPECT_EQ(DbTest::raw_int(raw.get(), "PRAGMA user_version"), 2);
    EXPECT_EQ(DbTest::raw_int(raw.get(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'PartialTable'"),
              0);
    EXPECT_EQ(DbTest::raw_int(raw.get(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'MessageTable'"),
              1);
  };
  check();

  // Opening it again without a close does not report an upgrade that never happened: it tries the
  // broken step again.
  DbTest::expect_db_error(DatabaseError::GENERAL, [&] { db->open(DatabaseFlags::CREATE_FILE); });
  EXPECT_EQ(db->events().size(), 8u);
  EXPECT_EQ(db->events()[6], "starting 3 old");
  check();

  // A later open resumes at the broken step: the upgrade lock was let go.
  db->close();
  DbTest::expect_db_error(DatabaseError::GENERAL, [&] { db->open(DatabaseFlags::CREATE_FILE); });
  EXPECT_EQ(db->events().size(), 10u);
  EXPECT_EQ(db->events()[8], "starting 3 old");
  check();
}

}  // namespace
}  // namespace Mirel::Db
