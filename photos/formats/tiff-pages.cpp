/*
 * Copies pages from one TIFF to the end of another, or into an empty file, taking along the data
 * each directory points to and rewriting the offsets. The chain of pages is read first through
 * TiffFile, which also fixes the byte order and offset width; PageCopier then walks each directory
 * and writes through Output, which appends. A directory goes out after everything it refers to,
 * and only then is the pointer that leads to it set. The metadata writer at the end uses this for
 * files of two or more pages, handing the metadata write one step that copies out the first page
 * and one that brings the rest.
 */
#include "photos/formats/tiff-pages.h"

#include <fcntl.h>
#include <giomm/error.h>
#include <glibmm/fileutils.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "photos/formats/lossless-formats.h"
#include "photos/metadata/photo-metadata.h"

namespace {

// Bounds no real file comes near; a hostile one fails at them instead of taking the memory or the
// time. Directories that point to directories (EXIF, sub-images) are followed to a fixed depth.
constexpr uint64_t kMaxEntries = 4096;
// Serves as a limit on the chain and also as the "up to the last page" bound in tiff_copy_pages,
// which works because chain() refuses longer files.
constexpr size_t kMaxPages = size_t(1) << 16;
// A page counts as depth 0, so depth 3 is still copied and depth 4 refused. A page, its EXIF
// directory and the interoperability directory inside that reach depth 2.
constexpr int kMaxDepth = 3;

// Tags whose values are places in the file, or lengths that belong to them. Offsets have to be
// translated in a copy, since the bytes they point to move.
enum Tag : uint16_t {
  STRIP_OFFSETS = 273,
  STRIP_BYTE_COUNTS = 279,
  FREE_OFFSETS = 288,
  FREE_BYTE_COUNTS = 289,
  TILE_OFFSETS = 324,
  TILE_BYTE_COUNTS = 325,
  SUB_IFDS = 330,
  JPEG_INTERCHANGE = 513,
  JPEG_INTERCHANGE_LENGTH = 514,
  EXIF_IFD = 34665,
  GPS_IFD = 34853,
  INTEROPERABILITY_IFD = 40965,
};
enum Type : uint16_t { LONG = 4, IFD = 13, LONG8 = 16, IFD8 = 18 };

// Bytes taken by one value of a TIFF field type. Zero marks an unknown type, which read_entries
// skips before the width is used.
size_t type_size(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7:
      return 1;
    case 3: case 8:
      return 2;
    case 4: case 9: case 11: case 13:
      return 4;
    case 5: case 10: case 12: case 16: case 17: case 18:
      return 8;
    default:
      return 0;
  }
}

// Takes the code as an argument instead of reading errno, so that a caller can save it before a
// cleanup call changes it.
[[noreturn]] void raise_errno(int code, const std::string& what) {
  throw Glib::FileError(Glib::FileError::Code(g_file_error_from_errno(code)), what + ": " + g_strerror(code));
}

// Byte order and offset width, which together settle how each number in a file is laid out. An
// entry is 2 + 2 + 4 + 4 = 12 bytes in a classic TIFF and 2 + 2 + 8 + 8 = 20 in a BigTIFF.
struct Form {
  bool big_endian = false;
  bool big_tiff = false;
  bool operator==(const Form&) const = default;
  size_t offset_size() const { return big_tiff ? 8 : 4; }
  size_t entry_size() const { return big_tiff ? 20 : 12; }
  size_t count_size() const { return big_tiff ? 8 : 2; }
};

