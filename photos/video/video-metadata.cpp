/*
 * Finds the creation time and title of a video by walking the chunk headers of its container,
 * forwards only and without decoding anything. VideoMetadata::read_from_opener() asks the
 * QuickTime loader first, then the AVI loader, and raises an error if neither accepts the file.
 * The support tests and date scans go through read_stream(), which opens a fresh stream from the
 * opener and turns a read or format error into a fallback value. A damaged file therefore yields
 * no date instead of an exception.
 */
#include "photos/video/video-metadata.h"

#include <giomm/bufferedinputstream.h>
#include <giomm/error.h>
#include <giomm/fileinputstream.h>
#include <glib.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

#include "common/log.h"
#include "common/printf.h"

namespace {

// Being a Glib::Error, it is caught by read_stream() when raised during a scan, where it leads to
// the fallback value.
Gio::Error format_error(const std::string& message) { return Gio::Error(Gio::Error::NOT_SUPPORTED, message); }

// Sequential reads with the absolute position kept; reads past the end raise.
class ContainerStream {
 public:
  explicit ContainerStream(Glib::RefPtr<Gio::InputStream> input) : input_(std::move(input)) {}
  // Closes the input if close() was not called, for instance when an exception passes through. A
  // failure is swallowed because a destructor must not throw.
  ~ContainerStream() {
    try {
      if (input_) input_->close();
    } catch (const Glib::Error&) {
    }
  }

  void close() {
    // The pointer is moved out first, so the destructor does not close the input again if this
    // close fails. It may be called once at most.
    auto input = std::move(input_);
    input->close();
  }

  uint64_t position() const { return position_; }

