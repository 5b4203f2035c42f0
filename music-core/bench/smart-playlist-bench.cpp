// Smart playlist passes over 100,000 records with five everyday rules, beside the same SELECTs run by
// the sqlite3 command-line shell over a table of the same records; and a burst of single-record
// changes, which a playlist gathers into one pass.
//
// Both sides are timed in-process: ours from analyse_all to the last playlist's signals, the shell's
// by its own ".timer" over the five statements (after a warm-up scan, so both work on data in memory).
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench-library.h"
#include "common/bench/bench.h"
#include "sonque-core.h"

namespace {

// The burst in main indexes the first 1000 records, so this must not go below 1000. The report
// texts spell the number out and have to change with it.
constexpr int kRecords = 100000;

// ---- the records, in memory and as SQL ----
struct Record {
  std::string title, artist, album, genre, comment;
  guint year, rating, play_count, date_added;
};

// The generator has a fixed seed, so repeated runs of one build draw the same texts and numbers;
// date_added alone shifts, since it counts back from now.
std::vector<Record> make_records(guint now) {
  const char* words[] = {"love",  "night", "the",  "blue", "fire",  "river", "gold",  "rain",
                         "dance", "heart", "road", "sky",  "dream", "stone", "light", "song"};
  const char* genres[] = {"Rock", "Pop",  "Jazz", "Blues",     "Metal",
                          "Folk", "Soul", "Punk", "Classical", "Reggae"};
  std::mt19937 rng(2026);
  auto word = [&] {
    std::string w = words[rng() % G_N_ELEMENTS(words)];
    // About half of the words get a capital, so the text rules have to ignore case to find all
    // their members, as the SQL does with lower().
    if (rng() % 2) w[0] = static_cast<char>(g_ascii_toupper(w[0]));
    return w;
  };
  std::vector<Record> out;
  out.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    Record r;
    r.title = word() + " " + word() + " " + std::to_string(i);
    // A remainder of 0, about one record in five, gives the artist a leading "The "; the word list
    // holds "the" as well, so the artist rule has two sources of matches.
    r.artist = (rng() % 5 ? "" : "The ") + word() + " " + word();
    r.album = word() + " " + word();
    r.genre = genres[rng() % G_N_ELEMENTS(genres)];
    r.comment = rng() % 3 ? "" : word() + " remaster";
    r.year = 1960 + rng() % 65;
    r.rating = rng() % 6;
    r.play_count = rng() % 4 ? rng() % 50 : 0;
    // Goes back at most three years, 94,608,000 seconds, so about 30 in 1,095 records fall within
    // the last 30 days.
    r.date_added = now - rng() % (3 * 365 * 86400);
    out.push_back(std::move(r));
  }
  return out;
}

