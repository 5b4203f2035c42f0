// The daemon's methods, called from outside over the bus, its rows read back with sqlite3.
#include <giomm/dbuserror.h>
#include <giomm/init.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "daemon-process.h"
#include "tests/support/main-loop.h"

namespace Vindle::Test {
namespace {

using Strings = std::vector<std::string>;

// Each test gets a fresh fixture and so a daemon of its own. The helpers that call it and read its
// file are free functions, so lambdas that capture nothing can use them too.
class FilesDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the first use of a giomm wrapper.
    Gio::init();
    daemon_ = std::make_unique<DaemonProcess>();
    // A fatal failure here makes gtest skip the test's body, so no test runs against a daemon that
    // never took its name. The daemon's error output goes into the message.
    ASSERT_TRUE(daemon_->wait_for_name()) << daemon_->errors();
  }

  // Everything the daemon wrote to standard output after `mark` characters.
  std::string output_since(size_t mark) const { return daemon_->output().substr(mark); }

  // Goes away with the fixture after each test, which ends the wrapper object before the next
  // SetUp() makes another.
  std::unique_ptr<DaemonProcess> daemon_;
};

// Covers both accepted shapes of a location, an array of four strings and a tuple of four strings,
// mixed in one call.
TEST_F(FilesDaemon, RecordsLocationsAndAnswersEachOfThem) {
  ASSERT_TRUE(call_bool(
      "RecordUris",
      record_arguments({location_as_array({"file:///home/u/a.txt", "text/plain", "1700000000", "3"}),
                        location_as_tuple("file:///home/u/b.png", "image/png", "1600000000", "0"),
                        location_as_array({"file:///home/u/c", "inode/directory", "5", "7"})},
                       "file:///home/u")));

  // The answer's order differs from the order sent. A location is uri, type, time, colour; the
  // answer is time, type, colour, so "text/plain", "1700000000", "3" comes back as "1700000000",
  // "text/plain", "3".
  EXPECT_EQ(uri_infos("file:///home/u/a.txt"), (Strings{"1700000000", "text/plain", "3"}));
  EXPECT_EQ(uri_infos("file:///home/u/b.png"), (Strings{"1600000000", "image/png", "0"}));
  EXPECT_EQ(uri_infos("file:///home/u/c"), (Strings{"5", "inode/directory", "7"}));
  // The tool separates columns with "|". The third one is the result of `tags IS NULL`, so 1 means
  // that recording left the tags unset. Sorting by uri keeps the text independent of the order of
  // insertion.
  EXPECT_EQ(
      sqlite("SELECT uri, color, tags IS NULL, content_type, modified_time, dir FROM tags ORDER BY uri"),
      "file:///home/u/a.txt|3|1|text/plain|1700000000|file:///home/u\n"
      "file:///home/u/b.png|0|1|image/png|1600000000|file:///home/u\n"
      "file:///home/u/c|7|1|inode/directory|5|file:///home/u\n");
  // An empty list stores nothing and succeeds.
  EXPECT_TRUE(call_bool("RecordUris", record_arguments({}, "file:///elsewhere")));
  // Still the three rows from above: the directory of the empty call leaves no trace of its own.
  EXPECT_EQ(sqlite("SELECT count(*) FROM tags"), "3\n");
}

