/*
 * Checks saved searches from single conditions up to the stored table, against a small library of
 * three photos and a video. Conditions are judged by which sources they match, first as built and
 * then as read back from the database. Dropping the table's instance with internal_reset stands
 * for a restart, because the next get_instance has to load from the stored rows. The other tests
 * cover the joining operators, writes that fail halfway, stored values that aren't known, and
 * names, which must be unique.
 */
#include "photos/media/saved-search.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "photos/db/tag-table.h"
#include "photos/media/event-source-collection.h"
#include "photos/media/event.h"
#include "photos/media/saved-search-table.h"
#include "photos/media/tests/media-fixture.h"

namespace {

using namespace MediaTest;
using T = SearchConditionSearchType;

// Gives the Unix time of a local wall clock time. The struct counts years from 1900 and months
// from 0, and -1 leaves it to mktime to find out whether summer time applies. In Berlin, 5 May
// 2024 at 10 is in summer time and so is 8:00 UTC.
int64_t local(int year, int month, int day, int hour = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

// Midnight at the start of the day in local time, on the same clock as the exposure times made
// with local().
Glib::DateTime day(int year, int month, int d) {
  return Glib::DateTime::create_now_local(local(year, month, d));
}

int64_t count_rows(const std::string& table) {
  sqlite3_stmt* statement = nullptr;
  // A table name can't be bound as a parameter, so it is put into the text.
  sqlite3_prepare_v2(DatabaseTable::db(), ("SELECT COUNT(*) FROM " + table).c_str(), -1, &statement, nullptr);
  sqlite3_step(statement);
  int64_t n = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return n;
}

void exec(const std::string& sql) {
  // A failed ASSERT returns from this helper only; the test that called it goes on, marked as
  // failed.
  ASSERT_EQ(sqlite3_exec(DatabaseTable::db(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
}

// A library whose sources differ in every field a condition can test; tags live in the real tag table.
class SearchLibrary : public Library {
 protected:
  void SetUp() override {
    // The zone is fixed before any time is made, so that day boundaries fall in the same place on
    // every machine. It applies to the whole process.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    Library::SetUp();
    Event::init();
    // Looks the source's id up in every tag row. A source without tags gives no value instead of
    // an empty list.
    SearchCondition::set_tag_names([](const MediaSource& source) -> std::optional<std::vector<std::string>> {
      std::vector<std::string> names;
      for (const auto& row : TagTable::get_instance()->get_all_rows())
        if (row.source_id_list && row.source_id_list->count(source.get_source_id()))
          names.push_back(row.name);
      if (names.empty()) return std::nullopt;
      return names;
    });

    sunset = std::make_shared<Photo>(photos->store(), "/lib/Sunset.jpg", ImportID(1), FLAGGED, "Sunset Café");
    // The highest rating, and the only flagged source, RAW photo, tag and event are all on this
    // one, so many conditions single it out.
    sunset->set_rating(Rating::FIVE);
    sunset->set_exposure_time(local(2024, 5, 5, 10));
    sunset->format = PhotoFileFormat::RAW;
    // No title at all, unlike the photo named empty, whose title is an empty string. In the cases
    // below the title conditions match dog neither as set nor as not set. It also has no exposure
    // time, so the date condition that finds it is IS_NOT_SET.
    dog = std::make_shared<Photo>(photos->store(), "/lib/dog.jpg", ImportID(1), 0, std::nullopt);
    dog->set_comment(std::string("My DOG"));
    // Rejected ranks below unrated: "unrated and lower" matches dog and also empty, which was
    // never rated.
    dog->set_rating(Rating::REJECTED);
    // Counts as an internal change, while the editable of the next photo counts as an external
    // one. MODIFIED matches either.
    dog->transformed = true;
    empty = std::make_shared<Photo>(photos->store(), "/lib/empty.jpg", ImportID(1), 0, std::string());
    // Late on 7 May, so that a range ending on that day finds it only if the last day counts to
    // its end.
    empty->set_exposure_time(local(2024, 5, 7, 23));
    empty->editable = true;
    clip = std::make_shared<Video>(videos->store(), "/lib/clip.mp4", ImportID(1), 0, "Clip");
    clip->set_rating(Rating::THREE);
    // Noon on 6 May lies inside a day used as a limit: AFTER that day includes the clip and BEFORE
    // it doesn't.
    clip->set_exposure_time(local(2024, 5, 6, 12));
    photos->add_many({sunset, dog, empty});
    videos->add(clip);
    // The order here is the order of names in every expected string.
    all = {sunset, dog, empty, clip};

    TagRow beach = TagTable::get_instance()->add("Beach");
    TagTable::get_instance()->set_tagged_sources(beach.tag_id, {sunset->get_source_id()});
    auto event = Event::create_empty_event(sunset);
    // The photo is made a member of the event and the event gets its name afterwards, so a
    // condition has to read the name when it is asked.
    sunset->set_event(event);
    event->rename(std::string("Holiday Trip"));
  }
  void TearDown() override {
    // The saved searches and the tag lookup go before the library, whose TearDown closes the
    // database they read from.
    SavedSearchTable::internal_reset();
    SearchCondition::set_tag_names(nullptr);
    all.clear();
    Event::internal_reset();
    Library::TearDown();
  }

  // The base names (without extension) of the sources that match, in library order.
  std::string matching(const std::function<bool(const MediaSource&)>& predicate) const {
    std::string out;
    for (const auto& source : all) {
      if (!predicate(*source)) continue;
      std::string name = source->get_basename();
      // Cuts the name at its first dot and joins with commas, so that sunset and clip give
      // "Sunset,clip".
      out += (out.empty() ? "" : ",") + name.substr(0, name.find('.'));
    }
    return out;
  }

  std::shared_ptr<Photo> sunset, dog, empty;
  std::shared_ptr<Video> clip;
  MediaSourceList all;
};

TEST_F(SearchLibrary, EachConditionKindMatchesWhatItShould) {
  using TC = SearchConditionTextContext;
  // Text matches whatever its case: "CAFÉ" finds "Sunset Café". An empty text is exactly equal to
  // nothing, yet it is contained in every title that is set. A missing tag or event name satisfies
  // both "is not set" and "does not contain". The limits of a range may come in either order, so 7
  // May to 5 May finds the same as the other way round. The modified state is asked of photos
  // only: the clip matches neither "has" nor "has no".
  struct Case {
    SearchCondition::Ptr condition;
    const char* expected;
  } cases[] = {
      {SearchConditionText::create(T::TITLE, std::string("CAFÉ"), TC::CONTAINS), "Sunset"},
      {SearchConditionText::create(T::TITLE, std::string("x"), TC::IS_NOT_SET), "empty"},
      {SearchConditionText::create(T::TITLE, std::string(), TC::IS_EXACTLY), ""},
      {SearchConditionText::create(T::TITLE, std::string(), TC::CONTAINS), "Sunset,clip"},
      {SearchConditionText::create(T::TAG, std::string(), TC::IS_NOT_SET), "dog,empty,clip"},
      {SearchConditionText::create(T::TAG, std::string("beach"), TC::IS_EXACTLY), "Sunset"},
      {SearchConditionText::create(T::ANY_TEXT, std::string("beach"), TC::DOES_NOT_CONTAIN),
       "dog,empty,clip"},
      {SearchConditionText::create(T::EVENT_NAME, std::string("Holi"), TC::STARTS_WITH), "Sunset"},
      {SearchConditionText::create(T::EVENT_NAME, std::string(), TC::IS_NOT_SET), "dog,empty,clip"},
      {SearchConditionText::create(T::COMMENT, std::string("dog"), TC::CONTAINS), "dog"},
      {SearchConditionText::create(T::FILE_NAME, std::string(".MP4"), TC::ENDS_WITH), "clip"},
      {SearchConditionText::create(T::ANY_TEXT, std::string("sun"), TC::STARTS_WITH), "Sunset"},
      {SearchConditionMediaType::create(T::MEDIA_TYPE, SearchConditionMediaTypeContext::IS,
                                        SearchConditionMediaTypeMediaType::PHOTO_ALL),
       "Sunset,dog,empty"},
      {SearchConditionMediaType::create(T::MEDIA_TYPE, SearchConditionMediaTypeContext::IS_NOT,
                                        SearchConditionMediaTypeMediaType::PHOTO_RAW),
       "dog,empty,clip"},
      {SearchConditionMediaType::create(T::MEDIA_TYPE, SearchConditionMediaTypeContext::IS,
                                        SearchConditionMediaTypeMediaType::VIDEO),
       "clip"},
      {SearchConditionFlagged::create(T::FLAG_STATE, SearchConditionFlaggedState::FLAGGED), "Sunset"},
      {SearchConditionFlagged::create(T::FLAG_STATE, SearchConditionFlaggedState::UNFLAGGED),
       "dog,empty,clip"},
      {SearchConditionModified::create(T::MODIFIED_STATE, SearchConditionModifiedContext::HAS,
                                       SearchConditionModifiedState::MODIFIED),
       "dog,empty"},
      {SearchConditionModified::create(T::MODIFIED_STATE, SearchConditionModifiedContext::HAS_NO,
                                       SearchConditionModifiedState::MODIFIED),
       "Sunset"},
      {SearchConditionModified::create(T::MODIFIED_STATE, SearchConditionModifiedContext::HAS,
                                       SearchConditionModifiedState::INTERNAL_CHANGES),
       "dog"},
      {SearchConditionModified::create(T::MODIFIED_STATE, SearchConditionModifiedContext::HAS,
                                       SearchConditionModifiedState::EXTERNAL_CHANGES),
       "empty"},
      {SearchConditionRating::create(T::RATING, Rating::UNRATED, SearchConditionRatingContext::AND_LOWER),
       "dog,empty"},
      {SearchConditionRating::create(T::RATING, Rating::REJECTED, SearchConditionRatingContext::AND_HIGHER),
       "Sunset,dog,empty,clip"},
      {SearchConditionRating::create(T::RATING, Rating::THREE, SearchConditionRatingContext::ONLY), "clip"},
      {SearchConditionDate::create(T::DATE, SearchConditionDateContext::IS_NOT_SET, day(2024, 1, 1),
                                   day(2024, 1, 1)),
       "dog"},
      {SearchConditionDate::create(T::DATE, SearchConditionDateContext::EXACT, day(2024, 5, 5),
                                   day(2024, 5, 5)),
       "Sunset"},
      {SearchConditionDate::create(T::DATE, SearchConditionDateContext::BETWEEN, day(2024, 5, 7),
                                   day(2024, 5, 5)),
       "Sunset,empty,clip"},
      {SearchConditionDate::create(T::DATE, SearchConditionDateContext::BETWEEN, day(2024, 5, 5),
                                   day(2024, 5, 6)),
       "Sunset,clip"},
      {SearchConditionDate::create(T::DATE, SearchConditionDateContext::AFTER, day(2024, 5, 6),
                                   day(2024, 5, 6)),
       "empty,clip"},
      {SearchConditionDate::create(T::DATE, SearchConditionDateContext::BEFORE, day(2024, 5, 6),
                                   day(2024, 5, 6)),
       "Sunset"},
  };
  auto table = SavedSearchTable::get_instance();
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(to_string(k.condition->get_search_type()) + " case " + std::to_string(n));
    // Judged first as built, with no database in between, so that a failure here can be told from
    // one in storing or loading.
    EXPECT_EQ(matching([&](const MediaSource& s) { return k.condition->predicate(s); }), k.expected);
    // The condition read back from the database decides the same.
    auto search = table->create("one " + std::to_string(n++), SearchOperator::ALL, {k.condition});
    // Drops the loaded searches, and get_instance below reads them afresh. The old search object
    // lives on through its pointer and still supplies the name.
    SavedSearchTable::internal_reset();
    std::shared_ptr<SavedSearch> reloaded;
    // Searches of earlier cases are still stored, so the right one is found by its name, which the
    // counter keeps unique.
    for (const auto& s : SavedSearchTable::get_instance()->get_all())
      if (s->get_name() == search->get_name()) reloaded = s;
    table = SavedSearchTable::get_instance();
    ASSERT_NE(reloaded, nullptr);
    ASSERT_EQ(reloaded->get_conditions().size(), 1u);
    EXPECT_EQ(matching([&](const MediaSource& s) { return reloaded->predicate(s); }), k.expected);
  }
}

TEST_F(SearchLibrary, ConditionsReadBackGroupedByKind) {
  // Built with a fraction of a second, 30.75, to see what storing does to it. The pointer keeps
  // its own type because the test reads the date again further down.
  auto date = std::make_shared<SearchConditionDate>(T::DATE, SearchConditionDateContext::AFTER,
                                                    Glib::DateTime::create_local(2024, 5, 6, 10, 0, 30.75),
                                                    day(2024, 5, 6));
  // Written in an order unlike the one expected back: the date goes in first and comes out last.
  std::vector<SearchCondition::Ptr> conditions = {
      date,
      SearchConditionRating::create(T::RATING, Rating::TWO, SearchConditionRatingContext::ONLY),
      SearchConditionModified::create(T::MODIFIED_STATE, SearchConditionModifiedContext::HAS_NO,
                                      SearchConditionModifiedState::EXTERNAL_CHANGES),
      SearchConditionText::create(T::COMMENT, std::string("ÉTÉ Dog"), SearchConditionTextContext::ENDS_WITH),
      SearchConditionFlagged::create(T::FLAG_STATE, SearchConditionFlaggedState::UNFLAGGED),
      SearchConditionMediaType::create(T::MEDIA_TYPE, SearchConditionMediaTypeContext::IS_NOT,
                                       SearchConditionMediaTypeMediaType::VIDEO),
  };
  SavedSearchTable::get_instance()->create("every kind", SearchOperator::NONE, conditions);
  SavedSearchTable::internal_reset();
  // Reads the rows directly, so the conditions are seen as loaded before any search object is made
  // from them.
  auto rows = SavedSearchDBTable::get_instance()->get_all_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].search_operator, SearchOperator::NONE);
  const auto& back = *rows[0].conditions;
  ASSERT_EQ(back.size(), 6u);
  // Rows come back by kind: text, media type, flagged, modified, rating, date. A search therefore
  // doesn't keep the order in which its conditions were given.
  auto* text = dynamic_cast<const SearchConditionText*>(back[0].get());
  ASSERT_NE(text, nullptr);
  // The text comes back in lower case but keeps its accents.
  EXPECT_EQ(text->get_text(), "été dog");
  EXPECT_EQ(text->get_search_type(), T::COMMENT);
  EXPECT_EQ(text->get_context(), SearchConditionTextContext::ENDS_WITH);
  auto* media = dynamic_cast<const SearchConditionMediaType*>(back[1].get());
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->get_media_type(), SearchConditionMediaTypeMediaType::VIDEO);
  EXPECT_NE(dynamic_cast<const SearchConditionFlagged*>(back[2].get()), nullptr);
  auto* modified = dynamic_cast<const SearchConditionModified*>(back[3].get());
  ASSERT_NE(modified, nullptr);
  EXPECT_EQ(modified->get_state(), SearchConditionModifiedState::EXTERNAL_CHANGES);
  EXPECT_EQ(modified->get_context(), SearchConditionModifiedContext::HAS_NO);
  auto* rating = dynamic_cast<const SearchConditionRating*>(back[4].get());
  ASSERT_NE(rating, nullptr);
  EXPECT_EQ(rating->get_rating(), Rating::TWO);
  auto* when = dynamic_cast<const SearchConditionDate*>(back[5].get());
  ASSERT_NE(when, nullptr);
  // Whole seconds are stored.
  EXPECT_EQ(when->get_date_one().to_unix(), date->get_date_one().to_unix());
  EXPECT_EQ(when->get_date_one().get_microsecond(), 0);

  // The search as a whole decides the same before and after.
  auto search = SavedSearch::create(rows[0]);
  // Built from the conditions as they were before storing; its id and name play no part in
  // matching.
  SavedSearch original({SavedSearchID(1), "x", SearchOperator::NONE, conditions});
  for (const auto& source : all) EXPECT_EQ(search->predicate(*source), original.predicate(*source));
}

TEST_F(SearchLibrary, OperatorsJoinEveryCondition) {
  auto flagged = SearchConditionFlagged::create(T::FLAG_STATE, SearchConditionFlaggedState::FLAGGED);
  auto photo = SearchConditionMediaType::create(T::MEDIA_TYPE, SearchConditionMediaTypeContext::IS,
                                                SearchConditionMediaTypeMediaType::PHOTO_ALL);
  // Builds a search in memory and stores nothing, so all of them can share one id and name.
  auto with = [](SearchOperator op, std::vector<SearchCondition::Ptr> conditions) {
    return SavedSearch({SavedSearchID(1), "s", op, std::move(conditions)});
  };
  // With no conditions, ANY matches nothing, while ALL and NONE match everything. Sunset is
  // flagged and a photo and so passes ALL; the clip is neither and is the one source that passes
  // NONE of the two.
  struct Case {
    SearchOperator op;
    std::vector<SearchCondition::Ptr> conditions;
    const char* expected;
  } cases[] = {
      {SearchOperator::ANY, {}, ""},
      {SearchOperator::ALL, {}, "Sunset,dog,empty,clip"},
      {SearchOperator::NONE, {}, "Sunset,dog,empty,clip"},
      {SearchOperator::NONE, {flagged}, "dog,empty,clip"},
      {SearchOperator::ANY, {flagged, photo}, "Sunset,dog,empty"},
      {SearchOperator::ALL, {flagged, photo}, "Sunset"},
      {SearchOperator::NONE, {flagged, photo}, "clip"},
  };
  for (const auto& k : cases) {
    SavedSearch search = with(k.op, k.conditions);
    EXPECT_EQ(matching([&](const MediaSource& s) { return search.predicate(s); }), k.expected)
        << to_string(k.op);
  }
}

TEST_F(SearchLibrary, AddingAndRemovingAreAllOrNothing) {
  auto table = SavedSearchDBTable::get_instance();
  // The rating is last in the list, behind a text and a flag condition that can be written without
  // trouble.
  std::vector<SearchCondition::Ptr> conditions = {
      SearchConditionText::create(T::TITLE, std::string("a"), SearchConditionTextContext::CONTAINS),
      SearchConditionFlagged::create(T::FLAG_STATE, SearchConditionFlaggedState::FLAGGED),
      SearchConditionRating::create(T::RATING, Rating::ONE, SearchConditionRatingContext::ONLY),
  };
  // Makes the database itself refuse the rating's row, so that the write fails partway through.
  exec(
      "CREATE TRIGGER refuse_rating BEFORE INSERT ON SavedSearchDBTable_Rating BEGIN SELECT RAISE(ABORT, "
      "'no'); END");
  // The error has to reach the caller, and the rows for the search, its text and its flag have to
  // be gone again.
  EXPECT_THROW(table->add("half", SearchOperator::ALL, conditions), Glib::Error);
  for (const char* t : {"SavedSearchDBTable", "SavedSearchDBTable_Text", "SavedSearchDBTable_Flagged"})
    EXPECT_EQ(count_rows(t), 0) << t;
  exec("DROP TRIGGER refuse_rating");

  SavedSearchRow row = table->add("whole", SearchOperator::ALL, conditions);
  exec(
      "CREATE TRIGGER refuse_delete BEFORE DELETE ON SavedSearchDBTable_Modified BEGIN SELECT RAISE(ABORT, "
      "'no'); END");
  // The trigger fires only for rows, so give the removal one to refuse.
  exec("INSERT INTO SavedSearchDBTable_Modified (search_id, search_type, context, modified_state) VALUES (" +
       std::to_string(row.search_id.id) + ", 'MODIFIED_STATE', 'HAS', 'MODIFIED')");
  EXPECT_THROW(table->remove(row.search_id), Glib::Error);
  // One row each: the search, its three conditions and the row put in by hand. A removal that
  // fails in one table must bring back what it had already deleted from the others.
  for (const char* t : {"SavedSearchDBTable", "SavedSearchDBTable_Text", "SavedSearchDBTable_Flagged",
                        "SavedSearchDBTable_Rating", "SavedSearchDBTable_Modified"})
    EXPECT_EQ(count_rows(t), 1) << t;
  exec("DROP TRIGGER refuse_delete");
  table->remove(row.search_id);
  // Goes through the program's own list of condition tables, so a kind added to that list is
  // checked here as well.
  for (const auto& t : SavedSearchDBTable::condition_tables()) EXPECT_EQ(count_rows(t), 0) << t;
  EXPECT_EQ(count_rows("SavedSearchDBTable"), 0);
  EXPECT_FALSE(table->get_row(row.search_id).has_value());
}

TEST_F(SearchLibrary, StoredValuesThisProgramDoesNotKnowAreSkipped) {
  SavedSearchDBTable::get_instance();
  // The second search has an operator that isn't known, so it can't be judged and is left out as a
  // whole.
  exec("INSERT INTO SavedSearchDBTable (id, name, operator) VALUES (1, 'kept', 'ALL'), (2, 'odd', 'MAYBE')");
  // Of these three rows only the middle one can be read: the first has an unknown context and the
  // last an unknown search type. A bad row costs the search that one condition, not its place in
  // the list.
  exec(
      "INSERT INTO SavedSearchDBTable_Text (search_id, search_type, context, text) VALUES "
      "(1, 'TITLE', 'SOMETIMES', 'x'), (1, 'TITLE', 'CONTAINS', 'y'), (1, 'COLOUR', 'CONTAINS', 'z')");
  // The number 9 is out of range but still readable and is kept as a rating; the word 'ABOUT' is
  // not a context, so its row is dropped.
  exec(
      "INSERT INTO SavedSearchDBTable_Rating (search_id, search_type, rating, context) VALUES "
      "(1, 'RATING', 9, 'ONLY'), (1, 'RATING', 2, 'ABOUT')");
  auto table = SavedSearchTable::get_instance();
  ASSERT_EQ(table->get_count(), 1);
  auto kept = table->get_all().front();
  EXPECT_EQ(kept->get_name(), "kept");
  // Two of the five stored rows are left, the text before the rating.
  ASSERT_EQ(kept->get_conditions().size(), 2u);
  auto* text = dynamic_cast<const SearchConditionText*>(kept->get_conditions()[0].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->get_text(), "y");
  // A stored number above five reads as five.
  auto* rating = dynamic_cast<const SearchConditionRating*>(kept->get_conditions()[1].get());
  ASSERT_NE(rating, nullptr);
  EXPECT_EQ(rating->get_rating(), Rating::FIVE);
  // Nothing was deleted: the odd search is still stored, and its name is not free.
  EXPECT_EQ(count_rows("SavedSearchDBTable"), 2);
  // The search named odd isn't among the loaded ones, so the refusal has to come from what is
  // stored.
  try {
    table->create("odd", SearchOperator::ANY, {});
    FAIL() << "a stored name was taken again";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(DatabaseError::domain().matches(error, DatabaseError::LIMIT));
  }
}

TEST_F(SearchLibrary, TheTableKeepsSearchesByName) {
  auto table = SavedSearchTable::get_instance();
  std::vector<std::string> events;
  Halcyra::Connections c;
  c += table->signal_search_added().connect(
      [&events](const std::shared_ptr<SavedSearch>& s) { events.push_back("added " + s->get_name()); });
  c += table->signal_search_removed().connect(
      [&events](const std::shared_ptr<SavedSearch>& s) { events.push_back("removed " + s->get_name()); });
  auto flag = SearchConditionFlagged::create(T::FLAG_STATE, SearchConditionFlaggedState::FLAGGED);
  auto one = table->create("Smart Album 1", SearchOperator::ANY, {flag});
  table->create("Smart Album 3", SearchOperator::ANY, {});
  // The lowest free number is taken: with 1 and 3 in use, 2 fills the gap.
  EXPECT_EQ(table->generate_unique_name(), "Smart Album 2");

  // A taken name is refused with a clear error and writes nothing.
  try {
    table->create("Smart Album 1", SearchOperator::ALL, {flag});
    FAIL() << "a taken name was accepted";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(DatabaseError::domain().matches(error, DatabaseError::LIMIT));
    // The message names the search, so that the user can be told which name was taken.
    EXPECT_NE(std::string(error.what()).find("Smart Album 1"), std::string::npos);
  }
  // Two searches and one flag condition, as before the attempt, which brought a condition of its
  // own.
  EXPECT_EQ(count_rows("SavedSearchDBTable"), 2);
  EXPECT_EQ(count_rows("SavedSearchDBTable_Flagged"), 1);

  events.clear();
  // Its own present name counts as taken, and an empty one is never accepted. Both are refused by
  // the return value, with no error thrown and no signal sent.
  EXPECT_FALSE(one->rename("Smart Album 1"));
  EXPECT_FALSE(one->rename(""));
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(one->rename("Flagged"));
  // A rename is told as a removal and an addition. The handler reads the name from the search
  // itself, so the removal has to be sent before the name changes, or it would show "Flagged"
  // twice.
  EXPECT_EQ(events, (std::vector<std::string>{"removed Smart Album 1", "added Flagged"}));
  EXPECT_FALSE(table->exists("Smart Album 1"));
  EXPECT_TRUE(table->exists("Flagged"));
  // Names are told apart by case.
  EXPECT_FALSE(table->exists("flagged"));
  EXPECT_EQ(SavedSearchDBTable::get_instance()->get_row(one->get_saved_search_id())->name, "Flagged");

  // Delete and undo: a new id, and the conditions come back after a restart.
  SavedSearchID old_id = one->get_saved_search_id();
  table->remove(one);
  EXPECT_FALSE(table->exists("Flagged"));
  EXPECT_EQ(count_rows("SavedSearchDBTable_Flagged"), 0);
  // The object outlives its removal through the pointer held here and can write itself and its
  // conditions back. It gets a new row, so an id noted before the removal no longer finds it.
  one->reconstitute();
  EXPECT_NE(one->get_saved_search_id(), old_id);
  EXPECT_TRUE(table->exists("Flagged"));
  // The handlers are disconnected before the table they listen to is dropped.
  c.clear();
  SavedSearchTable::internal_reset();
  // Counted rather than just looked up, so that a search stored twice by the undo would be
  // noticed.
  int found = 0;
  for (const auto& s : SavedSearchTable::get_instance()->get_all()) {
    if (s->get_name() != "Flagged") continue;
    ++found;
    EXPECT_EQ(s->get_saved_search_id(), one->get_saved_search_id());
    // Matching a source, and not merely being there, shows that the flag condition was restored
    // with the search.
    EXPECT_EQ(matching([&](const MediaSource& m) { return s->predicate(m); }), "Sunset");
  }
  EXPECT_EQ(found, 1);
}

TEST(SearchTypes, ArrayAndStoredNames) {
  auto types = search_condition_search_type_as_array();
  ASSERT_EQ(types.size(), 11u);
  // Before sorting, the comment type is at index 3; sorted by display text it moves to index 1,
  // right after "Any text".
  EXPECT_EQ(types[3], T::COMMENT);
  search_condition_search_type_sort_array(types);
  std::vector<std::string> texts;
  for (auto t : types) texts.push_back(search_condition_search_type_display_text(t));
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Any text", "Comment", "Date", "Event name", "File name", "Flag state",
                                      "Media type", "Photo state", "Rating", "Tag", "Title"}));
  // The stored name of every type must lead back to the same type, or saved conditions would be
  // lost on loading.
  for (auto t : types) EXPECT_EQ(search_enum_from_string<T>(to_string(t)), t);
  // Stored names are matched exactly, so "any" in lower case is not the operator ANY and gives no
  // value.
  EXPECT_EQ(search_enum_from_string<SearchOperator>("any"), std::nullopt);
  EXPECT_EQ(search_enum_from_string<SearchConditionTextContext>("DOES_NOT_CONTAIN"),
            SearchConditionTextContext::DOES_NOT_CONTAIN);
}

}  // namespace
