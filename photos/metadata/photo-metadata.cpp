/*
 * Reads, edits and writes the EXIF, XMP and IPTC metadata of a photo through gexiv2, with a
 * second, separate parse of the EXIF block by libexif. The read methods funnel into read_common,
 * which replaces both parses and raises a generation number that previews compare before they
 * extract bytes. Getters and setters work on the gexiv2 object, while flatten_exif serializes the
 * libexif one, so a tag set here does not show up in that block. Writing to a file goes through a
 * locked copy in the same folder: save the metadata, correct one XMP namespace, run the caller's
 * finishing step, then rename over the photo. Writing to memory lets gexiv2 work on a byte vector
 * posing as a stream.
 */
#include "photo-metadata.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <gio/gio.h>
#include <giomm/error.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <libexif/exif-data.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <string_view>

#include "common/log.h"
#include "common/printf.h"
#include "photos/metadata/detail/gexiv2-holders.h"
#include "photos/metadata/detail/iptc-text.h"
#include "photos/util/file-utilities.h"

using namespace MetadataDetail;

namespace {

// Limit handed to prepare_input_text for texts read and for single texts written;
// set_string_multiple passes -1 instead.
constexpr int TEXT_LIMIT = 1024;

void log_from_exiv2(GExiv2LogLevel, const gchar* message) {
  // Damaged files make the library talk a lot; what matters reaches callers as errors.
  HLOG_DEBUG("exiv2: %s", message);
}

// Copies a null-terminated name list, keeping the first of each repeated name in its place: A, B,
// A gives A, B. A null list gives an empty result, and the list still belongs to the caller.
std::vector<std::string> unique_in_order(gchar** names) {
  std::vector<std::string> result;
  std::set<std::string> seen;
  for (gchar** name = names; name && *name; ++name)
    if (seen.insert(*name).second) result.emplace_back(*name);
  return result;
}

// An empty comparison leaves the order as it is. Otherwise the comparison follows the strcmp
// convention, negative meaning that a comes first, and has to be a consistent ordering, as
// std::sort requires.
void sort_by(std::vector<std::string>& names, const PhotoMetadata::Comparison& compare) {
  if (compare)
    std::sort(names.begin(), names.end(),
              [&compare](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
}

}  // namespace

// The preview that gexiv2 lists at `number` for the metadata it came from.
class PhotoMetadataInternalPhotoPreview : public PhotoPreview {
 public:
  // The properties are read during construction only and not kept. The generation is taken from
  // metadata_ because the parameter has been moved from by then, which works only while metadata_
  // is declared before generation_. The shared pointer keeps the metadata alive as long as the
  // preview.
  PhotoMetadataInternalPhotoPreview(std::shared_ptr<PhotoMetadata> metadata, int number,
                                    GExiv2PreviewProperties* props, const std::string& name)
      : PhotoPreview(name,
                     Dimensions(static_cast<int>(gexiv2_preview_properties_get_width(props)),
                                static_cast<int>(gexiv2_preview_properties_get_height(props))),
                     gexiv2_preview_properties_get_size(props),
                     gexiv2_preview_properties_get_mime_type(props) ?: "",
                     gexiv2_preview_properties_get_extension(props) ?: ""),
        metadata_(std::move(metadata)),
        generation_(metadata_->generation_),
        number_(number) {}

  // Extracts the image bytes when asked, not when the preview is handed out, so the list of
  // previews is fetched anew and number_ checked against it. The generation check catches a reread
  // that happens to offer enough previews, where the same number would mean another image.
  std::vector<uint8_t> flatten() const override {
    GExiv2Metadata* exiv2 = metadata_->exiv2();
    GExiv2PreviewProperties** props = gexiv2_metadata_get_preview_properties(exiv2);
    int count = 0;
    while (props && props[count]) ++count;
    // The metadata may have been read again since this preview was handed out.
    if (number_ >= count || metadata_->generation_ != generation_)
      throw Gio::Error(Gio::Error::NOT_FOUND,
                       Halcyra::format("Preview %d of %s is no longer there", number_, get_name().c_str()));
    GError* error = nullptr;
    GExiv2PreviewImage* image = nullptr;
    try {
      // A failure can arrive in three forms: a thrown exception, a null image with an error, or a
      // null image alone. Callers see a Glib error in every case.
      image = gexiv2_metadata_try_get_preview_image(exiv2, props[number_], &error);
    } catch (const std::exception& e) {
      throw Gio::Error(Gio::Error::FAILED, "Unable to extract preview from " + get_name() + ": " + e.what());
    }
    if (!image) {
      // Glib::Error takes ownership of the GError, so it must not be freed here as well.
      if (error) throw Glib::Error(error);
      throw Gio::Error(Gio::Error::FAILED, "Unable to extract preview from " + get_name());
    }
    guint32 size = 0;
    const guint8* data = gexiv2_preview_image_get_data(image, &size);
    // The data belongs to the preview image, so it is copied out before the image is released.
    std::vector<uint8_t> bytes(data, data + size);
    g_object_unref(image);
    return bytes;
  }

 private:
  std::shared_ptr<PhotoMetadata> metadata_;
  // Value of the metadata's generation_ when this preview was made; flatten refuses to work once
  // the two differ.
  uint64_t generation_;
  int number_;
};

namespace MetadataDetail {

// Sets gexiv2 up once per process, even when several threads make metadata at the same time. The
// log handler is installed before the library is initialized, so that messages from that step
// already go to it. The object returned holds no image yet; one of the open calls has to follow.
GExiv2Metadata* new_unopened_exiv2() {
  static std::once_flag initialized;
  std::call_once(initialized, [] {
    gexiv2_log_set_handler(log_from_exiv2);
    gexiv2_log_set_level(GEXIV2_LOG_LEVEL_WARN);
    gexiv2_initialize();
  });
  return gexiv2_metadata_new();
}

GExiv2Metadata* new_exiv2() {
  GExiv2Metadata* metadata = new_unopened_exiv2();
  // gexiv2 holds tags only for an image: an empty EXIF block gives it one, so that metadata made
  // from nothing can be filled in and saved into a file.
  static const guint8 empty_exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0,
                                      8,   0,   0,   0,   0, 0, 0,   0,   0,  0};
  GError* error = nullptr;
  // A failure is only logged, and the caller still gets an object, though one that may not take
  // tags.
  if (!gexiv2_metadata_from_app1_segment(metadata, empty_exif, sizeof empty_exif, &error)) {
    HLOG_CRITICAL("Empty metadata cannot hold tags: %s", error ? error->message : "unknown error");
    g_clear_error(&error);
  }
  return metadata;
}

}  // namespace MetadataDetail

void PhotoMetadata::Exiv2Unref::operator()(GExiv2Metadata* metadata) const { g_object_unref(metadata); }
void PhotoMetadata::ExifUnref::operator()(ExifData* data) const { exif_data_unref(data); }

PhotoMetadata::PhotoMetadata() : exiv2_(new_exiv2()) {}

// std::make_shared needs a public constructor, which the local struct supplies. The object has to
// be owned by a shared_ptr from the start because get_preview calls shared_from_this.
std::shared_ptr<PhotoMetadata> PhotoMetadata::create() {
  struct Constructible : PhotoMetadata {};
  return std::make_shared<Constructible>();
}

// Common path of the read methods: drops the old state, lets open fill a fresh gexiv2 object and
// then runs parse_exif for libexif, if given. When opening fails it throws, but leaves an empty,
// usable object in place of the old metadata; the previous contents are gone either way.
void PhotoMetadata::read_common(const std::function<bool(GExiv2Metadata*, GError**)>& open,
                                const std::function<ExifData*()>& parse_exif, std::string source_name) {
  // The old gexiv2 object goes first, since it may still be reading from the bytes in head_, which
  // are released further down.
  exiv2_.reset(new_unopened_exiv2());
  {
    std::lock_guard lock(exif_lock_);
    exif_.reset();
    // Clearing the flag with the old parse keeps exif() from parsing bytes that belong to the
    // previous source.
    exif_pending_ = false;
  }
  head_.reset();
  // Raised before opening, so that previews of the old source become invalid even when the new
  // read fails.
  ++generation_;
  source_name_ = std::move(source_name);
  GError* error = nullptr;
  bool opened = false;
  std::string failure;
  try {
    opened = open(exiv2_.get(), &error);
  } catch (const std::exception& e) {
    // gexiv2 turns only the library's own errors into a GError: an overflow it meets in a hostile
    // file comes through as it was thrown.
    failure = e.what();
  }
  if (!opened) {
    // The object that failed to open is replaced by one that can hold tags, so getters and setters
    // keep working after the exception.
    exiv2_.reset(new_exiv2());
    if (error) throw Glib::Error(error);
    throw Gio::Error(Gio::Error::FAILED,
                     "Unable to read metadata of " + source_name_ + (failure.empty() ? "" : ": " + failure));
  }
  // A null parse_exif means that the parse is put off; read_from_file_head uses this and leaves
  // the work to exif().
  if (parse_exif) exif_.reset(parse_exif());
}

// Gives libexif's parse, made on the first call if the metadata came from a file head. The lock
// lets const callers race for that first call without parsing twice. The result may be null and
// stays owned by exif_, so it is valid only until the next read.
ExifData* PhotoMetadata::exif() const {
  std::lock_guard lock(exif_lock_);
  if (exif_pending_ && head_) exif_.reset(exif_data_new_from_data(head_->data(), unsigned(head_->size())));
  // Cleared even when the parse gave nothing, so that unusable bytes are not parsed again on each
  // call.
  exif_pending_ = false;
  return exif_.get();
}

// The file is opened twice, once by gexiv2 and once by libexif, both by path. A file without a
// local path, such as one on a remote mount that offers none, is refused before the current
// metadata is touched.
void PhotoMetadata::read_from_file(const Glib::RefPtr<Gio::File>& file) {
  std::string path = file->get_path();
  if (path.empty()) throw Gio::Error(Gio::Error::NOT_SUPPORTED, file->get_uri() + " is not a local file");
  read_common(
      [&path](GExiv2Metadata* m, GError** e) { return gexiv2_metadata_open_path(m, path.c_str(), e); },
      [&path] { return exif_data_new_from_file(path.c_str()); }, file->get_basename());
}

// Makes the object and reads into it in one step. If the bytes cannot be read the exception passes
// through and the half-made object is destroyed, so a caller never holds one whose read failed.
std::shared_ptr<PhotoMetadata> PhotoMetadata::create_from_file_head(std::vector<uint8_t> head,
                                                                    const Glib::RefPtr<Gio::File>& file) {
  struct Constructible : PhotoMetadata {
    Constructible() : PhotoMetadata(Unfilled{}) {}
  };
  auto metadata = std::make_shared<Constructible>();
  metadata->read_from_file_head(std::move(head), file);
  return metadata;
}

void PhotoMetadata::read_from_file_head(std::vector<uint8_t> head, const Glib::RefPtr<Gio::File>& file) {
  // gexiv2 reads from the bytes for as long as it lives: they stay with it.
  auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(head));
  read_common(
      [&bytes](GExiv2Metadata* m, GError** e) {
        return gexiv2_metadata_open_buf(m, bytes->data(), static_cast<glong>(bytes->size()), e);
      },
      nullptr, file->get_basename());
  // This can only follow read_common, which clears head_. Set earlier, the bytes would be dropped
  // while gexiv2 still reads from them.
  head_ = std::move(bytes);
  std::lock_guard lock(exif_lock_);
  // The flag is raised after head_ is in place, since exif() clears it on its first call and would
  // otherwise find no bytes to parse.
  exif_pending_ = true;
}

