#pragma once
// The creation time a video container records, read without a decoder: QuickTime-layout files (a
// movie header in the "moov" atom) and AVI files (an "IDIT", "nctg" or "strd" chunk anywhere in the
// RIFF lists). Neither layout yields a title or a comment. The walks are bounded: an atom or chunk that
// claims less than its own header or more than its parent holds ends the read, and lists nest at most
// MAX_DEPTH deep.
#include <giomm/file.h>
#include <giomm/inputstream.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "photos/metadata/media-metadata.h"

// Opens a fresh stream over the bytes of one file; raises Glib::Error.
using ContainerOpener = std::function<Glib::RefPtr<Gio::InputStream>()>;

// One file examined by one layout's reader; `name` only labels messages.
class ContainerLoader {
 public:
  explicit ContainerLoader(const Glib::RefPtr<Gio::File>& file);
  ContainerLoader(ContainerOpener opener, std::string name)
      : opener_(std::move(opener)), name_(std::move(name)) {}

 protected:
  // Runs `read` on a fresh stream of the file and closes it after. A read error is logged at debug
  // level after `read_message`, a close error after `close_message`; a read error gives `fallback`.
  template <class T, class Read>
  T read_stream(Read&& read, T fallback, const std::string& read_message, const char* close_message) const;

  ContainerOpener opener_;
  std::string name_;
};

class QuickTimeMetadataLoader : public ContainerLoader {
 public:
  using ContainerLoader::ContainerLoader;

  // The first atom is "ftyp", or a top-level "moov" comes before an atom of size 0.
  bool is_supported() const;
  // Seconds since 1970 of the movie header; 0 when there is none.
  MetadataDateTime get_creation_date_time() const;
  std::optional<std::string> get_title() const { return std::nullopt; }

  static constexpr int64_t SECONDS_1904_TO_1970 = 2'082'844'800;
};

class AVIMetadataLoader : public ContainerLoader {
 public:
  static constexpr int MAX_DEPTH = 16;

  using ContainerLoader::ContainerLoader;

  // A RIFF file of form "AVI ".
  bool is_supported() const;
  MetadataDateTime get_creation_date_time() const;
  std::optional<std::string> get_title() const { return std::nullopt; }

  // "2010:05:23 12:34:56" (any separators, seconds optional) or "Sun May 23 12:34:56 2010", as local
  // time; 0 for anything else and for dates that are not on the calendar.
  static uint64_t parse_date(const std::string& sdate, const std::string& name = {});
};

class VideoMetadata : public MediaMetadata {
 public:
  // Raises Gio::Error NOT_SUPPORTED "File %s is not a supported video format" when neither layout
  // fits; the fields keep what they held then.
  void read_from_file(const Glib::RefPtr<Gio::File>& file) override;
  void read_from_opener(const ContainerOpener& opener, const std::string& name);
  std::optional<MetadataDateTime> get_creation_date_time() const override { return timestamp_; }
  std::optional<std::string> get_title() const override { return title_; }
  std::optional<std::string> get_comment() const override { return comment_; }

 private:
  std::optional<MetadataDateTime> timestamp_;
  std::optional<std::string> title_, comment_;
};