// A TIFF file read at offsets, every read inside the file.
class TiffFile {
 public:
  TiffFile(const std::string& path, int flags) : path_(path) {
    fd_ = open(path.c_str(), flags | O_CLOEXEC);
    if (fd_ < 0) raise_errno(errno, "Unable to open " + path);
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
      // The destructor does not run for a constructor that throws, so the descriptor is closed
      // here, with errno saved first because close may overwrite it.
      const int code = errno;
      close(fd_);
      raise_errno(code, "Unable to read " + path);
    }
    // Taken once at opening. Bytes appended later through Output do not count, so reads stay
    // within the file as it was then.
    size_ = uint64_t(info.st_size);
  }
  ~TiffFile() { close(fd_); }
  // A copy would close the same descriptor a second time.
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  const Form& form() const { return form_; }

  [[noreturn]] void broken(const std::string& why) const {
    throw Gio::Error(Gio::Error::FAILED, "The pages of " + path_ + " cannot be copied: " + why);
  }

  // The length is compared with what remains after the offset, as a sum of the two could wrap
  // round. With a size of 100, 20 bytes at 90 are refused because only 10 remain.
  void read(uint64_t at, void* buffer, size_t length) const {
    if (at > size_ || length > size_ - at) broken("a value lies beyond the end of the file");
    for (size_t done = 0; done < length;) {
      const ssize_t got = pread(fd_, static_cast<uint8_t*>(buffer) + done, length - done, off_t(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) raise_errno(errno, "Unable to read " + path_);
      // The range was inside the size seen at opening, so reading nothing means that the file has
      // shrunk since.
      if (got == 0) broken("the file ends early");
      done += size_t(got);
    }
  }

  // Reads in the file's byte order: the bytes 01 02 are 258 in a big-endian file and 513 in a
  // little-endian one. The width may be 8 at most.
  uint64_t number(const uint8_t* bytes, size_t width) const {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
      value = form_.big_endian ? value << 8 | bytes[i] : value | uint64_t(bytes[i]) << (8 * i);
    return value;
  }
  uint64_t number_at(uint64_t at, size_t width) const {
    uint8_t bytes[8];
    read(at, bytes, width);
    return number(bytes, width);
  }

  // The header's form and the offset of the first page.
  uint64_t read_header() {
    // Has to run before any other number is read from the file, because it sets the form that
    // number(), next_field() and chain() go by.
    uint8_t header[16] = {};
    read(0, header, 8);
    if (header[0] == 'I' && header[1] == 'I')
      form_.big_endian = false;
    else if (header[0] == 'M' && header[1] == 'M')
      form_.big_endian = true;
    else
      broken("it is no TIFF");
    const uint64_t version = number(header + 2, 2);
    // Version 42 keeps a 4-byte first offset at byte 4. Version 43 has the width of its offsets
    // there and an 8-byte first offset at byte 8, so the second half of the header is read only
    // for it.
    if (version == 42) return number(header + 4, 4);
    if (version != 43) broken("it is no TIFF");
    form_.big_tiff = true;
    read(8, header + 8, 8);
    if (number(header + 4, 2) != 8) broken("its offsets are not of 8 bytes");
    return number(header + 8, 8);
  }

  // Where the pointer to the page after the directory at `at` is.
  uint64_t next_field(uint64_t at) const {
    const uint64_t entries = number_at(at, form_.count_size());
    if (entries == 0 || entries > kMaxEntries) broken("a directory has " + std::to_string(entries) + " entries");
    // In a classic file a directory at 8 with 10 entries has its pointer at 8 + 2 + 10 * 12 = 130.
    return at + form_.count_size() + entries * form_.entry_size();
  }

  // Every page's directory in the main chain, a loop or an endless chain refused.
  std::vector<uint64_t> chain(uint64_t first) const {
    std::vector<uint64_t> pages;
    std::set<uint64_t> seen;
    // A pointer of zero ends the chain, so a header that points nowhere gives an empty list.
    for (uint64_t at = first; at != 0;) {
      if (pages.size() >= kMaxPages) broken("it has more than " + std::to_string(kMaxPages) + " pages");
      // Pages at 8, 200 and 8 again stop at the third step. Without the set such a loop would run
      // on until the page limit.
      if (!seen.insert(at).second) broken("its pages lead back to an earlier one");
      pages.push_back(at);
      at = number_at(next_field(at), form_.offset_size());
    }
    return pages;
  }

 private:
  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  Form form_;
};

// The value is held whole, whether it stood inside the entry or elsewhere in the file. Type, count
// and bytes have to agree, which is why set_numbers changes all three together.
struct Entry {
  uint16_t tag = 0, type = 0;
  uint64_t count = 0;
  std::vector<uint8_t> value;  // in the file's byte order
};

// The file written to, in the form of the pages copied: everything is appended at its end.
class Output {
 public:
  // The form is passed in because an empty target has none of its own yet. The file is held by
  // reference and has to outlive this object.
  Output(const TiffFile& file, const Form& form) : file_(file), form_(form), end_(file.size()) {}