namespace {

// A length of 0 stands for the whole buffer. Of 100 bytes, 0 gives all 100 and 40 gives the first
// 40; 101 is a caller's error, checked before first(), which is undefined for more than the span
// holds.
std::span<const uint8_t> leading(std::span<const uint8_t> buffer, size_t length) {
  if (length > buffer.size()) HLOG_FATAL("assertion failed: (buffer.length >= length)");
  return length > 0 ? buffer.first(length) : buffer;
}

}  // namespace

// Both libraries are given the caller's bytes directly. Unlike read_from_file_head, nothing here
// keeps them, so the buffer has to stay in place while gexiv2 may still read from it.
void PhotoMetadata::read_from_buffer(std::span<const uint8_t> buffer, size_t length) {
  std::span<const uint8_t> bytes = leading(buffer, length);
  read_common(
      [bytes](GExiv2Metadata* m, GError** e) {
        return gexiv2_metadata_open_buf(m, bytes.data(), static_cast<glong>(bytes.size()), e);
      },
      [bytes] { return exif_data_new_from_data(bytes.data(), static_cast<unsigned>(bytes.size())); },
      Halcyra::format("<memory buffer %zu bytes>", bytes.size()));
}

// Differs from read_from_buffer in the gexiv2 call: the bytes are a bare APP1 segment and not an
// image file. libexif takes the same bytes in both cases.
void PhotoMetadata::read_from_app1_segment(std::span<const uint8_t> buffer, size_t length) {
  std::span<const uint8_t> bytes = leading(buffer, length);
  read_common(
      [bytes](GExiv2Metadata* m, GError** e) {
        return gexiv2_metadata_from_app1_segment(m, bytes.data(), static_cast<glong>(bytes.size()), e);
      },
      [bytes] { return exif_data_new_from_data(bytes.data(), static_cast<unsigned>(bytes.size())); },
      Halcyra::format("<app1 segment %zu bytes>", bytes.size()));
}