// Makes an SQL string literal: a quote inside the text is doubled, so it's becomes 'it''s' and
// does not end the literal early.
std::string sql_text(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

void write_database(const std::string& db, const std::vector<Record>& records) {
  // All inserts share one transaction; without BEGIN and COMMIT sqlite would commit each of the
  // 100,000 rows separately, which is far slower.
  std::string sql =
      "CREATE TABLE media(title TEXT, artist TEXT, album TEXT, genre TEXT, comment TEXT, year INTEGER, "
      "rating INTEGER, play_count INTEGER, date_added INTEGER, is_temporary INTEGER);\nBEGIN;\n";
  for (const Record& r : records)
    sql += "INSERT INTO media VALUES(" + sql_text(r.title) + "," + sql_text(r.artist) + "," +
           sql_text(r.album) + "," + sql_text(r.genre) + "," + sql_text(r.comment) + "," +
           std::to_string(r.year) + "," + std::to_string(r.rating) + "," + std::to_string(r.play_count) +
           "," + std::to_string(r.date_added) + ",0);\n";
  sql += "COMMIT;\n";
  std::string script = db + ".sql";
  if (!g_file_set_contents(script.c_str(), sql.c_str(), static_cast<gssize>(sql.size()), nullptr))
    throw std::runtime_error("cannot write " + script);
  Halcyra::Bench::ProcessOptions options;
  options.stdin_path = script;
  Halcyra::Bench::time_process({"sqlite3", db}, options);
}

// ---- the five rules ----
struct Query {
  SonqueSmartQueryFieldType field;
  SonqueSmartQueryComparatorType comparator;
  const char* text;  // or nullptr for a number
  int number;
};
struct RuleSpec {
  const char* name;
  // True joins the queries with AND, false with OR; where has to be written with the same joining.
  bool all;
  std::vector<Query> queries;
  // main counts the rows this selects and stops with an error when the playlist has another number
  // of members, so a change to queries needs the same change here.
  const char* where;  // the same rule as SQL
};

std::vector<RuleSpec> rules() {
  using F = SonqueSmartQueryFieldType;
  using C = SonqueSmartQueryComparatorType;
  // The texts are in lower case because the SQL side compares them with lower(). A range takes two
  // queries on one field, such as year at least 1990 and at most 1999. The 30-day rule adds 30 *
  // 86400 = 2,592,000 seconds to date_added and keeps the record while the sum is later than now.
  return {
      {"genre is rock",
       true,
       {{F::SONQUE_SMART_QUERY_FIELD_TYPE_GENRE, C::SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS, "rock", 0}},
       "lower(genre) = 'rock'"},
      {"artist contains the, rated 4+",
       true,
       {{F::SONQUE_SMART_QUERY_FIELD_TYPE_ARTIST, C::SONQUE_SMART_QUERY_COMPARATOR_TYPE_CONTAINS, "the", 0},
        {F::SONQUE_SMART_QUERY_FIELD_TYPE_RATING, C::SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_AT_LEAST, nullptr,
         4}},
       "instr(lower(artist), 'the') > 0 AND rating >= 4"},
      {"the nineties, played",
       true,
       {{F::SONQUE_SMART_QUERY_FIELD_TYPE_YEAR, C::SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_AT_LEAST, nullptr,
         1990},
        {F::SONQUE_SMART_QUERY_FIELD_TYPE_YEAR, C::SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_AT_MOST, nullptr,
         1999},
        {F::SONQUE_SMART_QUERY_FIELD_TYPE_PLAYCOUNT, C::SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_AT_LEAST,
         nullptr, 1}},
       "year >= 1990 AND year <= 1999 AND play_count >= 1"},
      {"added within 30 days",
       true,
       {{F::SONQUE_SMART_QUERY_FIELD_TYPE_DATE_ADDED, C::SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_WITHIN,
         nullptr, 30}},
       "date_added + 30 * 86400 > CAST(strftime('%s', 'now') AS INTEGER)"},
      {"love anywhere",
       false,
       {{F::SONQUE_SMART_QUERY_FIELD_TYPE_TITLE, C::SONQUE_SMART_QUERY_COMPARATOR_TYPE_CONTAINS, "love", 0},
        {F::SONQUE_SMART_QUERY_FIELD_TYPE_ALBUM, C::SONQUE_SMART_QUERY_COMPARATOR_TYPE_CONTAINS, "love", 0},
        {F::SONQUE_SMART_QUERY_FIELD_TYPE_COMMENT, C::SONQUE_SMART_QUERY_COMPARATOR_TYPE_CONTAINS, "love",
         0}},
       "instr(lower(title), 'love') > 0 OR instr(lower(album), 'love') > 0 OR instr(lower(comment), 'love') "
       "> 0"},
  };
}

// What the signal handler notes for one playlist; the waiting loops compare passes with an earlier
// value to see that a pass has ended.
struct Watch {
  int passes = 0;
  guint last_added = 0;
};
void on_added(SonquePlaylist*, GPtrArray* added, Watch* w) {
  ++w->passes;
  w->last_added = added->len;
}

// Runs the default main context until done() holds. The limit of 120 seconds is checked before
// each iteration, and passing it throws.
void run_until(const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + 120 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) throw std::runtime_error("a pass did not finish");
    g_main_context_iteration(nullptr, TRUE);
  }
}

