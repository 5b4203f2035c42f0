#pragma once
// Real video files made by ffmpeg in the case's temp folder, the byte builders of hand-made QuickTime
// and AVI files, and small helper programs that stand in for the thumbnailer.
#include <giomm/init.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "photos/db/database-table.h"
#include "photos/formats/photo-file-format.h"
#include "photos/video/video-reader.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace VideoTest {

inline std::string make_dir(const std::string& prefix) { return Halcyra::Test::make_temp_subdir(prefix); }

// The helper and the discoverer may take long on a busy machine: cases that want a real frame or a
// duration give them far more than their limits; the cases about the limits set their own.
inline void allow_slow_decoding() {
  VideoReader::set_thumbnailer_timeout_ms(120'000);
  VideoReader::set_discoverer_timeout_ms(120'000);
}

// A 2-second test picture, 320x240, in the container the name's extension picks.
// A fresh library file in a new folder of the case, with the built helper; gives the folder.
inline std::string open_library() {
  Gio::init();
  photos_init();
  std::string dir = make_dir("library");
  DatabaseTable::init(dir + "/photo.db");
  VideoReader::set_thumbnailer_bin(VIDEO_THUMBNAILER);
  allow_slow_decoding();
  return dir;
}

inline std::string make_clip(const std::string& dir, const std::string& name,
                             const std::vector<std::string>& extra = {"-metadata",
                                                                      "creation_time=2018-01-28T16:00:00Z"}) {
  std::string path = dir + "/" + name;
  std::vector<std::string> argv{VIDEO_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=d=2"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(path);
  Halcyra::Test::run_checked(argv);
  return path;
}

inline double ffprobe_duration(const std::string& path) {
  return std::stod(Halcyra::Test::run_checked(
      {VIDEO_FFPROBE, "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}));
}

inline std::string write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

inline std::string write_script(const std::string& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

inline std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline std::string be64(uint64_t v) { return be32(uint32_t(v >> 32)) + be32(uint32_t(v)); }
inline std::string le16(uint16_t v) { return {char(v), char(v >> 8)}; }
inline std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

inline std::string atom(const std::string& name, const std::string& payload) {
  return be32(uint32_t(8 + payload.size())) + name + payload;
}
// A version-0 movie header with the creation time.
inline std::string mvhd(uint32_t creation) {
  return atom("mvhd", be32(0) + be32(creation) + std::string(92, '\0'));
}
inline std::string ftyp() { return atom("ftyp", std::string("isom\0\0\2\0isom", 12)); }

// RIFF pads odd payloads.
inline std::string chunk(const std::string& id, const std::string& payload) {
  return id + le32(uint32_t(payload.size())) + payload + (payload.size() % 2 ? std::string(1, '\0') : "");
}
inline std::string list(const std::string& type, const std::string& children) {
  return chunk("LIST", type + children);
}
inline std::string riff(const std::string& body, const std::string& form = "AVI ") {
  return "RIFF" + le32(uint32_t(4 + body.size())) + form + body;
}

}  // namespace VideoTest