namespace {

// The error number is a parameter and not read from errno here, because cleanup between the failed
// call and this point may have changed errno.
[[noreturn]] void raise_errno(int code, const std::string& message) {
  throw Glib::FileError(static_cast<Glib::FileError::Code>(g_file_error_from_errno(code)),
                        message + ": " + g_strerror(code));
}

// A copy of the photo beside it while its new metadata is saved into it. The copy is locked for as
// long as it lives, so that a later write can tell the copies of writes that died (their lock went
// with their process) from those of writes still running.
class WriteCopy {
 public:
  // Copies `path` with its permissions (by `copy` where given), after removing what killed writes of
  // it left behind.
  WriteCopy(const std::string& path, const PhotoMetadata::WriteSteps& steps);
  ~WriteCopy() { discard(); }
  WriteCopy(const WriteCopy&) = delete;
  WriteCopy& operator=(const WriteCopy&) = delete;

  const std::string& path() const { return path_; }
  // Puts the copy on disk and in place of `target`, with its extended attributes; 0 or the errno of
  // the failed step.
  int replace(const std::string& target);

 private:
  // Can be called more than once, as both fields are reset. The name is removed before the
  // descriptor is closed, because closing releases the lock and another writer could then take the
  // copy for a dead one.
  void discard() {
    if (!path_.empty()) g_unlink(path_.c_str());
    if (fd_ >= 0) close(fd_);
    path_.clear();
    fd_ = -1;
  }
  // For failures inside the constructor, where the destructor does not run and the temporary file
  // would stay behind.
  [[noreturn]] void fail(int code, const std::string& message) {
    discard();
    raise_errno(code, message);
  }

  // Empty once the copy has been renamed into place or discarded, so that discard does not unlink
  // a name this object no longer owns.
  std::string path_;
  // Descriptor from g_mkstemp_full. It carries the lock and therefore stays open until the object
  // is destroyed or discarded.
  int fd_ = -1;
};

// Names of the form ".NAME" WRITE_COPY_MARK "XXXXXX", as g_mkstemp_full fills them in.
bool is_copy_name(const std::string& entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + 6 || !entry.starts_with(prefix)) return false;
  return std::all_of(entry.begin() + static_cast<long>(prefix.size()), entry.end(),
                     [](char c) { return g_ascii_isalnum(c); });
}

// Best effort: a folder that cannot be listed or a file that cannot be opened is passed over
// without an error, since leftovers must not stop the write at hand.
void remove_dead_copies(const std::string& dir, const std::string& prefix, const std::string& own) {
  GDir* listing = g_dir_open(dir.c_str(), 0, nullptr);
  if (!listing) return;
  while (const gchar* name = g_dir_read_name(listing)) {
    std::string copy = dir + "/" + name;
    if (!is_copy_name(name, prefix) || copy == own) continue;
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps a FIFO with a
    // matching name from hanging the process before S_ISREG can rule it out.
    int fd = open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    struct stat named {};
    // Only a regular file that no live writer holds, and still the one under that name.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(copy.c_str(), &named) == 0 && named.st_ino == info.st_ino && named.st_dev == info.st_dev)
      g_unlink(copy.c_str());
    close(fd);
  }
  g_dir_close(listing);
}

// Creates, locks and fills the copy in the photo's own folder, so that the later rename stays
// within one file system and replaces the photo in one step. On failure it removes the copy and
// throws.
WriteCopy::WriteCopy(const std::string& path, const PhotoMetadata::WriteSteps& steps) {
  GCharPtr dir(g_path_get_dirname(path.c_str()));
  GCharPtr base(g_path_get_basename(path.c_str()));
  std::string prefix = std::string(".") + base.get() + PhotoMetadata::WRITE_COPY_MARK;
  std::string temp = std::string(dir.get()) + "/" + prefix + "XXXXXX";
  // Fills the six X characters in place, so temp holds the real name afterwards. Mode 0600 keeps
  // the contents private to the owner until the photo's own permissions are set.
  int out = g_mkstemp_full(temp.data(), O_RDWR | O_CLOEXEC, 0600);
  if (out < 0) raise_errno(errno, "Cannot write metadata beside " + path);
  path_ = temp;
  fd_ = out;
  if (flock(out, LOCK_EX) != 0) fail(errno, "Cannot lock " + temp);
  // Runs once the new copy is locked, so that other writers doing the same cleanup leave it alone.
  remove_dead_copies(dir.get(), prefix, temp);

  if (steps.copy) {
    struct stat info {};
    try {
      // The caller's step may throw anything; the copy is discarded first, as no destructor runs
      // for an object whose constructor did not finish.
      steps.copy(path, temp);
    } catch (...) {
      discard();
      throw;
    }
    if (stat(path.c_str(), &info) != 0 || fchmod(out, info.st_mode & 07777) != 0) fail(errno, "Cannot copy " + path);
    return;
  }
  // From here failures are collected in one variable, so that the input descriptor is closed at a
  // single place before the error is raised.
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int failure = in < 0 ? errno : 0;
  struct stat info {};
  if (!failure && fstat(in, &info) != 0) failure = errno;
  char block[64 * 1024];
  while (!failure) {
    ssize_t got = read(in, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failure = errno;
    if (got <= 0) break;
    // write may take fewer bytes than asked. If a block of 65536 goes out as 40000, done becomes
    // 40000 and the next round sends the remaining 25536. An interrupted write leaves done as it
    // was and is tried again.
    for (ssize_t done = 0; !failure && done < got;) {
      ssize_t put = write(out, block + done, static_cast<size_t>(got - done));
      if (put < 0 && errno != EINTR) failure = errno;
      if (put > 0) done += put;
    }
  }
  // Permissions come after the contents, because writing to a file can clear its set-user-ID and
  // set-group-ID bits.
  if (!failure && fchmod(out, info.st_mode & 07777) != 0) failure = errno;
  if (in >= 0) close(in);
  if (failure) fail(failure, "Cannot copy " + path);
}

// Each step runs only if the ones before it succeeded, and the rename comes last, so a failure
// leaves the target as it was and the copy to the destructor. The error number is returned so that
// the caller can name the photo in its message.
int WriteCopy::replace(const std::string& target) {
  // The metadata library wrote through a descriptor of its own, which may be a new file.
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  // The contents must be on disk before the rename; otherwise a crash could leave the photo's name
  // pointing at data that was never stored.
  int failure = fd < 0 ? errno : (fsync(fd) != 0 ? errno : 0);
  if (fd >= 0) close(fd);
  if (!failure) failure = copy_owner_and_mode(target, path_);
  if (!failure) failure = copy_extended_attributes(target, path_);
  if (!failure && g_rename(path_.c_str(), target.c_str()) != 0) failure = errno;
  // The temporary name is gone after the rename; forgetting it keeps the destructor from unlinking
  // whatever might bear that name by then.
  if (!failure) path_.clear();
  return failure;
}

// The metadata library knows the MicrosoftPhoto namespace with a slash at its end, where the standard
// URI has none: other readers warn of an incorrect URI. The written packet is put right in place, the
// slash becoming a blank after the closing quote, so that nothing in the file moves; a PNG chunk so
// changed gets its checksum anew.
constexpr std::string_view kNamespaceWritten = "xmlns:MicrosoftPhoto=\"http://ns.microsoft.com/photo/1.0/\"";
constexpr std::string_view kNamespaceStandard = "xmlns:MicrosoftPhoto=\"http://ns.microsoft.com/photo/1.0\" ";
// Equal lengths are what allow overwriting in place without shifting offsets or segment lengths in
// the file.
static_assert(kNamespaceWritten.size() == kNamespaceStandard.size());

// The CRC-32 that PNG uses, with the bit-reversed polynomial, a register starting at all ones and
// a final inversion. The table holds the result of eight shifts for each byte value and is built
// on first use. For the four bytes IEND alone the result is 0xAE426082, the checksum that ends PNG
// files.
uint32_t png_crc(const uint8_t* bytes, size_t length) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Whether anything was put right.
bool fix_namespaces(std::vector<uint8_t>& bytes) {
  std::vector<size_t> fixed;
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (size_t at = view.find(kNamespaceWritten); at != std::string_view::npos; at = view.find(kNamespaceWritten, at + 1)) {
    std::memcpy(bytes.data() + at, kNamespaceStandard.data(), kNamespaceStandard.size());
    fixed.push_back(at);
  }
  if (fixed.empty()) return false;
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Other formats have no checksum to renew here, but the bytes did change, so the answer is still
  // true and the caller must store them.
  if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) return true;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence at least 12
  // bytes. With a 13-byte IHDR at offset 8, the data starts at 16, end is 29 and the next chunk
  // begins at 33.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const size_t length = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    // Compared by subtraction, which cannot go below zero because of the loop condition, so a huge
    // length in a damaged file ends the walk rather than leading past the buffer.
    if (length > bytes.size() - at - 12) break;
    const size_t end = at + 8 + length;
    if (std::any_of(fixed.begin(), fixed.end(), [&](size_t f) { return f >= at + 8 && f < end; })) {
      // The checksum covers the type and the data but not the length field, hence the start at 4
      // and the 4 extra bytes. It is stored with the highest byte first.
      const uint32_t crc = png_crc(bytes.data() + at + 4, length + 4);
      for (int i = 0; i < 4; ++i) bytes[end + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    }
    at = end + 4;
  }
  return true;
}