// Goes through the text form of GVariant, where `<...>` wraps a value in a variant. That lets one
// list hold an array and a tuple side by side.
TEST_F(FilesDaemon, AnswersGdbusCallsFromTheCommandLine) {
  auto stored = gdbus_call("RecordUris", {"[<['file:///x/y.txt', 'text/plain', '42', '2']>, "
                                          "<('file:///x/z', 'text/x-c', '43', '4')>]",
                                          "file:///x"});
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(stored.out, "(true,)\n");
  auto found = gdbus_call("GetUriInfos", {"file:///x/z"});
  ASSERT_EQ(found.status, 0) << found.err;
  // Read from the outside in: the reply tuple, a variant, a one-element tuple, then the array of
  // strings.
  EXPECT_EQ(found.out, "(<(['43', 'text/x-c', '4'],)>,)\n");
  auto missing = gdbus_call("GetUriInfos", {"file:///x/none"});
  // An empty array has no element to show its type, so GVariant prints it with the annotation
  // `@as`. A miss is therefore an answer of the usual type and not an error.
  EXPECT_EQ(missing.out, "(<(@as [],)>,)\n");
  EXPECT_EQ(gdbus_call("deleteEntry", {"file:///x/z"}).out, "(true,)\n");
  // Only the deleted row is gone; the other one recorded in the same call stays.
  EXPECT_EQ(sqlite("SELECT uri FROM tags"), "file:///x/y.txt\n");
}

// The uri is the key of a row. Recording it again must leave one row with the new type, time,
// colour and directory, and with no tags.
TEST_F(FilesDaemon, SecondLocationOfOneUriReplacesTheRowAndEmptiesItsTags) {
  ASSERT_TRUE(call_bool(
      "RecordUris",
      record_arguments({location_as_array({"file:///d/f", "text/plain", "10", "1"})}, "file:///d")));
  // Tags are set from outside, because RecordUris has no field for them. Without this step the
  // later NULL would prove nothing.
  sqlite("UPDATE tags SET tags = 'holiday' WHERE uri = 'file:///d/f'");

  // The same uri comes twice in one call, so this also checks that the later location wins: 30,
  // text/x-log and 5 remain, not 20, text/html and 2.
  ASSERT_TRUE(
      call_bool("RecordUris", record_arguments({location_as_array({"file:///d/f", "text/html", "20", "2"}),
                                                location_as_array({"file:///d/f", "text/x-log", "30", "5"})},
                                               "file:///d2")));
  // quote() tells a real NULL, printed as NULL, from an empty text, which would print as two quote
  // marks. Plain output would show both as nothing.
  EXPECT_EQ(sqlite("SELECT count(*), quote(tags), content_type, modified_time, color, dir FROM tags"),
            "1|NULL|text/x-log|30|5|file:///d2\n");
  EXPECT_EQ(uri_infos("file:///d/f"), (Strings{"30", "text/x-log", "5"}));
}

// Values must reach SQL as data. The uris hold both kinds of quote, a whole statement, and the `?`
// and `:name` forms of SQL parameters; the directory has a quote as well.
TEST_F(FilesDaemon, UrisWithQuotesAreStoredFoundAndDeletedLikeAnyOther) {
  const Strings uris = {"file:///home/u/it's.txt", "file:///home/u/'; DROP TABLE tags; --",
                        "file:///home/u/say \"hi\"", "file:///home/u/%27 and ? and :name"};
  std::vector<Glib::VariantBase> locations;
  for (const auto& uri : uris) locations.push_back(location_as_array({uri, "text/plain", "9", "1"}));
  ASSERT_TRUE(call_bool("RecordUris", record_arguments(locations, "file:///home/u/it's")));

  // Rows are deleted one at a time while the later ones are still to be looked up, so a delete
  // that hit more than its own uri would fail the next round.
  for (const auto& uri : uris) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(uri_infos(uri), (Strings{"9", "text/plain", "1"}));
    EXPECT_TRUE(call_bool("deleteEntry", string_argument(uri)));
    EXPECT_EQ(uri_infos(uri), Strings{});
  }
  EXPECT_EQ(sqlite("SELECT count(*) FROM tags"), "0\n");
  // The table survived the uri that contains DROP TABLE, and it is the only one in the file.
  EXPECT_EQ(sqlite("SELECT name FROM sqlite_master WHERE type = 'table'"), "tags\n");
}