  uint64_t end() const { return end_; }
  // TIFF wants directories and separate values at even offsets, so an end at 101 is padded by one
  // byte to 102.
  void align() {
    if (end_ % 2) append("", 1);
  }
  // Returns where the bytes begin, which is the offset to store in whatever points to them.
  uint64_t append(const void* bytes, size_t length) {
    const uint64_t at = end_;
    put(at, bytes, length);
    end_ += length;
    return at;
  }
  // Writes at a given place without moving the end, which is how a pointer already in the file is
  // changed.
  void put(uint64_t at, const void* bytes, size_t length) {
    for (size_t done = 0; done < length;) {
      const ssize_t wrote =
          pwrite(file_.fd(), static_cast<const uint8_t*>(bytes) + done, length - done, off_t(at + done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) raise_errno(errno, "Unable to write " + file_.path());
      done += size_t(wrote);
    }
  }
  // The reverse of TiffFile::number: 258 in two bytes is 01 02 big-endian and 02 01 little-endian.
  // Higher bytes that do not fit are dropped, so PageCopier checks the 4 GB limit itself.
  std::vector<uint8_t> encode(uint64_t value, size_t width) const {
    std::vector<uint8_t> bytes(width);
    for (size_t i = 0; i < width; ++i) {
      const int shift = int(8 * (form_.big_endian ? width - 1 - i : i));
      bytes[i] = uint8_t(value >> shift);
    }
    return bytes;
  }
  void put_number(uint64_t at, uint64_t value, size_t width) {
    const std::vector<uint8_t> bytes = encode(value, width);
    put(at, bytes.data(), bytes.size());
  }

 private:
  const TiffFile& file_;
  const Form form_;
  uint64_t end_;
};

// Copies the pages of one file behind those of another, within a budget of bytes read: data that
// several directories share would otherwise be copied once for each, a hostile file's way to make
// gigabytes of a few.
class PageCopier {
 public:
  // The budget lets the source's size be read once, plus 64 KB for small pieces that directories
  // share. It runs across all pages copied, as does the set of directories already seen.
  PageCopier(const TiffFile& source, Output& out) : source_(source), out_(out), budget_(source.size() + 65536) {}

  // The copy's directory and where its pointer to a next page is.
  std::pair<uint64_t, uint64_t> copy_directory(uint64_t at, int depth) {
    if (depth > kMaxDepth) source_.broken("its directories nest too deep");
    if (!copied_.insert(at).second) source_.broken("a directory is reached twice");
    std::vector<Entry> entries = read_entries(at);
    // Lengths are looked up in the full list, so they are found wherever they stand in the
    // directory, while this list takes only what the copy will hold.
    std::vector<Entry> kept;
    for (Entry& entry : entries) {
      switch (entry.tag) {
        case FREE_OFFSETS:
        // The continue belongs to the loop, so the entry also misses the push_back after the
        // switch.
        case FREE_BYTE_COUNTS:
          // Space the source does not use: none of it comes along.
          continue;
        case STRIP_OFFSETS:
        case TILE_OFFSETS:
        case JPEG_INTERCHANGE: {
          const uint16_t lengths_tag = entry.tag == STRIP_OFFSETS  ? STRIP_BYTE_COUNTS
                                       : entry.tag == TILE_OFFSETS ? TILE_BYTE_COUNTS
                                                                   : JPEG_INTERCHANGE_LENGTH;
          const Entry* lengths = find(entries, lengths_tag);
          if (!lengths) source_.broken("its image data has no length");
          const std::vector<uint64_t> offsets = numbers(entry), sizes = numbers(*lengths);
          if (offsets.size() != sizes.size()) source_.broken("its image data has offsets and lengths apart");
          std::vector<uint64_t> moved;
          // With the output ending at 1000, two strips of 100 and 50 bytes get the offsets 1000
          // and 1100. The lengths entry stays as it is.
          for (size_t i = 0; i < offsets.size(); ++i) moved.push_back(copy_data(offsets[i], sizes[i]));
          // The type becomes the form's full offset width, because a 2-byte offset that was enough
          // in the source may not reach the new place.
          set_numbers(entry, moved, source_.form().big_tiff ? LONG8 : LONG);
          break;
        }
        case SUB_IFDS:
        case EXIF_IFD:
        case GPS_IFD:
        case INTEROPERABILITY_IFD:
          move_directories(entry, depth);
          break;
        default:
          // A tag not listed above still holds directory offsets if its type says so, and those
          // would point into the wrong file if copied unchanged.
          if (entry.type == IFD || entry.type == IFD8) move_directories(entry, depth);
          break;
      }
      kept.push_back(entry);
    }
    return write_directory(kept);
  }