// Answered from the tags in memory, which spares reading the whole file back when the namespace
// cannot occur.
bool has_microsoft_namespace(const PhotoMetadata& metadata) {
  for (const std::string& tag : metadata.get_tags(MetadataDomain::XMP))
    if (tag.starts_with("Xmp.MicrosoftPhoto.")) return true;
  return false;
}

// The same for a file written, which is read only when its metadata has the namespace at all.
int fix_namespaces_in_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno;
  int failure = 0;
  struct stat info {};
  std::vector<uint8_t> bytes;
  if (fstat(fd, &info) != 0) failure = errno;
  if (!failure) bytes.resize(size_t(info.st_size));
  for (size_t done = 0; !failure && done < bytes.size();) {
    const ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 bytes before the expected size means that the file became shorter meanwhile. It
    // is reported as EIO, as errno says nothing in that case and the loop would not end.
    if (got <= 0) failure = got < 0 ? errno : EIO;
    if (got > 0) done += size_t(got);
  }
  if (!failure && fix_namespaces(bytes))
    for (size_t done = 0; !failure && done < bytes.size();) {
      const ssize_t put = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) failure = put < 0 ? errno : EIO;
      if (put > 0) done += size_t(put);
    }
  close(fd);
  return failure;
}

// The file a path names in the end: a photo reached through symbolic links is written where it is,
// and the links stay links.
std::string resolved(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) raise_errno(errno, "Cannot write metadata to " + path);
  std::string target = real;
  free(real);
  return target;
}

}  // namespace

// Run before each save, to convert IPTC texts and mark them as UTF-8. Texts that are pure ASCII
// read the same either way, so nothing is changed for them. The work has two passes: values are
// first read while the set is still unmarked, and stored only when one of them needs it.
void PhotoMetadata::mark_iptc_utf8() {
  if (!has_iptc() || iptc_is_utf8()) return;
  struct Text {
    std::string tag;
    std::vector<std::string> values;
  };
  std::vector<Text> texts;
  bool beyond_ascii = false;
  for (const std::string& tag : get_tags(MetadataDomain::IPTC)) {
    if (tag == IPTC_CHARACTER_SET_TAG) continue;
    GError* error = nullptr;
    const gchar* type = gexiv2_metadata_try_get_tag_type(tag.c_str(), &error);
    if (error) g_clear_error(&error);
    // Only text datasets are converted; dates, numbers and binary values keep their stored form.
    if (!type || std::strcmp(type, "String") != 0) continue;
    StrvPtr values(gexiv2_metadata_try_get_tag_multiple(exiv2(), tag.c_str(), &error));
    if (error) g_clear_error(&error);
    Text text{tag, {}};
    for (gchar** value = values.get(); value && *value; ++value) {
      // The cast matters where char is signed: byte 0xE9 would be -23 there and fail the
      // comparison, whereas as guchar it is 233 and counts as beyond ASCII.
      for (const gchar* c = *value; *c; ++c) beyond_ascii = beyond_ascii || static_cast<guchar>(*c) >= 0x80;
      // from_stored converts only while the marker is absent, so the reading has to be finished
      // before the marker is set below.
      text.values.push_back(from_stored(tag, *value));
    }
    texts.push_back(std::move(text));
  }
  if (!beyond_ascii) return;
  GError* error = nullptr;
  for (const Text& text : texts) {
    // The array borrows its pointers from text.values, which stays unchanged for the duration of
    // the call, and ends with the null that gexiv2 looks for.
    std::vector<const gchar*> array;
    for (const std::string& value : text.values) array.push_back(value.c_str());
    array.push_back(nullptr);
    if (!gexiv2_metadata_try_set_tag_multiple(exiv2(), text.tag.c_str(), array.data(), &error))
      HLOG_WARNING("Unable to store tag %s of source %s as UTF-8", text.tag.c_str(), source_name_.c_str());
    g_clear_error(&error);
  }
  std::string marker(IPTC_UTF8_MARKER);
  // The marker is set after the texts, as it declares them UTF-8. A failure is logged and does not
  // stop the save.
  if (!gexiv2_metadata_try_set_tag_string(exiv2(), IPTC_CHARACTER_SET_TAG, marker.c_str(), &error))
    HLOG_WARNING("Unable to mark the IPTC texts of source %s as UTF-8", source_name_.c_str());
  g_clear_error(&error);
}

