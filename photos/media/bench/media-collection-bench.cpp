// 100,000 videos added to their media collection in one registry transaction, then 10,000 of them
// trashed in another, beside the sqlite3 shell inserting the same rows into the video table and
// updating the flags of the same number in two transactions. Both sides are whole processes that
// start from a copy of one empty library file.
#include <glib/gstdio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "common/bench/bench.h"
#include "photos/db/database-table.h"
#include "photos/media/tests/test-media.h"

namespace {

constexpr int MEDIA = 100000;
constexpr int TRASHED = 10000;

std::string video_path(int i) {
  return "/home/user/Videos/" + std::to_string(2000 + i % 25) + "/clip-" + std::to_string(i) + ".mp4";
}

// Every tenth video goes to the trash, spread over the whole collection.
bool is_trashed(int i) { return i % (MEDIA / TRASHED) == 3; }

int run_ours(const std::string& path) {
  DatabaseTable::init(path);
  MediaCollectionRegistry::init();
  auto videos =
      std::make_shared<MediaTest::Collection>("Videos", "video", std::make_unique<MediaTest::VideoStore>());
  auto registry = MediaCollectionRegistry::get_instance();
  registry->register_collection(videos);

  MediaSourceList media;
  media.reserve(MEDIA);
  registry->begin_transaction_on_all();
  for (int i = 0; i < MEDIA; ++i)
    media.push_back(std::make_shared<MediaTest::Video>(videos->store(), video_path(i), ImportID(1700000000),
                                                       0, "clip " + std::to_string(i)));
  videos->import_many(media);
  registry->commit_transaction_on_all();

  registry->begin_transaction_on_all();
  for (int i = 0; i < MEDIA; ++i)
    if (is_trashed(i)) media[i]->trash();
  registry->commit_transaction_on_all();

  if (videos->get_count() != MEDIA - TRASHED || videos->get_trashcan_count() != TRASHED) {
    std::cerr << "wrong result: " << videos->get_count() << " members, " << videos->get_trashcan_count()
              << " trashed\n";
    return 1;
  }
  media.clear();
  videos.reset();
  MediaCollectionRegistry::internal_reset();
  DatabaseTable::terminate();
  return 0;
}

// In-process: the trash transaction alone, on libraries of growing size, to show that trashing k
// items costs about k + N, not k × N.
void trash_scaling(const std::string& dir, const std::string& empty) {
  for (int size : {25000, 100000, 400000}) {
    std::vector<double> samples;
    for (int run = 0; run < 5; ++run) {
      std::string path = dir + "/scaling.db";
      // The tables are made once per process: each run starts from the empty library that has them.
      std::filesystem::copy_file(empty, path, std::filesystem::copy_options::overwrite_existing);
      DatabaseTable::init(path);
      MediaCollectionRegistry::init();
      auto videos = std::make_shared<MediaTest::Collection>("Videos", "video",
                                                            std::make_unique<MediaTest::VideoStore>());
      auto registry = MediaCollectionRegistry::get_instance();
      registry->register_collection(videos);
      MediaSourceList media;
      registry->begin_transaction_on_all();
      for (int i = 0; i < size; ++i)
        media.push_back(
            std::make_shared<MediaTest::Video>(videos->store(), video_path(i), ImportID(1700000000)));
      videos->import_many(media);
      registry->commit_transaction_on_all();
      samples.push_back(Halcyra::Bench::time_call([&] {
        registry->begin_transaction_on_all();
        for (int i = 0; i < TRASHED; ++i) media[static_cast<size_t>(i) * size / TRASHED]->trash();
        registry->commit_transaction_on_all();
      }));
      media.clear();
      videos.reset();
      MediaCollectionRegistry::internal_reset();
      DatabaseTable::terminate();
    }
    Halcyra::Bench::report({"trash 10,000 in one transaction",
                            std::to_string(size) + " videos in the collection",
                            "in-process",
                            Halcyra::Bench::stats(samples),
                            "",
                            {},
                            "no peer: the sizes side by side show how the cost grows with the collection"});
  }
}

std::string sql_quote(const std::string& text) { return "'" + text + "'"; }

// The same rows, as the shell would be given them.
void write_peer_script(const std::string& path) {
  std::ofstream out(path);
  out << "BEGIN TRANSACTION;\n";
  for (int i = 0; i < MEDIA; ++i)
    out << "INSERT INTO VideoTable (filename, width, height, clip_duration, is_interpretable, filesize, "
           "timestamp, exposure_time, import_id, event_id, md5, time_created, title, comment) VALUES ("
        << sql_quote(video_path(i)) << ", 0, 0, 0, 0, 5000, 0, 0, 1700000000, -1, "
        << sql_quote("md5:" + video_path(i)) << ", 1700000000, " << sql_quote("clip " + std::to_string(i))
        << ", NULL);\n";
  out << "COMMIT TRANSACTION;\nBEGIN TRANSACTION;\n";
  for (int i = 0; i < MEDIA; ++i)
    if (is_trashed(i)) out << "UPDATE VideoTable SET flags=1 WHERE id=" << (i + 1) << ";\n";
  out << "COMMIT TRANSACTION;\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--ours") return run_ours(argv[2]);
  int pairs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (pairs < 5) pairs = 5;
  std::string self = std::filesystem::canonical("/proc/self/exe");
  std::string dir =
      std::filesystem::temp_directory_path() / ("photos-media-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string empty = dir + "/empty.db", work = dir + "/photo.db", script = dir + "/peer.sql";

  // An empty library with its tables, made by the tables themselves.
  DatabaseTable::init(empty);
  VideoTable::get_instance();
  DatabaseTable::terminate();
  write_peer_script(script);

  auto fresh = [&] {
    std::filesystem::copy_file(empty, work, std::filesystem::copy_options::overwrite_existing);
  };
  Halcyra::Bench::ProcessOptions peer_options;
  peer_options.stdin_path = script;
  Halcyra::Bench::Pair pair = Halcyra::Bench::interleave(
      pairs,
      [&] {
        fresh();
        return Halcyra::Bench::time_process({self, "--ours", work});
      },
      [&] {
        fresh();
        return Halcyra::Bench::time_process({"sqlite3", work}, peer_options);
      });
  Halcyra::Bench::report(
      {"add 100,000 to a collection, then trash 10,000, one transaction each",
       "video table, empty library file", "whole-process", pair.ours, "sqlite3", pair.peer,
       "ours builds the media objects, their collection, indexes and trash can; the peer runs "
       "the same INSERTs and flag UPDATEs as SQL text"});
  trash_scaling(dir, empty);
  std::filesystem::remove_all(dir);
  return 0;
}