 private:
  // Gives the first entry with the tag, or null. The pointer leads into the vector and holds only
  // while that is not resized.
  const Entry* find(const std::vector<Entry>& entries, uint16_t tag) const {
    for (const Entry& entry : entries)
      if (entry.tag == tag) return &entry;
    return nullptr;
  }

  // Compared before subtracting, since the unsigned budget would otherwise wrap round to a huge
  // one. Callers charge before they allocate or copy.
  void charge(uint64_t bytes) {
    if (bytes > budget_) source_.broken("its pages take more than the file holds");
    budget_ -= bytes;
  }

  std::vector<Entry> read_entries(uint64_t at) {
    const Form& form = source_.form();
    const uint64_t count = source_.number_at(at, form.count_size());
    // Checked before the table is allocated, which keeps it to at most 4096 * 20 = 81920 bytes.
    if (count == 0 || count > kMaxEntries) source_.broken("a directory has " + std::to_string(count) + " entries");
    std::vector<uint8_t> table(size_t(count) * form.entry_size());
    charge(table.size());
    source_.read(at + form.count_size(), table.data(), table.size());
    std::vector<Entry> entries;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* raw = table.data() + i * form.entry_size();
      Entry entry;
      entry.tag = uint16_t(source_.number(raw, 2));
      entry.type = uint16_t(source_.number(raw + 2, 2));
      entry.count = source_.number(raw + 4, form.big_tiff ? 8 : 4);
      const uint8_t* field = raw + (form.big_tiff ? 12 : 8);
      const size_t width = type_size(entry.type);
      // A type this reader does not know is one every reader skips.
      if (width == 0) continue;
      // Also keeps the product below from overflowing, as the width is at most 8 and the count no
      // larger than the file.
      if (entry.count > source_.size()) source_.broken("a value is larger than the file");
      const uint64_t length = entry.count * width;
      // Short values stand in the entry itself. Three 2-byte numbers take 6 bytes, so they lie
      // elsewhere in a classic file but inside the entry in a BigTIFF.
      if (length <= form.offset_size()) {
        entry.value.assign(field, field + length);
      } else {
        charge(length);
        entry.value.resize(size_t(length));
        source_.read(source_.number(field, form.offset_size()), entry.value.data(), entry.value.size());
      }
      entries.push_back(std::move(entry));
    }
    return entries;
  }

  // Type 3 is the 2-byte number, which is allowed for offsets and lengths. Types that cannot hold
  // an offset are refused, not misread.
  std::vector<uint64_t> numbers(const Entry& entry) const {
    const size_t width = type_size(entry.type);
    if (entry.type != 3 && entry.type != LONG && entry.type != IFD && entry.type != LONG8 && entry.type != IFD8)
      source_.broken("an offset is of type " + std::to_string(entry.type));
    std::vector<uint64_t> values;
    for (size_t at = 0; at + width <= entry.value.size(); at += width)
      values.push_back(source_.number(entry.value.data() + at, width));
    return values;
  }

  void set_numbers(Entry& entry, const std::vector<uint64_t>& values, uint16_t type) const {
    const size_t width = type_size(type);
    entry.type = type;
    entry.count = values.size();
    entry.value.clear();
    for (uint64_t value : values) {
      // A 4-byte offset of 4294967296 leaves 1 after the shift and is refused. The test on the
      // width comes first because shifting a 64-bit number by 64 is undefined.
      if (width < 8 && value >> (8 * width)) source_.broken("its copy would reach beyond 4 GB");
      const std::vector<uint8_t> bytes = out_.encode(value, width);
      entry.value.insert(entry.value.end(), bytes.begin(), bytes.end());
    }
  }