// Throws on failure and then leaves the photo untouched, because the target is first changed by
// the rename at the end. Any exception on the way, including one from the caller's steps, destroys
// the copy and so removes the temporary file.
void PhotoMetadata::write_to_file(const Glib::RefPtr<Gio::File>& file, const WriteSteps& steps) {
  std::string path = file->get_path();
  if (path.empty()) throw Gio::Error(Gio::Error::NOT_SUPPORTED, file->get_uri() + " is not a local file");
  std::string target = resolved(path);
  // The image is saved under a temporary name and put in place by a rename, so that a failure or a
  // crash half-way leaves the photo as it was. A file its owner made read-only stays untouched, even
  // though the folder would allow the rename.
  if (g_access(target.c_str(), W_OK) != 0) raise_errno(errno, "Cannot write metadata to " + path);
  // Done before the copy is made, as it changes only the metadata in memory. Those changes stay
  // even if the write then fails.
  mark_iptc_utf8();
  WriteCopy copy(target, steps);
  GError* error = nullptr;
  if (!gexiv2_metadata_save_file(exiv2(), copy.path().c_str(), &error)) {
    // The holder owns the GError, because the exception thrown below is built from its domain,
    // code and the reworded message rather than taking it over.
    ErrorPtr holder(error);
    // gexiv2's own error, but naming the photo rather than the temporary copy.
    std::string message = error ? error->message : "unknown error";
    const std::string& temp = copy.path();
    for (size_t at; (at = message.find(temp)) != std::string::npos;) message.replace(at, temp.size(), path);
    if (message.find(path) == std::string::npos) message = path + ": " + message;
    throw Glib::Error(error ? error->domain : G_IO_ERROR, error ? error->code : G_IO_ERROR_FAILED,
                      "Cannot write metadata to " + message);
  }
  if (has_microsoft_namespace(*this))
    if (int failure = fix_namespaces_in_file(copy.path())) raise_errno(failure, "Cannot write metadata to " + path);
  // The finishing step sees the copy with its new metadata while the target is still the old
  // photo, the last moment at which both can be compared or changes added.
  if (steps.finish) steps.finish(target, copy.path());
  if (int failure = copy.replace(target)) raise_errno(failure, "Cannot write metadata to " + path);
}

namespace {

// A growing byte buffer as gexiv2's stream: the library reads the image from it and writes the
// image with its new metadata back over it.
struct BufferStream {
  std::vector<uint8_t> bytes;
  // Current position. A seek may put it beyond the end; a later write there extends the buffer.
  size_t at = 0;

  static BufferStream& of(void* handle) { return *static_cast<BufferStream*>(handle); }
  static gboolean yes(void*) { return TRUE; }
  static gint64 length(void* handle) { return static_cast<gint64>(of(handle).bytes.size()); }
  static gint64 position(void* handle) { return static_cast<gint64>(of(handle).at); }
  // Returns fewer bytes than asked near the end and 0 at it. With 10 bytes and position 8, a
  // request for 5 gives 2 and moves to 10. The offset applies to the library's buffer, not to the
  // stream, and a negative count is taken as 0.
  static gint32 read(void* handle, void* buffer, gint32 offset, gint32 count) {
    BufferStream& stream = of(handle);
    const size_t left = stream.bytes.size() - std::min(stream.at, stream.bytes.size());
    const size_t got = std::min(left, static_cast<size_t>(std::max(count, 0)));
    std::memcpy(static_cast<uint8_t*>(buffer) + offset, stream.bytes.data() + stream.at, got);
    stream.at += got;
    return static_cast<gint32>(got);
  }
  // Overwrites from the position on and grows the vector when needed: 5 bytes written at position
  // 8 of 10 resize it to 13. A gap left by seeking past the end is filled with zeros by resize.
  static void write(void* handle, void* buffer, gint32 offset, gint32 count) {
    BufferStream& stream = of(handle);
    const size_t size = static_cast<size_t>(std::max(count, 0));
    if (stream.at + size > stream.bytes.size()) stream.bytes.resize(stream.at + size);
    std::memcpy(stream.bytes.data() + stream.at, static_cast<const uint8_t*>(buffer) + offset, size);
    stream.at += size;
  }
  // The offset is relative to the start, the position or the end: -4 from the end of 10 bytes
  // gives 6. A result below 0 is held at 0, since the position is unsigned.
  static void seek(void* handle, gint64 offset, WrapperSeekOrigin origin) {
    BufferStream& stream = of(handle);
    const gint64 base = origin == Begin ? 0 : origin == Current ? static_cast<gint64>(stream.at)
                                                                : static_cast<gint64>(stream.bytes.size());
    stream.at = static_cast<size_t>(std::max<gint64>(0, base + offset));
  }
  static void flush(void*) {}

  // The entries are positional and must follow the order of the fields in ManagedStreamCallbacks.
  // The stream's own address serves as the handle, so it must not be moved or destroyed while the
  // library uses the callbacks.
  ManagedStreamCallbacks callbacks() {
    return {this, yes, yes, yes, length, position, read, write, seek, flush};
  }
};

}  // namespace

// Works on a copy of the image, so the caller's bytes stay as they were. An error is thrown and no
// partial result returned.
std::vector<uint8_t> PhotoMetadata::write_to_buffer(std::span<const uint8_t> image) {
  mark_iptc_utf8();
  BufferStream stream;
  stream.bytes.assign(image.begin(), image.end());
  ManagedStreamCallbacks callbacks = stream.callbacks();
  GError* error = nullptr;
  if (!gexiv2_metadata_save_stream(exiv2(), &callbacks, &error)) {
    if (error) throw Glib::Error(error);
    throw Gio::Error(Gio::Error::FAILED, "Cannot write metadata into an image in memory");
  }
  fix_namespaces(stream.bytes);
  // The explicit move is needed because a member of a local object would otherwise be copied on
  // return.
  return std::move(stream.bytes);
}

// Sorts by the form of the tag name alone, independent of any photo: Xmp.dc.title is XMP whether
// or not a photo has it. A name that fits none of the three is UNKNOWN.
MetadataDomain PhotoMetadata::get_tag_domain(const std::string& tag) {
  if (gexiv2_metadata_is_exif_tag(tag.c_str())) return MetadataDomain::EXIF;
  if (gexiv2_metadata_is_xmp_tag(tag.c_str())) return MetadataDomain::XMP;
  if (gexiv2_metadata_is_iptc_tag(tag.c_str())) return MetadataDomain::IPTC;
  return MetadataDomain::UNKNOWN;
}

bool PhotoMetadata::has_domain(MetadataDomain domain) const {
  switch (domain) {
    case MetadataDomain::EXIF:
      return gexiv2_metadata_has_exif(exiv2());
    case MetadataDomain::XMP:
      return gexiv2_metadata_has_xmp(exiv2());
    case MetadataDomain::IPTC:
      return gexiv2_metadata_has_iptc(exiv2());
    case MetadataDomain::UNKNOWN:
      break;
  }
  return false;
}