TEST_F(FilesDaemon, UnknownUriAnswersAnEmptyArrayAndDeletingItSucceeds) {
  EXPECT_EQ(uri_infos("file:///never/recorded"), Strings{});
  // True reports that the delete ran, not that a row was there. Callers can't use it to learn
  // whether the uri was known.
  EXPECT_TRUE(call_bool("deleteEntry", string_argument("file:///never/recorded")));
}

// SQLite turns text into an integer in an INTEGER column only when that loses nothing: '123' is
// stored as the integer 123, while 'yesterday' stays text. The daemon must pass on both.
TEST_F(FilesDaemon, ColourAndTimeTextsFollowTheColumnsIntegerAffinity) {
  ASSERT_TRUE(
      call_bool("RecordUris", record_arguments({location_as_array({"file:///n", "text/plain", "123", "4"}),
                                                location_as_array({"file:///t", "", "yesterday", "red"})},
                                               "")));
  EXPECT_EQ(
      sqlite("SELECT uri, typeof(color), color, typeof(modified_time), modified_time FROM tags ORDER BY uri"),
      "file:///n|integer|4|integer|123\n"
      "file:///t|text|red|text|yesterday\n");
  // The answer is text whatever the storage type, and an empty content type comes back as an empty
  // string in its place, so the array keeps its three elements.
  EXPECT_EQ(uri_infos("file:///t"), (Strings{"yesterday", "", "red"}));
}

// A call is not one transaction: rows written before the failure stay, and the locations after it
// are not tried.
TEST_F(FilesDaemon, AFailingRowEndsTheCallAndKeepsTheRowsBeforeIt) {
  // The trigger makes SQLite itself refuse one chosen uri, which gives a failure in the middle of
  // a list whose locations are all well formed.
  sqlite(
      "CREATE TRIGGER refuse BEFORE INSERT ON tags WHEN NEW.uri = 'file:///bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused here'); END;");
  EXPECT_FALSE(
      call_bool("RecordUris", record_arguments({location_as_array({"file:///first", "text/plain", "1", "1"}),
                                                location_as_array({"file:///bad", "text/plain", "2", "2"}),
                                                location_as_array({"file:///after", "text/plain", "3", "3"})},
                                               "file:///")));
  // The text raised by the trigger shows up in the daemon's message, next to SQLite's code for a
  // failed constraint.
  EXPECT_NE(daemon_->errors().find("[record_uri: SQL error]  19, refused here\n"), std::string::npos)
      << daemon_->errors();
  EXPECT_EQ(sqlite("SELECT uri FROM tags"), "file:///first\n");
}

// D-Bus strings have to be valid UTF-8, so bytes from the file can't be passed on unchecked.
TEST_F(FilesDaemon, StoredTextThatIsNotUtf8IsAnsweredAsValidText) {
  ASSERT_TRUE(
      call_bool("RecordUris",
                record_arguments({location_as_array({"file:///u", "text/plain", "1", "1"})}, "file:///")));
  // Another writer of the file may leave any bytes in a TEXT column.
  sqlite("UPDATE tags SET content_type = CAST(X'FF41' AS TEXT), color = CAST(X'C3' AS TEXT)");
  // FF can't occur in UTF-8 and C3 is a lead byte with nothing after it; each becomes U+FFFD, the
  // bytes EF BF BD. The literal is split before "A" because A is a hex digit and would be read as
  // part of the escape `\xBD`.
  EXPECT_EQ(uri_infos("file:///u"), (Strings{"1",
                                             "\xEF\xBF\xBD"
                                             "A",
                                             "\xEF\xBF\xBD"}));
  // A further call that succeeds shows that the daemon is still running after the bad bytes.
  EXPECT_TRUE(call_bool("openVindleDB", no_arguments()));
}