// Seconds the shell reports for the statements after the first (the warm-up), and the numbers it
// prints (row counts, for the count script).
double shell_query_seconds(const std::string& db, const std::string& script, std::vector<long>* numbers) {
  const std::string path = db + ".script";
  if (!g_file_set_contents(path.c_str(), script.c_str(), static_cast<gssize>(script.size()), nullptr))
    throw std::runtime_error("cannot write " + path);
  Halcyra::Bench::ProcessOptions options;
  options.stdin_path = path;
  options.stdout_path = db + ".out";
  Halcyra::Bench::time_process({"sqlite3", "-batch", db}, options);
  gchar* text = nullptr;
  if (!g_file_get_contents(options.stdout_path.c_str(), &text, nullptr, nullptr))
    throw std::runtime_error("no sqlite3 output");
  double total = 0;
  int timed = 0;
  numbers->clear();
  gchar** lines = g_strsplit(text, "\n", -1);
  for (gchar** line = lines; *line; ++line) {
    double real = 0;
    long number = 0;
    if (std::sscanf(*line, "Run Time: real %lf", &real) == 1) {
      // The first time belongs to the warm-up count and is left out: real times of 0.050, 0.010
      // and 0.020 add up to 0.030.
      if (timed++ > 0) total += real;
    } else if (std::sscanf(*line, "%ld", &number) == 1) {
      numbers->push_back(number);
    }
  }
  g_strfreev(lines);
  g_free(text);
  g_unlink(path.c_str());
  g_unlink(options.stdout_path.c_str());
  // Five rules and the warm-up make six timer lines. Another number means that a statement did not
  // run or its line was not recognised, and the total would not cover the five rules.
  if (timed != 1 + static_cast<int>(rules().size())) throw std::runtime_error("unexpected sqlite3 output");
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
  const guint now = static_cast<guint>(g_get_real_time() / G_USEC_PER_SEC);
  const auto records = make_records(now);
  gchar* dir = g_dir_make_tmp("sonque-bench-XXXXXX", nullptr);
  const std::string db = std::string(dir) + "/media.db";
  write_database(db, records);

  auto* library = static_cast<BenchLibrary*>(g_object_new(bench_library_get_type(), nullptr));
  for (const Record& r : records) {
    SonqueMedia* m =
        sonque_media_new(("file:///music/" + std::to_string(library->medias->len) + ".ogg").c_str());
    sonque_media_set_title(m, r.title.c_str());
    sonque_media_set_artist(m, r.artist.c_str());
    sonque_media_set_album(m, r.album.c_str());
    sonque_media_set_genre(m, r.genre.c_str());
    sonque_media_set_comment(m, r.comment.c_str());
    sonque_media_set_year(m, r.year);
    sonque_media_set_rating(m, r.rating);
    sonque_media_set_play_count(m, r.play_count);
    sonque_media_set_date_added(m, r.date_added);
    g_ptr_array_add(library->medias, m);
  }

  // Five playlists, their rules in place.
  const auto specs = rules();
  std::vector<SonqueSmartPlaylist*> playlists;
  // Sized once before any handler is connected: the signals keep pointers to the elements, which
  // growth of the vector would leave dangling.
  std::vector<Watch> watches(specs.size());
  // The first count reads the table into memory. Rows go to /dev/null, so what is left to read are
  // the timer lines.
  std::string select_script = ".output /dev/null\n.timer on\nSELECT count(*) FROM media;\n";
  for (size_t i = 0; i < specs.size(); ++i) {
    SonqueSmartPlaylist* p = sonque_smart_playlist_new(SONQUE_LIBRARY(library));
    sonque_smart_playlist_set_conditional(p, specs[i].all ? SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ALL
                                                          : SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ANY);
    // Connected before the queries are added, so the pass they start is counted as well.
    g_signal_connect(p, "media-added", G_CALLBACK(on_added), &watches[i]);
    for (const Query& q : specs[i].queries) {
      GValue value = G_VALUE_INIT;
      if (q.text) {
        g_value_init(&value, G_TYPE_STRING);
        g_value_set_string(&value, q.text);
      } else {
        g_value_init(&value, G_TYPE_INT);
        g_value_set_int(&value, q.number);
      }
      SonqueSmartQuery* query = sonque_smart_query_new_with_info(q.field, q.comparator, &value);
      sonque_smart_playlist_add_query(p, query);
      g_object_unref(query);
      g_value_unset(&value);
    }
    playlists.push_back(p);
    // The parentheses matter for the rule made of ORs: AND binds tighter, so without them
    // is_temporary = 0 would apply to the last alternative alone.
    std::string where = std::string("(") + specs[i].where + ") AND is_temporary = 0";
    select_script += "SELECT rowid FROM media WHERE " + where + ";\n";
  }
  run_until([&] {
    for (auto& w : watches)
      if (w.passes < 1) return false;
    return true;
  });

  // The same members on both sides, or the comparison means nothing.
  std::string count_script = ".timer on\nSELECT count(*) FROM media;\n";
  for (const auto& spec : specs)
    count_script +=
        std::string("SELECT count(*) FROM media WHERE (") + spec.where + ") AND is_temporary = 0;\n";
  std::vector<long> counts;
  shell_query_seconds(db, count_script, &counts);
  for (size_t i = 0; i < specs.size(); ++i) {
    GPtrArray* members = sonque_playlist_get_medias(SONQUE_PLAYLIST(playlists[i]));
    // counts[0] is the whole table, so rule i is at i + 1. The size is tested first, so a short
    // list is never indexed past its end.
    if (counts.size() != specs.size() + 1 || counts[i + 1] != static_cast<long>(members->len)) {
      std::fprintf(stderr, "rule \"%s\": %u members, sqlite3 finds %ld\n", specs[i].name, members->len,
                   counts.size() > i + 1 ? counts[i + 1] : -1L);
      return 1;
    }
    g_ptr_array_unref(members);
  }

  auto ours = [&] {
    // Emptying the lists stays outside the timed call; the pass that follows then has to add and
    // signal all members again.
    for (SonqueSmartPlaylist* p : playlists) sonque_playlist_clear(SONQUE_PLAYLIST(p));  // every member anew
    // Taken after the clearing, so that a pass counts as finished only when its own signal has
    // raised the counter.
    std::vector<int> before;
    for (auto& w : watches) before.push_back(w.passes);
    return Halcyra::Bench::time_call([&] {
      for (SonqueSmartPlaylist* p : playlists) sonque_smart_playlist_analyse_all(p);
      run_until([&] {
        for (size_t i = 0; i < watches.size(); ++i)
          if (watches[i].passes <= before[i]) return false;
        return true;
      });
    });
  };
  auto peer = [&] { return shell_query_seconds(db, select_script, &counts); };
  auto pair = Halcyra::Bench::interleave(pairs, ours, peer);
  Halcyra::Bench::report(
      {"analyse_all, five rules", "100000 records", "in-process", pair.ours, "sqlite3 shell SELECTs",
       pair.peer,
       "ours: analyse_all to the last playlist's signals; sqlite3: .timer of the five SELECTs "
       "(ms resolution) after a warm-up scan"});

  // A burst: every record of a playlist's rule field changes one by one, each change its own signal.
  Watch& burst_watch = watches[0];
  std::vector<double> samples;
  int passes_per_burst = 0;
  for (int round = 0; round < pairs; ++round) {
    const int before = burst_watch.passes;
    samples.push_back(Halcyra::Bench::time_call([&] {
      for (guint i = 0; i < 1000; ++i) {
        auto* m = static_cast<SonqueMedia*>(g_ptr_array_index(library->medias, i));
        // Even rounds set Jazz and odd ones Rock, so from the second round on each of the 1000
        // records gets a genre other than the one it had.
        sonque_media_set_genre(m, round % 2 ? "Rock" : "Jazz");
        // The array has no free function and only borrows the record, which the library's array
        // keeps alive.
        GPtrArray* one = g_ptr_array_new();
        g_ptr_array_add(one, m);
        g_signal_emit_by_name(library, "media-updated", one);
        g_ptr_array_unref(one);
      }
      run_until([&] { return burst_watch.passes > before; });
      // Runs whatever is still pending without waiting, so a further pass that is already queued
      // falls into this round's time and count and not into the next.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
    }));
    // The worst round is reported; 1 means that all 1000 signals led to a single pass.
    passes_per_burst = std::max(passes_per_burst, burst_watch.passes - before);
  }
  Halcyra::Bench::report(
      {"1000 single-record updates",
       "100000 records, one playlist",
       "in-process",
       Halcyra::Bench::stats(samples),
       "",
       {},
       "passes per burst: " + std::to_string(passes_per_burst) + " (signals gathered into one pass)"});

  for (SonqueSmartPlaylist* p : playlists) g_object_unref(p);
  g_object_unref(library);
  g_unlink(db.c_str());
  g_unlink((db + ".sql").c_str());
  g_rmdir(dir);
  g_free(dir);
  return 0;
}