// Asks whether the opened image can store the domain, which depends on its format, whereas
// has_domain asks whether there is something in it now.
bool PhotoMetadata::can_write_to_domain(MetadataDomain domain) const {
  switch (domain) {
    case MetadataDomain::EXIF:
      return gexiv2_metadata_get_supports_exif(exiv2());
    case MetadataDomain::XMP:
      return gexiv2_metadata_get_supports_xmp(exiv2());
    case MetadataDomain::IPTC:
      return gexiv2_metadata_get_supports_iptc(exiv2());
    case MetadataDomain::UNKNOWN:
      break;
  }
  return false;
}

bool PhotoMetadata::has_tag(const std::string& tag) const {
  GError* error = nullptr;
  bool has = gexiv2_metadata_try_has_tag(exiv2(), tag.c_str(), &error);
  if (error) g_error_free(error);
  return has;
}

// Without a comparison the names come in the order gexiv2 lists them. Repeats are removed before
// sorting, and an unknown domain gives an empty list.
std::vector<std::string> PhotoMetadata::get_tags(MetadataDomain domain, const Comparison& compare) const {
  StrvPtr names;
  switch (domain) {
    case MetadataDomain::EXIF:
      names.reset(gexiv2_metadata_get_exif_tags(exiv2()));
      break;
    case MetadataDomain::XMP:
      names.reset(gexiv2_metadata_get_xmp_tags(exiv2()));
      break;
    case MetadataDomain::IPTC:
      names.reset(gexiv2_metadata_get_iptc_tags(exiv2()));
      break;
    case MetadataDomain::UNKNOWN:
      return {};
  }
  std::vector<std::string> result = unique_in_order(names.get());
  sort_by(result, compare);
  return result;
}

// Collects the domains unsorted and sorts once at the end. Without a comparison the order is
// therefore EXIF, then XMP, then IPTC.
std::vector<std::string> PhotoMetadata::get_all_tags(const Comparison& compare) const {
  std::vector<std::string> all;
  std::set<std::string> seen;
  for (MetadataDomain domain : {MetadataDomain::EXIF, MetadataDomain::XMP, MetadataDomain::IPTC})
    for (std::string& tag : get_tags(domain))
      if (seen.insert(tag).second) all.push_back(std::move(tag));
  sort_by(all, compare);
  return all;
}