  // Fills the whole buffer or raises. The position advances by the bytes actually got, even on a
  // short read.
  void read(void* buffer, size_t count) {
    gsize got = 0;
    input_->read_all(buffer, count, got);
    position_ += got;
    if (got != count) throw Gio::Error(Gio::Error::FAILED, "Unexpected end of file");
  }
  uint8_t byte() {
    uint8_t b;
    read(&b, 1);
    return b;
  }
  std::string name() {
    char text[4];
    read(text, 4);
    return std::string(text, 4);
  }
  uint32_t be32() {
    uint8_t b[4];
    read(b, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  }
  uint64_t be64() {
    // Read in a statement of its own, because the order in which the operands of | are evaluated
    // is not fixed and the high word comes first in the file.
    uint64_t high = be32();
    return high << 32 | be32();
  }
  // Low byte first: the bytes 13 00 give 0x13.
  uint16_t le16() {
    uint8_t b[2];
    read(b, 2);
    return uint16_t(b[0] | b[1] << 8);
  }
  uint32_t le32() {
    uint8_t b[4];
    read(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  // Skipping past the end is not an error here; the next read finds it.
  void skip(uint64_t count) {
    // An input may skip less than it was asked to, so the loop goes on with the rest. Steps of at
    // most 1 GiB fit gsize and the signed result on 32-bit platforms too.
    while (count > 0) {
      gsize step = count > (uint64_t(1) << 30) ? gsize(1) << 30 : gsize(count);
      gssize skipped = input_->skip(step);
      if (skipped <= 0) throw Gio::Error(Gio::Error::FAILED, "Unexpected end of file");
      position_ += uint64_t(skipped);
      count -= uint64_t(skipped);
    }
  }
  // Moves forwards only; an offset at or before the current position does nothing.
  void skip_to(uint64_t offset) {
    if (offset > position_) skip(offset - position_);
  }

 private:
  Glib::RefPtr<Gio::InputStream> input_;
  uint64_t position_ = 0;
};

// Each call of the opener reads the file from its start again. The buffer keeps the many reads of
// one to four bytes cheap.
ContainerOpener file_opener(const Glib::RefPtr<Gio::File>& file) {
  return [file]() -> Glib::RefPtr<Gio::InputStream> {
    return Gio::BufferedInputStream::create_sized(file->read(), 16384);
  };
}

// The name used in messages: the URI stands in for files without a local path.
std::string file_name(const Glib::RefPtr<Gio::File>& file) {
  std::string path = file->get_path();
  return path.empty() ? file->get_uri() : path;
}

// One QuickTime atom header: the declared size (header included; 0 for "to the end of the file") and
// the bytes the header took.
struct Atom {
  std::string name;
  uint64_t size = 0;
  uint64_t header = 8;
  // Must not be called on an atom of size 0: 0 - 8 would wrap to a number near 2^64. Callers test
  // the size first.
  uint64_t payload() const { return size - header; }
};

// On return the size is either 0 or at least the header length, so payload() cannot wrap for any
// other size.
Atom read_atom(ContainerStream& stream, const std::string& file) {
  Atom atom;
  atom.size = stream.be32();
  atom.name = stream.name();
  if (atom.name.find('\0') != std::string::npos)
    throw format_error(Halcyra::format("QuickTime atom name length is invalid for %s", file.c_str()));
  for (unsigned char c : atom.name)
    if (c < 0x20 || c > 0x7e)
      throw format_error(Halcyra::format("Bad QuickTime atom in file %s", file.c_str()));
  // A size of 1 announces a 64-bit size after the name, which makes the header 8 + 8 = 16 bytes
  // long.
  if (atom.size == 1) {
    atom.size = stream.be64();
    atom.header = 16;
  }
  if (atom.size != 0 && atom.size < atom.header)
    throw format_error(Halcyra::format("QuickTime atom size is invalid for %s", file.c_str()));
  return atom;
}

}  // namespace

ContainerLoader::ContainerLoader(const Glib::RefPtr<Gio::File>& file)
    : opener_(file_opener(file)), name_(file_name(file)) {}

template <class T, class Read>
T ContainerLoader::read_stream(Read&& read, T fallback, const std::string& read_message,
                               const char* close_message) const {
  // Declared outside the try block so that it can still be closed after a failed read. It stays
  // empty if the opener itself raises.
  std::optional<ContainerStream> stream;
  T result = fallback;
  try {
    stream.emplace(opener_());
    result = read(*stream);
  } catch (const Glib::Error& error) {
    // The message may contain the file name, so it is passed as an argument; a percent sign in it
    // is then not taken for a format.
    HLOG_DEBUG("%s%s", read_message.c_str(), error.what().c_str());
    result = fallback;
  }
  if (stream) {
    // A failed close is only logged; the result already read stands.
    try {
      stream->close();
    } catch (const Glib::Error& error) {
      HLOG_DEBUG("%s%s", close_message, error.what().c_str());
    }
  }
  return result;
}

bool QuickTimeMetadataLoader::is_supported() const {
  auto test = [this](ContainerStream& stream) {
    Atom atom = read_atom(stream, name_);
    // This name is accepted for the first atom only. Otherwise the top level is searched for
    // "moov", and running off the end raises, which read_stream() turns into false.
    if (atom.name == "ftyp") return true;
    for (;;) {
      if (atom.name == "moov") return true;
      // An atom of size 0 runs to the end of the file: nothing follows it.
      if (atom.size == 0) return false;
      stream.skip(atom.payload());
      atom = read_atom(stream, name_);
      if (atom.size == 0) return false;
    }
  };
  return read_stream(test, false, "Error while testing for QuickTime file for " + name_ + ": ",
                     "Error while closing Quicktime file: ");
}

MetadataDateTime QuickTimeMetadataLoader::get_creation_date_time() const {
  auto scan = [this](ContainerStream& stream) -> int64_t {
    int64_t t = 0;
    for (;;) {
      Atom atom = read_atom(stream, name_);
      if (atom.size == 0) return t;
      if (atom.name != "moov") {
        stream.skip(atom.payload());
        continue;
      }
      // Only the first "moov" is read, and only its direct children, each within its bounds.
      uint64_t left = atom.payload();
      // A child needs at least 8 bytes for its header; fewer left means the end of the parent.
      while (left >= 8) {
        Atom child = read_atom(stream, name_);
        if (child.size == 0 || child.payload() == 0) break;
        if (child.size > left)
          throw format_error(Halcyra::format("QuickTime atom overruns its parent in %s", name_.c_str()));
        // The whole child is deducted at once, header included. With 108 bytes left, a child of
        // 108 leaves 0 and is the last one.
        left -= child.size;
        if (child.name != "mvhd") {
          stream.skip(child.payload());
          continue;
        }
        // A version-1 header carries 64-bit times.
        uint32_t version_flags = stream.be32();
        uint64_t creation;
        // The top byte is the version. The payload must hold these 4 bytes plus the time: 12 bytes
        // for a 64-bit time, 8 for a 32-bit one.
        if ((version_flags >> 24) == 1) {
          if (child.payload() < 12) break;
          creation = stream.be64();
        } else {
          if (child.payload() < 8) break;
          creation = stream.be32();
        }
        // A larger value would not fit the signed type; it is passed over and the time stays 0.
        if (creation <= uint64_t(std::numeric_limits<int64_t>::max()))
          t = int64_t(creation) - SECONDS_1904_TO_1970;
        // Ends the walk of the children, so only the first "mvhd" counts.
        break;
      }
      return t;
    }
  };
  int64_t t = read_stream(scan, int64_t(0),
                          "Error while testing for QuickTime file: ", "Error while closing Quicktime file: ");
  // A creation time before 1970 on the 1904 scale is taken as seconds since 1970.
  if (t < 0) t += SECONDS_1904_TO_1970;
  // A stored time of 1000 thus comes out as 1000: the scan subtracts the offset, the result is
  // negative, and the offset is added back. A failed read gives 0.
  return MetadataDateTime(t);
}

namespace {

bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7e; }

// Without a zero byte, find() gives npos and the whole text is kept.
std::string up_to_zero(const std::string& text) { return text.substr(0, text.find('\0')); }

// The date text of the first date chunk met in a depth-first walk, in file order, of the chunks after
// the RIFF header (lists entered, other chunks passed over); none when the walk ends without one. A
// chunk of size 0 ends the list it is in; the walk of the top level ends there.
std::optional<std::string> read_date_text(ContainerStream& stream) {
  constexpr uint64_t unbounded = std::numeric_limits<uint64_t>::max();
  // A stack of the end positions of the open lists. The bottom entry stands for the file itself
  // and is never popped, so ends.back() is always valid.
  std::vector<uint64_t> ends{unbounded};
  for (;;) {
    // Leave the lists this position has reached the end of.
    while (ends.size() > 1 && stream.position() + 8 > ends.back()) {
      // Fewer than 8 bytes cannot hold another chunk header. In a list ending at 100, position 96
      // leads to a skip to 100 and out of the list.
      stream.skip_to(ends.back());
      ends.pop_back();
    }
    std::string id = stream.name();
    uint64_t size = stream.le32();
    uint64_t start = stream.position();
    // A chunk cannot reach past the list it is in, whatever size it declares. The sum cannot wrap
    // in practice, as the size has 32 bits and the position 64.
    uint64_t end = std::min(start + size, ends.back());
    auto left = [&] { return end > stream.position() ? end - stream.position() : 0; };

    if (id == "IDIT") {
      // The limit keeps a huge declared size from filling memory.
      std::string text;
      while (left() > 0 && text.size() <= 1024) text.push_back(char(stream.byte()));
      return up_to_zero(text);
    }
    if (id == "nctg") {
      // An entry starts with a tag and a length of two bytes each, so more than 4 bytes must be
      // left for it to have content.
      while (left() > 4) {
        uint16_t tag = stream.le16();
        uint16_t length = stream.le16();
        if (tag == 0x13) {
          std::string text;
          // Takes at most 19 bytes, stopping early at the end of the chunk; the declared length is
          // not consulted here.
          for (int i = 0; i < 19 && left() > 0; ++i) text.push_back(char(stream.byte()));
          return up_to_zero(text);
        }
        stream.skip(std::min<uint64_t>(length, left()));
      }
      // An empty text, unlike no value, also ends the search: the chunk was met but held no date.
      return std::string();
    }
    if (id == "strd") {
      stream.skip(std::min<uint64_t>(106, left()));
      std::string text;
      int colons = 0, after = 0;
      while (left() > 0) {
        unsigned char c = stream.byte();
        // Counts the characters after the fourth colon. In "2010:05:17 12:30:45" that colon stands
        // before 45, so reading stops after the 5 and the last 19 characters are the date. Over
        // 100 printable characters without such an end mean no date.
        if (colons == 4) ++after;
        if (c == ':') ++colons;
        if (printable(c)) text.push_back(char(c));
        if (text.size() > 100) return std::string();
        if (colons == 5 || after == 2) break;
      }
      return text.size() < 19 ? std::string() : text.substr(text.size() - 19);
    }
    if (id == "LIST") {
      if (left() < 4) {
        stream.skip_to(end);
        continue;
      }
      stream.name();  // the list type
      // The bottom entry is counted too, so MAX_DEPTH lists may be open at once and one more
      // raises. A file cannot make the stack grow without limit.
      if (int(ends.size()) > AVIMetadataLoader::MAX_DEPTH)
        throw format_error("AVI lists are nested too deeply");
      ends.push_back(end);
      continue;
    }
    if (size == 0) {
      if (ends.size() == 1) return std::nullopt;
      stream.skip_to(ends.back());
      ends.pop_back();
      continue;
    }
    // RIFF pads odd payloads to an even length.
    stream.skip_to(std::min(end + (size & 1), ends.back()));
  }
}

}  // namespace

bool AVIMetadataLoader::is_supported() const {
  auto test = [](ContainerStream& stream) {
    // A different first name settles the answer without further reading. The size that follows is
    // read only to get past it.
    if (stream.name() != "RIFF") return false;
    stream.le32();
    return stream.name() == "AVI ";
  };
  return read_stream(test, false, "Error while testing for AVI file: ", "Error while closing AVI file: ");
}

MetadataDateTime AVIMetadataLoader::get_creation_date_time() const {
  // No date chunk and an empty date text both mean no date.
  auto scan = [](ContainerStream& stream) {
    // The RIFF header: name, size and type, 4 bytes each.
    stream.skip(12);
    return read_date_text(stream).value_or(std::string());
  };
  std::string text =
      read_stream(scan, std::string(), "Error while reading AVI file: ", "Error while closing AVI file: ");
  return MetadataDateTime(int64_t(parse_date(text, name_)));
}

// Gives seconds since 1970, or 0 for no usable date. Text starting with a digit is read as year to
// second, other text as weekday, month name, day, time and year. The date is taken in the local
// time zone.
uint64_t AVIMetadataLoader::parse_date(const std::string& sdate, const std::string& name) {
  std::string date = sdate;
  size_t first = date.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return 0;
  date = date.substr(first, date.find_last_not_of(" \t\n\r\f\v") - first + 1);

  int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0;
  if (g_ascii_isdigit(date[0])) {
    // Any separator will do once it is a blank: "2010:05:17 12:30" becomes "2010 05 17 12 30",
    // which gives five numbers, and the seconds are then 0.
    for (char& c : date)
      if (!g_ascii_isdigit(c) && c != ' ') c = ' ';
    int n = std::sscanf(date.c_str(), "%d %d %d %d %d %d", &year, &month, &day, &hour, &min, &sec);
    if (n < 5) return 0;
    if (n == 5) sec = 0;
  } else {
    // Three characters and the closing zero, matching the %3s below. All seven fields are
    // required, as in "Mon May 17 12:30:45 2010"; the weekday is read but not used.
    char weekday[4] = {}, month_name[4] = {};
    if (std::sscanf(date.c_str(), "%3s %3s %d %d:%d:%d %d", weekday, month_name, &day, &hour, &min, &sec,
                    &year) != 7)
      return 0;
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string lower(month_name);
    for (char& c : lower) c = g_ascii_tolower(c);
    // An unknown month name leaves 0, which the calendar check below refuses.
    month = 0;
    for (int i = 0; i < 12; ++i)
      if (lower == months[i]) month = i + 1;
  }
  // A day, month or year off the calendar gives no date rather than one the C library made up.
  if (month < 1 || month > 12 || day < 1 || year < 1 || year > 9999 ||
      !g_date_valid_dmy(GDateDay(day), GDateMonth(month), GDateYear(year)))
    return 0;
  // The second form can yield negative numbers, which would wrap in the unsigned sum below.
  if (hour < 0 || min < 0 || sec < 0) return 0;

  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  // Leaves it to mktime() to find out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  // mktime() returns -1 for a time it cannot represent, so the test below covers that failure as
  // well.
  std::time_t midnight = std::mktime(&tm);
  // Before 1970 there is no unsigned count of seconds.
  if (midnight < 0) return 0;
  uint64_t base = uint64_t(int64_t(midnight));
  // The time of day is added as plain seconds: 12:30:45 gives 43200 + 1800 + 45 = 45045.
  uint32_t offset = uint32_t(hour) * 3600u + uint32_t(min) * 60u + uint32_t(sec);
  uint64_t sum = base + offset;
  if (sum < base) {
    HLOG_DEBUG("Overflow for timestamp in video file %s", name.c_str());
    return 0;
  }
  return sum;
}

void VideoMetadata::read_from_file(const Glib::RefPtr<Gio::File>& file) {
  read_from_opener(file_opener(file), file_name(file));
}

// The fields are assigned only once a loader has accepted the file, so a rejected file leaves
// earlier values untouched.
void VideoMetadata::read_from_opener(const ContainerOpener& opener, const std::string& name) {
  if (QuickTimeMetadataLoader quicktime(opener, name); quicktime.is_supported()) {
    timestamp_ = quicktime.get_creation_date_time();
    title_ = quicktime.get_title();
    comment_ = std::nullopt;
  } else if (AVIMetadataLoader avi(opener, name); avi.is_supported()) {
    timestamp_ = avi.get_creation_date_time();
    title_ = avi.get_title();
    comment_ = std::nullopt;
  } else {
    // This error does reach the caller. A file that cannot be opened ends here too, because both
    // support tests then answer false.
    throw Gio::Error(Gio::Error::NOT_SUPPORTED,
                     Halcyra::format("File %s is not a supported video format", name.c_str()));
  }
}