  void move_directories(Entry& entry, int depth) {
    std::vector<uint64_t> moved;
    // Only the new directory's place is needed. The place of its next pointer is ignored, so a
    // subdirectory's own chain ends with it.
    for (uint64_t at : numbers(entry)) moved.push_back(copy_directory(at, depth + 1).first);
    // 2-byte offsets are widened to 4 for the same reason as those of image data; the other types
    // keep their width.
    set_numbers(entry, moved, entry.type == 3 ? uint16_t(LONG) : entry.type);
  }

  uint64_t copy_data(uint64_t at, uint64_t length) {
    if (at > source_.size() || length > source_.size() - at) source_.broken("its image data lies beyond its end");
    charge(length);
    const uint64_t to = out_.end();
    // Data moves in pieces of up to 64 KB, however long the strip is: 150000 bytes go as 65536,
    // 65536 and 18928. A length of zero copies nothing and returns the current end.
    std::vector<uint8_t> block(size_t(std::min<uint64_t>(length, 64 * 1024)));
    for (uint64_t done = 0; done < length;) {
      const size_t step = size_t(std::min<uint64_t>(block.size(), length - done));
      source_.read(at + done, block.data(), step);
      out_.append(block.data(), step);
      done += step;
    }
    return to;
  }

  std::pair<uint64_t, uint64_t> write_directory(const std::vector<Entry>& entries) {
    const Form& form = source_.form();
    std::vector<uint8_t> table;
    auto add = [&](const std::vector<uint8_t>& bytes) { table.insert(table.end(), bytes.begin(), bytes.end()); };
    // Counts the entries kept, which can be fewer than the source's directory had once free space
    // and unknown types are left out.
    add(out_.encode(entries.size(), form.count_size()));
    for (const Entry& entry : entries) {
      add(out_.encode(entry.tag, 2));
      add(out_.encode(entry.type, 2));
      add(out_.encode(entry.count, form.big_tiff ? 8 : 4));
      std::vector<uint8_t> field(form.offset_size(), 0);
      // A short value stands at the front of its field with zeros after it, in either byte order.
      // A longer one is appended first and the field holds its offset, so the table can be written
      // in one piece at the end.
      if (entry.value.size() <= field.size()) {
        std::copy(entry.value.begin(), entry.value.end(), field.begin());
      } else {
        out_.align();
        field = out_.encode(out_.append(entry.value.data(), entry.value.size()), form.offset_size());
      }
      add(field);
    }
    // The next pointer starts as zero, so the copy is the last page until another is linked behind
    // it.
    add(std::vector<uint8_t>(form.offset_size(), 0));
    out_.align();
    const uint64_t at = out_.append(table.data(), table.size());
    if (!form.big_tiff && (at + table.size()) >> 32) source_.broken("its copy would reach beyond 4 GB");
    // A classic table of 10 entries takes 2 + 120 + 4 = 126 bytes, so at 1000 its next pointer is
    // at 1122.
    return {at, at + table.size() - form.offset_size()};
  }

  const TiffFile& source_;
  Output& out_;
  uint64_t budget_;
  std::set<uint64_t> copied_;
};