namespace {

// For texts that belong to gexiv2's own tables: the text is copied and must not be freed, while
// the error, if any, is freed here. No text gives nullopt.
std::optional<std::string> static_text(const gchar* text, GError* error) {
  if (error) g_error_free(error);
  return text ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

std::optional<std::string> PhotoMetadata::get_tag_label(const std::string& tag) {
  GError* error = nullptr;
  const gchar* label = gexiv2_metadata_try_get_tag_label(tag.c_str(), &error);
  return static_text(label, error);
}

std::optional<std::string> PhotoMetadata::get_tag_description(const std::string& tag) {
  GError* error = nullptr;
  const gchar* description = gexiv2_metadata_try_get_tag_description(tag.c_str(), &error);
  return static_text(description, error);
}

// Failures are dropped silently, so removing a tag that is absent or unknown is no error for the
// caller.
void PhotoMetadata::remove_tag(const std::string& tag) {
  GError* error = nullptr;
  gexiv2_metadata_try_clear_tag(exiv2(), tag.c_str(), &error);
  if (error) g_error_free(error);
}

void PhotoMetadata::remove_tags(const std::vector<std::string>& tags) {
  for (const std::string& tag : tags) remove_tag(tag);
}

void PhotoMetadata::clear_domain(MetadataDomain domain) {
  switch (domain) {
    case MetadataDomain::EXIF:
      gexiv2_metadata_clear_exif(exiv2());
      break;
    case MetadataDomain::XMP:
      gexiv2_metadata_clear_xmp(exiv2());
      break;
    case MetadataDomain::IPTC:
      gexiv2_metadata_clear_iptc(exiv2());
      break;
    case MetadataDomain::UNKNOWN:
      break;
  }
}

void PhotoMetadata::clear() { gexiv2_metadata_clear(exiv2()); }

namespace {

// Whether gexiv2 writes the tag's values with their language first ('lang="x-default" text').
bool is_lang_alt(const std::string& tag) {
  if (!gexiv2_metadata_is_xmp_tag(tag.c_str())) return false;
  GError* error = nullptr;
  const gchar* type = gexiv2_metadata_try_get_tag_type(tag.c_str(), &error);
  if (error) g_error_free(error);
  return type && std::strcmp(type, "LangAlt") == 0;
}

// The text of one value of a language-alternative tag, without its 'lang="..." ' qualifier.
std::string without_language(std::string value) {
  if (value.starts_with("lang=\"")) {
    size_t end = value.find("\" ", 6);
    if (end != std::string::npos) value.erase(0, end + 2);
  }
  return value;
}

}  // namespace

// True only for an exact match with the marker; an absent marker counts as not UTF-8.
bool PhotoMetadata::iptc_is_utf8() const {
  GError* error = nullptr;
  GCharPtr marker(gexiv2_metadata_try_get_tag_string(exiv2(), IPTC_CHARACTER_SET_TAG, &error));
  if (error) g_error_free(error);
  return marker && IPTC_UTF8_MARKER == marker.get();
}

// Turns a value as gexiv2 hands it over into plain text. The IPTC conversion is for values that
// are neither valid UTF-8 nor marked as such; valid ones pass unchanged even without the marker.
// The marker is checked last because that takes another lookup in the metadata.
std::string PhotoMetadata::from_stored(const std::string& tag, const char* value) const {
  if (is_lang_alt(tag)) return without_language(value);
  // gexiv2 hands IPTC texts over as stored; only UTF-8 ones are marked as such.
  if (get_tag_domain(tag) == MetadataDomain::IPTC && !g_utf8_validate(value, -1, nullptr) && !iptc_is_utf8())
    return windows_1252_to_utf8(value);
  return value;
}

// Takes ownership of both the text and the error, so the getters can pass on what gexiv2 returned
// without freeing anything. A null text means no value.
std::optional<std::string> PhotoMetadata::owned_text(const std::string& tag, gchar* text, GError* error,
                                                     PrepareInputTextOptions options) const {
  GCharPtr holder(text);
  if (error) g_error_free(error);
  if (!text) return std::nullopt;
  return prepare_input_text(from_stored(tag, text), options, TEXT_LIMIT);
}

std::optional<std::string> PhotoMetadata::get_string(const std::string& tag,
                                                     PrepareInputTextOptions options) const {
  GError* error = nullptr;
  gchar* text = gexiv2_metadata_try_get_tag_string(exiv2(), tag.c_str(), &error);
  return owned_text(tag, text, error, options);
}

std::optional<std::string> PhotoMetadata::get_string_interpreted(const std::string& tag,
                                                                 PrepareInputTextOptions options) const {
  GError* error = nullptr;
  gchar* text = gexiv2_metadata_try_get_tag_interpreted_string(exiv2(), tag.c_str(), &error);
  return owned_text(tag, text, error, options);
}

// The order of the tags is their priority: the first that yields a text wins and the rest are not
// read.
std::optional<std::string> PhotoMetadata::get_first_string(const std::vector<std::string>& tags) const {
  for (const std::string& tag : tags)
    if (std::optional<std::string> value = get_string(tag)) return value;
  return std::nullopt;
}

std::optional<std::string> PhotoMetadata::get_first_string_interpreted(
    const std::vector<std::string>& tags) const {
  for (const std::string& tag : tags)
    if (std::optional<std::string> value = get_string_interpreted(tag)) return value;
  return std::nullopt;
}

// Duplicates are compared after preparation, so two stored values that differ only in what
// preparation removes count as one. The first occurrence keeps its place, and an absent tag gives
// an empty list.
std::vector<std::string> PhotoMetadata::get_string_multiple(const std::string& tag) const {
  GError* error = nullptr;
  StrvPtr values(gexiv2_metadata_try_get_tag_multiple(exiv2(), tag.c_str(), &error));
  if (error) g_error_free(error);
  std::vector<std::string> result;
  for (gchar** value = values.get(); value && *value; ++value) {
    std::optional<std::string> prepared =
        prepare_input_text(from_stored(tag, *value), PrepareInputTextOptions::DEFAULT, TEXT_LIMIT);
    if (prepared && std::find(result.begin(), result.end(), *prepared) == result.end())
      result.push_back(std::move(*prepared));
  }
  return result;
}

std::vector<std::string> PhotoMetadata::get_first_string_multiple(
    const std::vector<std::string>& tags) const {
  for (const std::string& tag : tags) {
    std::vector<std::string> values = get_string_multiple(tag);
    if (!values.empty()) return values;
  }
  return {};
}

// The result tells whether the tag exists, which the number alone cannot, as 0 is also a valid
// value. An error during conversion is dropped and does not turn the answer into false.
bool PhotoMetadata::get_long(const std::string& tag, int64_t& value) const {
  value = 0;
  if (!has_tag(tag)) return false;
  GError* error = nullptr;
  value = gexiv2_metadata_try_get_tag_long(exiv2(), tag.c_str(), &error);
  if (error) g_error_free(error);
  return true;
}

bool PhotoMetadata::get_first_long(const std::vector<std::string>& tags, int64_t& value) const {
  for (const std::string& tag : tags)
    if (get_long(tag, value)) return true;
  value = 0;
  return false;
}

// The output is assigned even when nothing is found, starting from 0/0, so callers should go by
// the return value. The gexiv2 call used is the one for EXIF tags.
bool PhotoMetadata::get_rational(const std::string& tag, MetadataRational& rational) const {
  gint numerator = 0, denominator = 0;
  GError* error = nullptr;
  bool found =
      gexiv2_metadata_try_get_exif_tag_rational(exiv2(), tag.c_str(), &numerator, &denominator, &error);
  if (error) g_error_free(error);
  rational = MetadataRational(numerator, denominator);
  return found;
}

bool PhotoMetadata::get_first_rational(const std::vector<std::string>& tags,
                                       MetadataRational& rational) const {
  for (const std::string& tag : tags)
    if (get_rational(tag, rational)) return true;
  // Also gives the output a defined value when the list of tags is empty and get_rational was not
  // called.
  rational = MetadataRational(0, 0);
  return false;
}

// The domain decides the format: XMP tags are parsed as XMP dates and the others left, unknown
// ones included, as EXIF dates. IPTC is not supported and gives nullopt, as does a text that
// cannot be parsed, after a warning.
std::optional<MetadataDateTime> PhotoMetadata::get_date_time(const std::string& tag) const {
  MetadataDomain domain = get_tag_domain(tag);
  if (domain == MetadataDomain::IPTC) return std::nullopt;
  std::optional<std::string> text = get_string(tag);
  if (!text) return std::nullopt;
  try {
    return domain == MetadataDomain::XMP ? MetadataDateTime::from_xmp(*text)
                                         : MetadataDateTime::from_exif(*text);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to read date/time %s from source %s: %s", tag.c_str(), source_name_.c_str(),
                 error.what().c_str());
    return std::nullopt;
  }
}

std::optional<MetadataDateTime> PhotoMetadata::get_first_date_time(
    const std::vector<std::string>& tags) const {
  for (const std::string& tag : tags)
    if (std::optional<MetadataDateTime> date_time = get_date_time(tag)) return date_time;
  return std::nullopt;
}

// A value that cannot be prepared is logged and skipped, leaving the tag as it was. Failures are
// reported through the log alone, so callers have no way to notice them.
void PhotoMetadata::set_string(const std::string& tag, const std::string& value,
                               PrepareInputTextOptions options) {
  std::optional<std::string> prepared = prepare_input_text(value, options, TEXT_LIMIT);
  if (!prepared) {
    HLOG_WARNING("Not setting tag %s to string %s: invalid UTF-8", tag.c_str(), value.c_str());
    return;
  }
  GError* error = nullptr;
  if (!gexiv2_metadata_try_set_tag_string(exiv2(), tag.c_str(), prepared->c_str(), &error))
    HLOG_WARNING("Unable to set tag %s to string %s from source %s", tag.c_str(), value.c_str(),
                 source_name_.c_str());
  if (error) g_error_free(error);
}

// Replaces the tag's values with those that could be prepared; an invalid one is logged and left
// out without stopping the others.
void PhotoMetadata::set_string_multiple(const std::string& tag, const std::vector<std::string>& values) {
  std::vector<std::string> prepared;
  for (const std::string& value : values) {
    std::optional<std::string> text = prepare_input_text(value, PrepareInputTextOptions::DEFAULT, -1);
    if (text)
      prepared.push_back(std::move(*text));
    else
      HLOG_WARNING("Unable to set string %s to %s: invalid UTF-8", value.c_str(), tag.c_str());
  }
  // With nothing usable to store, the old values stay. Passing an empty list is thus no way to
  // clear a tag; remove_tag does that.
  if (prepared.empty()) return;
  std::vector<const gchar*> array;
  // The pointers are gathered in a second loop, after prepared has stopped growing, because a
  // reallocation would move short strings and leave earlier pointers dangling.
  for (const std::string& text : prepared) array.push_back(text.c_str());
  array.push_back(nullptr);
  GError* error = nullptr;
  if (!gexiv2_metadata_try_set_tag_multiple(exiv2(), tag.c_str(), array.data(), &error))
    HLOG_WARNING("Unable to set %d strings to tag %s from source %s", static_cast<int>(prepared.size()),
                 tag.c_str(), source_name_.c_str());
  if (error) g_error_free(error);
}

void PhotoMetadata::set_long(const std::string& tag, int64_t value) {
  GError* error = nullptr;
  if (!gexiv2_metadata_try_set_tag_long(exiv2(), tag.c_str(), static_cast<glong>(value), &error))
    HLOG_WARNING("Unable to set tag %s to long %" PRId64 " from source %s", tag.c_str(), value,
                 source_name_.c_str());
  if (error) g_error_free(error);
}

void PhotoMetadata::set_rational(const std::string& tag, const MetadataRational& rational) {
  GError* error = nullptr;
  if (!gexiv2_metadata_try_set_exif_tag_rational(exiv2(), tag.c_str(), rational.numerator,
                                                 rational.denominator, &error))
    HLOG_WARNING("Unable to set tag %s to rational %s from source %s", tag.c_str(),
                 rational.to_string().c_str(), source_name_.c_str());
  if (error) g_error_free(error);
}

// Writes the date in the format of the tag's domain by way of set_string. IPTC and unknown tags
// are logged and left alone, matching get_date_time for IPTC.
void PhotoMetadata::set_date_time(const std::string& tag, const MetadataDateTime& date_time) {
  switch (MetadataDomain domain = get_tag_domain(tag)) {
    case MetadataDomain::EXIF:
      set_string(tag, date_time.get_exif_label());
      break;
    case MetadataDomain::XMP:
      set_string(tag, date_time.get_xmp_label());
      break;
    default:
      HLOG_WARNING("Cannot set date/time for %s from source %s: unsupported metadata domain %s", tag.c_str(),
                   source_name_.c_str(), value_name(domain).c_str());
  }
}

// ALL_DOMAINS writes each tag; the other options write only tags whose domain the photo already
// has. AT_LEAST_DEFAULT_DOMAIN falls back on the first tag's domain if that wrote nothing. For
// tags Exif.A, Xmp.B, Exif.C, a photo with XMP alone gets Xmp.B, and one with no metadata gets
// Exif.A and Exif.C.
void PhotoMetadata::set_all_generic(const std::vector<std::string>& tags, PhotoMetadataSetOption option,
                                    const Writer& write) {
  bool written = false;
  for (const std::string& tag : tags)
    if (option == PhotoMetadataSetOption::ALL_DOMAINS || has_domain(get_tag_domain(tag))) {
      write(tag);
      // Records that the writer was called, not that it succeeded: a failed set still prevents the
      // fallback.
      written = true;
    }
  if (option != PhotoMetadataSetOption::AT_LEAST_DEFAULT_DOMAIN || written || tags.empty()) return;
  MetadataDomain default_domain = get_tag_domain(tags.front());
  write(tags.front());
  for (size_t i = 1; i < tags.size(); ++i)
    if (get_tag_domain(tags[i]) == default_domain) write(tags[i]);
}

void PhotoMetadata::set_all_string(const std::vector<std::string>& tags, const std::string& value,
                                   PhotoMetadataSetOption option) {
  set_all_generic(tags, option, [&](const std::string& tag) { set_string(tag, value); });
}

void PhotoMetadata::set_all_string_multiple(const std::vector<std::string>& tags,
                                            const std::vector<std::string>& values,
                                            PhotoMetadataSetOption option) {
  set_all_generic(tags, option, [&](const std::string& tag) { set_string_multiple(tag, values); });
}

void PhotoMetadata::set_all_long(const std::vector<std::string>& tags, int64_t value,
                                 PhotoMetadataSetOption option) {
  set_all_generic(tags, option, [&](const std::string& tag) { set_long(tag, value); });
}

void PhotoMetadata::set_all_rational(const std::vector<std::string>& tags, const MetadataRational& rational,
                                     PhotoMetadataSetOption option) {
  set_all_generic(tags, option, [&](const std::string& tag) { set_rational(tag, rational); });
}

void PhotoMetadata::set_all_date_time(const std::vector<std::string>& tags, const MetadataDateTime& date_time,
                                      PhotoMetadataSetOption option) {
  set_all_generic(tags, option, [&](const std::string& tag) { set_date_time(tag, date_time); });
}

// Serializes libexif's parse into a new block, empty if there is none. To leave the thumbnail out,
// its pointer and size are taken off the shared object for the save and then put back.
std::vector<uint8_t> PhotoMetadata::flatten_exif(bool include_thumbnail) const {
  ExifData* exif = this->exif();
  if (!exif) return {};
  unsigned char* thumbnail = exif->data;
  unsigned int thumbnail_size = exif->size;
  if (!include_thumbnail) exif->data = nullptr, exif->size = 0;
  unsigned char* block = nullptr;
  unsigned int size = 0;
  exif_data_save_data(exif, &block, &size);
  // Restored at once, before the vector below may throw: exif_ still owns the thumbnail, which
  // would otherwise leak and be missing from later calls.
  exif->data = thumbnail, exif->size = thumbnail_size;
  std::vector<uint8_t> bytes;
  if (block && size > 0) bytes.assign(block, block + size);
  free(block);  // libexif's default allocator
  return bytes;
}

// Gives the thumbnail as gexiv2 holds it, or an empty vector if there is none. The buffer is a
// copy made for the caller and is released with g_free, which accepts null.
std::vector<uint8_t> PhotoMetadata::flatten_exif_preview() const {
  guint8* buffer = nullptr;
  gint size = 0;
  std::vector<uint8_t> bytes;
  if (gexiv2_metadata_get_exif_thumbnail(exiv2(), &buffer, &size) && buffer && size > 0)
    bytes.assign(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

// The thumbnail is held twice, once in each library's parse, and has to go from both; otherwise
// flatten_exif would still include it. Calling this without a thumbnail does no harm, as free
// accepts null.
void PhotoMetadata::remove_exif_thumbnail() {
  GError* error = nullptr;
  gexiv2_metadata_try_erase_exif_thumbnail(exiv2(), &error);
  if (error) g_error_free(error);
  if (ExifData* exif = this->exif()) {
    free(exif->data);  // libexif's default allocator
    // Without this reset, libexif would free the same memory again when the data is released.
    exif->data = nullptr;
    exif->size = 0;
  }
}

int PhotoMetadata::get_preview_count() const {
  GExiv2PreviewProperties** props = gexiv2_metadata_get_preview_properties(exiv2());
  int count = 0;
  while (props && props[count]) ++count;
  return count;
}

// Returns null for a number outside 0 to count - 1. The check comes before props is indexed and
// also covers a null list, for which the count is 0. The preview shares ownership of this object
// and notes its current generation, so reading new metadata makes it unusable.
std::shared_ptr<PhotoPreview> PhotoMetadata::get_preview(int number) {
  GExiv2PreviewProperties** props = gexiv2_metadata_get_preview_properties(exiv2());
  if (number < 0 || number >= get_preview_count()) return nullptr;
  return std::make_shared<PhotoMetadataInternalPhotoPreview>(shared_from_this(), number, props[number],
                                                             source_name_);
}