// Unlike a row that SQL refuses, a malformed location fails the whole call with a D-Bus error, and
// even the good ones before it leave no row.
TEST_F(FilesDaemon, LocationsWithoutFourStringsFailTheCallAndWriteNothing) {
  struct Case {
    const char* name;
    Glib::VariantBase bad;
  };
  // Each value fits the variant list that the method takes, so it gets past the check of the
  // signature; it is the daemon that must look inside.
  const Case cases[] = {
      {"three in an array", location_as_array({"file:///bad", "text/plain", "1"})},
      {"five in an array", location_as_array({"file:///bad", "text/plain", "1", "2", "3"})},
      {"empty array", location_as_array({})},
      {"three in a tuple", Glib::Variant<std::tuple<Glib::ustring, Glib::ustring, Glib::ustring>>::create(
                               std::make_tuple("file:///bad", "text/plain", "1"))},
      {"a number", Glib::Variant<int>::create(4)},
      {"a tuple with a number",
       Glib::Variant<std::tuple<Glib::ustring, Glib::ustring, int, Glib::ustring>>::create(
           std::make_tuple("file:///bad", "text/plain", 1, "2"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The good location comes first on purpose. If rows were written while the list was still
      // being checked, it would be in the table at the end.
      call(
          "RecordUris",
          record_arguments({location_as_array({"file:///good", "text/plain", "1", "2"}), c.bad}, "file:///"));
      // Reached only when the call returns normally, which the test counts as a failure.
      ADD_FAILURE() << "RecordUris accepted it";
    } catch (const Glib::Error& error) {
      EXPECT_TRUE(error.matches(G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS)) << error.what();
      // Positions count from 0, so the bad second location is reported as "location 1".
      EXPECT_NE(error.what().raw().find("location 1"), std::string::npos) << error.what();
    }
  }
  // Arguments of the wrong types never reach the daemon's code.
  try {
    // Sends an array of strings where the method takes an array of variants, so the signature
    // itself is wrong.
    call("RecordUris", Glib::VariantContainerBase::create_tuple(
                           {Glib::Variant<std::vector<Glib::ustring>>::create({"file:///bad"}),
                            Glib::Variant<Glib::ustring>::create("file:///")}));
    ADD_FAILURE() << "RecordUris accepted 'as'";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(error.matches(G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS)) << error.what();
  }
  // Checked once for all the cases: none of them, nor the call with the wrong signature, left a
  // row.
  EXPECT_EQ(sqlite("SELECT count(*) FROM tags"), "0\n");
  EXPECT_TRUE(call_bool("openVindleDB", no_arguments()));
}

TEST_F(FilesDaemon, ShowTablePrintsEveryRowOfATable) {
  ASSERT_TRUE(
      call_bool("RecordUris", record_arguments({location_as_array({"file:///s/one", "text/plain", "11", "1"}),
                                                location_as_array({"file:///s/two", "image/png", "22", "2"})},
                                               "file:///s")));
  // Taken just before the call, so that anything printed earlier doesn't enter the comparison.
  const size_t mark = daemon_->output().size();
  ASSERT_TRUE(call_bool("showTable", string_argument("tags")));
  // One "column = value" line for each column and an empty line after each row. A NULL, as in
  // tags, prints as nothing after the equals sign.
  EXPECT_EQ(output_since(mark),
            "showTable\n"
            "id = 1\nuri = file:///s/one\ncolor = 1\ntags = \ncontent_type = text/plain\nmodified_time = 11\n"
            "dir = file:///s\n\n"
            "id = 2\nuri = file:///s/two\ncolor = 2\ntags = \ncontent_type = image/png\nmodified_time = 22\n"
            "dir = file:///s\n\n");
}

// The name comes from the caller and can't be bound as an SQL parameter, so it has to be matched
// against the real tables first. A refusal answers false and prints no rows.
TEST_F(FilesDaemon, ShowTableRefusesNamesThatAreNotTables) {
  ASSERT_TRUE(call_bool(
      "RecordUris",
      record_arguments({location_as_array({"file:///s/one", "text/plain", "11", "1"})}, "file:///s")));
  // A view and an index are listed in sqlite_master beside tables, so these two show that the type
  // of an entry counts and not just its name.
  sqlite("CREATE VIEW everything AS SELECT * FROM tags; CREATE INDEX by_dir ON tags(dir);");
  // Besides an unknown name, the list has two attempts to smuggle in SQL, the view, the index,
  // SQLite's own schema table, which does not list itself, and an empty name.
  for (const char* name : {"nosuch", "tags; DROP TABLE tags", "tags\" WHERE 1; --", "everything", "by_dir",
                           "sqlite_master", ""}) {
    SCOPED_TRACE(name);
    const size_t mark = daemon_->output().size();
    EXPECT_FALSE(call_bool("showTable", string_argument(name)));
    // The method's name is printed even for a refused table; nothing may follow it.
    EXPECT_EQ(output_since(mark), "showTable\n");
  }
  EXPECT_NE(daemon_->errors().find("[showTable: SQL error]: 1, no such table: nosuch\n"), std::string::npos);
  // The DROP TABLE inside one of the names was not run.
  EXPECT_EQ(sqlite("SELECT count(*) FROM tags"), "1\n");
  // A table whose name needs quoting is still a table.
  sqlite("CREATE TABLE \"odd \"\"name\"\"\" (x); INSERT INTO \"odd \"\"name\"\"\" VALUES ('it''s');");
  const size_t mark = daemon_->output().size();
  // The name is passed as it is, with single quote marks. Doubling them, as in the SQL above, is
  // the daemon's task.
  EXPECT_TRUE(call_bool("showTable", string_argument("odd \"name\"")));
  EXPECT_EQ(output_since(mark), "showTable\nx = it's\n\n");
}

// Opening while a database is open must neither recreate the table nor break the connection: rows
// stay readable and new ones can be added.
TEST_F(FilesDaemon, OpeningAgainKeepsTheRows) {
  ASSERT_TRUE(
      call_bool("RecordUris",
                record_arguments({location_as_array({"file:///r/1", "text/plain", "1", "1"})}, "file:///r")));
  EXPECT_TRUE(call_bool("openVindleDB", no_arguments()));
  EXPECT_TRUE(call_bool("openVindleDB", no_arguments()));
  EXPECT_EQ(uri_infos("file:///r/1"), (Strings{"1", "text/plain", "1"}));
  ASSERT_TRUE(
      call_bool("RecordUris",
                record_arguments({location_as_array({"file:///r/2", "text/plain", "2", "2"})}, "file:///r")));
  // Both rows are in the same file, so the write after reopening went where the first one did.
  EXPECT_EQ(sqlite("SELECT uri FROM tags ORDER BY uri"), "file:///r/1\nfile:///r/2\n");
}

TEST_F(FilesDaemon, ClearDbEmptiesTheTable) {
  ASSERT_TRUE(
      call_bool("RecordUris", record_arguments({location_as_array({"file:///c/1", "text/plain", "1", "1"}),
                                                location_as_array({"file:///c/2", "text/plain", "2", "2"})},
                                               "file:///c")));
  EXPECT_TRUE(call_bool("clearDB", no_arguments()));
  EXPECT_EQ(sqlite("SELECT count(*) FROM tags"), "0\n");
  EXPECT_EQ(uri_infos("file:///c/1"), Strings{});
  // Recording works straight after clearing, with no openVindleDB between, so the table must still
  // be there and usable.
  EXPECT_TRUE(
      call_bool("RecordUris",
                record_arguments({location_as_array({"file:///c/3", "text/plain", "3", "3"})}, "file:///c")));
  EXPECT_EQ(sqlite("SELECT uri FROM tags"), "file:///c/3\n");
}

// Calls sent back to back, without waiting for answers: lookups and deletes run when the daemon is
// idle, in the order they came, after every write sent before them.
TEST_F(FilesDaemon, LookupsAndDeletesSeeEveryRecordSentBeforeThem) {
  struct Sent {
    std::string method;
    Glib::VariantContainerBase arguments;
  };
  // Twenty records and twenty lookups, plus a delete and a second lookup for each odd number: 40 +
  // 20 = 60 calls.
  std::vector<Sent> sent;
  for (int i = 0; i < 20; ++i) {
    const std::string uri = "file:///p/" + std::to_string(i);
    sent.push_back(
        {"RecordUris",
         record_arguments({location_as_array({uri, "text/plain", std::to_string(i), "1"})}, "file:///p")});
    sent.push_back({"GetUriInfos", string_argument(uri)});
    if (i % 2) {
      sent.push_back({"deleteEntry", string_argument(uri)});
      sent.push_back({"GetUriInfos", string_argument(uri)});
    }
  }
  // Slot i belongs to call i, so the order in which replies arrive doesn't matter to the checks
  // below.
  std::vector<std::optional<Glib::VariantContainerBase>> replies(sent.size());
  size_t answered = 0;
  for (size_t i = 0; i < sent.size(); ++i) {
    bus()->call(
        "/org/halcyra/files/db", "org.halcyra.files.db", sent[i].method, sent[i].arguments,
        [&replies, &answered, i](const Glib::RefPtr<Gio::AsyncResult>& result) {
          try {
            replies[i] = bus()->call_finish(result);
          } catch (const Glib::Error& error) {
            ADD_FAILURE() << error.what();
          }
          // Counted for failed calls as well; otherwise one error would keep the wait below from
          // ending before its limit.
          ++answered;
        },
        "org.halcyra.files.db");
  }
  // The callbacks run from the main loop, so nothing is answered until it is run here.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return answered == sent.size(); }, 60000));

  // Walks the replies in the order of sending: two for an even i, four for an odd one.
  size_t k = 0;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(replies[k].has_value());
    EXPECT_EQ(replies[k++]->print(), "(true,)");
    // For i = 7 this is "(<(['7', 'text/plain', '1'],)>,)". An empty array here would mean that
    // the lookup overtook its record.
    EXPECT_EQ(replies[k++]->print(), "(<(['" + std::to_string(i) + "', 'text/plain', '1'],)>,)");
    if (i % 2) {
      EXPECT_EQ(replies[k++]->print(), "(true,)");
      EXPECT_EQ(replies[k++]->print(), "(<(@as [],)>,)");
    }
  }
  // The ten even uris remain; the ten odd ones were deleted.
  EXPECT_EQ(sqlite("SELECT count(*) FROM tags"), "10\n");
}

// The lookup statement is kept between calls: it must not hold the database locked against other
// programs, and a reopened database is read through the new connection, not the old one.
TEST_F(FilesDaemon, KeptStatementsLeaveTheFileToOthersAndFollowAReopen) {
  ASSERT_TRUE(
      call_bool("RecordUris",
                record_arguments({location_as_array({"file:///k/1", "text/plain", "1", "1"})}, "file:///k")));
  // This first lookup makes the daemon run its statement, so that there is something kept when the
  // outside write comes.
  EXPECT_EQ(uri_infos("file:///k/1"), (Strings{"1", "text/plain", "1"}));
  // The tool waits for no lock: a read left open in the daemon would make this fail at once.
  sqlite("INSERT INTO tags (uri, content_type) VALUES ('file:///k/outside', 'text/plain')");
  // The row was inserted without a time or a colour, and both are answered as 0.
  EXPECT_EQ(uri_infos("file:///k/outside"), (Strings{"0", "text/plain", "0"}));

  // Another database file takes the place of the open one.
  const std::string replacement = database_path() + ".new";
  // Builds a complete second database beside the first, holding a uri that the old file lacks.
  ASSERT_EQ(run_command({"sqlite3", "-batch", replacement,
                         "CREATE TABLE tags (id INTEGER PRIMARY KEY, uri TEXT UNIQUE NOT NULL, color INTEGER "
                         "DEFAULT 0, tags TEXT NULL, content_type TEXT, modified_time INTEGER DEFAULT 0, dir "
                         "TEXT); INSERT INTO tags (uri, content_type, color, modified_time) VALUES "
                         "('file:///k/2', 'image/png', 3, 2)"})
                .status,
            0);
  // Renaming only changes what the path refers to. The daemon's open connection still belongs to
  // the old file until it is told to open again.
  ASSERT_EQ(std::rename(replacement.c_str(), database_path().c_str()), 0);
  EXPECT_TRUE(call_bool("openVindleDB", no_arguments()));
  // A statement still tied to the old connection would find this row.
  EXPECT_EQ(uri_infos("file:///k/1"), Strings{});
  EXPECT_EQ(uri_infos("file:///k/2"), (Strings{"2", "image/png", "3"}));
  EXPECT_TRUE(call_bool("deleteEntry", string_argument("file:///k/2")));
  ASSERT_TRUE(
      call_bool("RecordUris",
                record_arguments({location_as_array({"file:///k/3", "text/plain", "3", "3"})}, "file:///k")));
  // The tool opens the path, hence the new file. Only k/3 is there, so the delete of k/2 and the
  // new record both went through the new connection.
  EXPECT_EQ(sqlite("SELECT uri FROM tags"), "file:///k/3\n");
}

// Every change made after an answer, by the daemon itself or by another program on the file, in
// either journal mode, shows in the next one.
TEST_F(FilesDaemon, LookupsSeeEveryChangeMadeAfterAnEarlierAnswer) {
  // Returns the change as a function to run later. The inner lambda has to copy uri and type,
  // since the references end when this outer call returns.
  const auto record = [](const std::string& uri, const std::string& type) {
    return [=] {
      EXPECT_TRUE(
          call_bool("RecordUris", record_arguments({location_as_array({uri, type, "9", "9"})}, "file:///o")));
    };
  };
  const auto outside = [](const std::string& sql) { return [=] { sqlite(sql); }; };
  // Each case names a uri to look up, a change to make after the first answers, and the answer
  // expected from then on. An empty `after` means that the row is gone.
  const struct {
    const char* name;
    std::string uri;
    std::function<void()> change;
    Strings after;
  } cases[] = {
      {"replaced by the daemon", "file:///o/1", record("file:///o/1", "image/png"), {"9", "image/png", "9"}},
      {"recorded by the daemon after a miss",
       "file:///o/2",
       record("file:///o/2", "text/x-c"),
       {"9", "text/x-c", "9"}},
      {"cleared by the daemon", "file:///o/1", [] { EXPECT_TRUE(call_bool("clearDB", no_arguments())); }, {}},
      {"updated by another program",
       "file:///o/1",
       outside("UPDATE tags SET content_type = 'image/gif', color = 4 WHERE uri = 'file:///o/1'"),
       {"1", "image/gif", "4"}},
      {"deleted by another program",
       "file:///o/1",
       outside("DELETE FROM tags WHERE uri = 'file:///o/1'"),
       {}},
      {"inserted by another program after a miss",
       "file:///o/2",
       outside(
           "INSERT INTO tags (uri, content_type, color, modified_time) VALUES ('file:///o/2', 'a/b', 2, 7)"),
       {"7", "a/b", "2"}},
      // A WAL database commits without rewriting the file's header; this case stays last, the mode
      // stays with the file.
      {"updated by another program in WAL mode",
       "file:///o/1",
       outside("PRAGMA journal_mode=WAL; UPDATE tags SET color = 5 WHERE uri = 'file:///o/1'; "
               "UPDATE tags SET color = 6 WHERE uri = 'file:///o/1'"),
       {"1", "text/plain", "6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from one row, o/1 with type text/plain, colour 1 and time 1. Cases that
    // ask for o/2 therefore begin with a miss.
    sqlite(
        "DELETE FROM tags; INSERT INTO tags (uri, content_type, color, modified_time) VALUES "
        "('file:///o/1', 'text/plain', 1, 1)");
    // Asked twice before the change, so that an answer kept from the first lookup would be in use
    // by the second.
    const Strings before = uri_infos(c.uri);
    EXPECT_EQ(uri_infos(c.uri), before);
    c.change();
    EXPECT_EQ(uri_infos(c.uri), c.after);
    // Repeated to check that the new answer holds as well, and not only the first one after the
    // change.
    EXPECT_EQ(uri_infos(c.uri), c.after);
  }
  // Once in WAL mode, every commit of another program is seen too.
  sqlite("UPDATE tags SET color = 8 WHERE uri = 'file:///o/1'");
  EXPECT_EQ(uri_infos("file:///o/1"), (Strings{"1", "text/plain", "8"}));
}

// Another program holding the file locked for a moment makes a lookup wait for it, rather than
// answer that the row does not exist.
TEST_F(FilesDaemon, ALookupWaitsForAnotherProgramHoldingTheFile) {
  ASSERT_TRUE(
      call_bool("RecordUris",
                record_arguments({location_as_array({"file:///w/1", "text/plain", "1", "1"})}, "file:///w")));
  // BEGIN EXCLUSIVE keeps other connections from reading until the commit, which waits for a line
  // on standard input. Standard output is a pipe, so "locked" must be flushed or it would stay in
  // the buffer. `isolation_level=None` leaves transactions to the script's own statements.
  constexpr const char* hold = R"(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
sys.stdin.readline()
db.execute("COMMIT")
)";
  GError* error = nullptr;
  std::unique_ptr<GSubprocess, void (*)(gpointer)> holder(
      g_subprocess_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                       &error, HALCYRA_SYSTEM_PYTHON3, "-c", hold, database_path().c_str(), nullptr),
      g_object_unref);
  ASSERT_TRUE(holder) << error->message;
  std::unique_ptr<GDataInputStream, void (*)(gpointer)> lines(
      g_data_input_stream_new(g_subprocess_get_stdout_pipe(holder.get())), g_object_unref);
  // Blocks until the script has its lock. Without this wait the lookup could be answered before
  // the file was held.
  char* line = g_data_input_stream_read_line(lines.get(), nullptr, nullptr, nullptr);
  ASSERT_STREQ(line, "locked");
  g_free(line);

  std::optional<Glib::VariantContainerBase> reply;
  bool answered = false;
  // Must not block: this same thread has to release the lock later, and a synchronous call would
  // wait for an answer that depends on it.
  bus()->call(
      "/org/halcyra/files/db", "org.halcyra.files.db", "GetUriInfos", string_argument("file:///w/1"),
      [&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
          reply = bus()->call_finish(result);
        } catch (const Glib::Error& e) {
          ADD_FAILURE() << e.what();
        }
        answered = true;
      },
      "org.halcyra.files.db");
  // A wrong answer would come at once; the right one cannot come while the file is held.
  EXPECT_FALSE(Halcyra::Test::run_until([&] { return answered; }, 1000));
  GOutputStream* in = g_subprocess_get_stdin_pipe(holder.get());
  // The line ends the script's readline(), which then commits and lets the lookup go on.
  ASSERT_TRUE(g_output_stream_write_all(in, "\n", 1, nullptr, nullptr, nullptr));
  g_output_stream_close(in, nullptr, nullptr);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return answered; }));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->print(), "(<(['1', 'text/plain', '1'],)>,)");
  // True only if the script exited normally with status 0, so a failed commit would show here.
  EXPECT_TRUE(g_subprocess_wait_check(holder.get(), nullptr, nullptr));
  // The wait must also be silent: a lookup that ran into the lock may not be logged as an error.
  EXPECT_EQ(daemon_->errors().find("get_uri_infos"), std::string::npos) << daemon_->errors();
}

}  // namespace
}  // namespace Vindle::Test