// Takes the pages from first up to but not including last, counted from zero. A last beyond the
// end means all that remain, and a first beyond it copies nothing.
void copy_pages(const std::string& source_path, size_t first, size_t last, const std::string& target_path) {
  TiffFile source(source_path, O_RDONLY);
  const std::vector<uint64_t> pages = source.chain(source.read_header());
  // Opened without O_CREAT, so the target has to exist already, even if empty.
  TiffFile target(target_path, O_RDWR);
  Output out(target, source.form());
  // Where the pointer to the first page copied goes: the header's of an empty file, else the last
  // page's of the target.
  uint64_t link = 0;
  if (target.size() == 0) {
    const Form& form = source.form();
    std::vector<uint8_t> header = {uint8_t(form.big_endian ? 'M' : 'I'), uint8_t(form.big_endian ? 'M' : 'I')};
    const std::vector<uint8_t> version = out.encode(form.big_tiff ? 43 : 42, 2);
    header.insert(header.end(), version.begin(), version.end());
    if (form.big_tiff) {
      const std::vector<uint8_t> size = out.encode(8, 2);
      header.insert(header.end(), size.begin(), size.end());
      header.insert(header.end(), {0, 0});
    }
    // The first-page pointer follows what is written so far, at byte 4 in a classic header and
    // byte 8 in a BigTIFF one. It holds zero until the first directory is in place.
    link = header.size();
    header.resize(header.size() + form.offset_size(), 0);
    out.append(header.data(), header.size());
  } else {
    const std::vector<uint64_t> own = target.chain(target.read_header());
    // Directories are copied in the source's byte order and offset width, and a TIFF has one of
    // each for the whole file, so a target of another form cannot take them.
    if (!(target.form() == source.form()))
      throw Gio::Error(Gio::Error::NOT_SUPPORTED,
                       "The pages of " + source_path + " cannot be copied into a TIFF of another byte order or kind");
    link = own.empty() ? (target.form().big_tiff ? 8 : 4) : target.next_field(own.back());
  }
  // One copier for all the pages, so that the budget and the check for repeated directories cover
  // them together.
  PageCopier copier(source, out);
  for (size_t i = first; i < std::min(last, pages.size()); ++i) {
    const auto [at, next] = copier.copy_directory(pages[i], 0);
    // Linked only after the directory is written, so the chain in the file never leads to a page
    // that is not there yet.
    out.put_number(link, at, source.form().offset_size());
    link = next;
  }
}

}  // namespace

std::optional<TiffLayout> tiff_layout(const std::string& path) {
  // Held in an optional because the file is opened inside the try block but needed after it, and a
  // TiffFile cannot be copied.
  std::optional<TiffFile> file;
  uint64_t first = 0;
  try {
    file.emplace(path, O_RDONLY);
    first = file->read_header();
  } catch (const Glib::Error&) {
    return std::nullopt;
  }
  // Outside the try block: a file that cannot be opened or has no TIFF header gives no layout, but
  // one whose chain is broken throws.
  const size_t pages = file->chain(first).size();
  return TiffLayout{file->form().big_endian, file->form().big_tiff, pages};
}

void tiff_copy_pages(const std::string& source, size_t first, const std::string& target) {
  copy_pages(source, first, kMaxPages, target);
}

void tiff_copy_first_page(const std::string& source, const std::string& target) { copy_pages(source, 0, 1, target); }

// Drops tags that describe other pages or reduced pictures, judged by the group between the first
// two dots: "Exif.Thumbnail.Compression" gives "Thumbnail". Groups for sub-images go only if asked
// for.
void remove_tiff_page_tags(PhotoMetadata& metadata, bool sub_images) {
  std::vector<std::string> pages;
  for (const std::string& tag : metadata.get_tags(MetadataDomain::EXIF)) {
    const size_t group = tag.find('.') + 1, end = tag.find('.', group);
    // With no dot at all find returns npos, and adding one wraps that round to zero.
    if (group == 0 || end == std::string::npos) continue;
    const std::string name = tag.substr(group, end - group);
    if (name == "Thumbnail" || name == "Image2" || name == "Image3" ||
        (sub_images && (name.starts_with("SubImage") || name.starts_with("SubThumb"))))
      pages.push_back(tag);
  }
  metadata.remove_tags(pages);
}

void PhotosTiffMetadataWriter::write_metadata(PhotoMetadata& metadata) {
  // An error from a broken chain leaves here, before the metadata is changed or a write begun, so
  // such a file is refused untouched.
  const std::optional<TiffLayout> layout = tiff_layout(get_filepath());
  if (!layout || layout->pages < 2) {
    MetadataFileWriter::write_metadata(metadata);
    return;
  }
  // Changes the caller's object: the removed tags are gone from it after the write as well.
  remove_tiff_page_tags(metadata, false);
  // Between them the two steps cover each page once: the first copies page 0 alone, the second
  // everything from page 1 on behind what the copy then holds.
  const PhotoMetadata::WriteSteps steps{
      [](const std::string& file, const std::string& copy) { tiff_copy_first_page(file, copy); },
      [](const std::string& file, const std::string& copy) { tiff_copy_pages(file, 1, copy); }};
  metadata.write_to_file(get_file(), steps);
}
