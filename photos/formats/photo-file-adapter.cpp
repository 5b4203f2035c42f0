/*
 * Carries out the reads and saves that the formats share, on top of the image loader. GdkReader's
 * reads go in a fixed order: the declared size is checked, then the file's completeness, and only
 * then are pixels decoded, with check_complete and decode_at_size left for a format to override.
 * Failures leave as exceptions, with the loader's GError handed over to them. save_pixbuf works
 * the other way round, letting the loader's saver encode into a file opened here.
 */
#include "photo-file-adapter.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <giomm/error.h>
#include <glibmm/fileutils.h>

#include "common/log.h"
#include "common/printf.h"
#include "photos/formats/photo-file-format-driver.h"
#include "photos/imaging/image-utilities.h"

// stat follows links, so a link counts as what it points to. A directory, or a path that stat
// fails on for whatever reason, counts as not existing.
bool PhotoFileAdapter::file_exists() const {
  struct stat info {};
  return stat(filepath_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Glib::RefPtr<Gio::File> PhotoFileAdapter::get_file() const {
  // Without the lock two worker threads could both find the pointer empty and assign it at the
  // same time.
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!file_) file_ = Gio::File::create_for_path(filepath_);
  return file_;
}

// The fallback for a reader with no scaled decode of its own: it holds the full picture in memory
// before resizing it.
PixbufPtr PhotoFileReader::scaled_read(const Dimensions&, const Dimensions& scaled) {
  PixbufPtr full = unscaled_read();
  Dimensions target = scaled;
  return resize_pixbuf(full.get(), target, GDK_INTERP_BILINEAR);
}

std::shared_ptr<PhotoFileWriter> PhotoFileReader::create_writer() const {
  return photo_file_format_create_writer(get_file_format(), get_filepath());
}

std::shared_ptr<PhotoFileMetadataWriter> PhotoFileReader::create_metadata_writer() const {
  return photo_file_format_create_metadata_writer(get_file_format(), get_filepath());
}

std::shared_ptr<PhotoFileReader> PhotoFileWriter::create_reader() const {
  return photo_file_format_create_reader(get_file_format(), get_filepath());
}

std::shared_ptr<PhotoFileReader> PhotoFileMetadataWriter::create_reader() const {
  return photo_file_format_create_reader(get_file_format(), get_filepath());
}

namespace {

PixbufPtr loaded(GdkPixbuf* pixbuf, GError* error) {
  if (!pixbuf) {
    // Glib::Error takes over the GError and frees it, so it must not be freed here as well. The
    // second throw covers a null pixbuf that came without an error.
    if (error) throw Glib::Error(error);
    throw Gio::Error(Gio::Error::FAILED, "The image could not be decoded");
  }
  return PixbufPtr::adopt(pixbuf);
}

}  // namespace

std::shared_ptr<PhotoMetadata> GdkReader::read_metadata() {
  auto metadata = PhotoMetadata::create();
  metadata->read_from_file(get_file());
  return metadata;
}

void refuse_oversized_image(const std::string& path, int width, int height) {
  // Widened before multiplying: 50000 × 50000 is 2,500,000,000, which overflows a 32-bit int and
  // could slip under the bound. 25000 × 25000, at 625,000,000, is refused too.
  if (static_cast<int64_t>(width) * height <= MAX_DECODED_PIXELS) return;
  throw Glib::Error(GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                    Halcyra::format("%s declares %d × %d pixels, more than can be decoded", path.c_str(),
                                    width, height));
}

std::optional<Dimensions> GdkReader::check_declared_size() const {
  // The loader reads no further than the header for this.
  int width = 0, height = 0;
  // An unreadable header is not raised here, as this call gives no reason for it; the decode that
  // follows reports its own error.
  if (!gdk_pixbuf_get_file_info(get_filepath().c_str(), &width, &height)) return std::nullopt;
  refuse_oversized_image(get_filepath(), width, height);
  return Dimensions(width, height);
}

PixbufPtr GdkReader::unscaled_read() {
  // Called for its exception alone; the size is not needed.
  check_declared_size();
  check_complete();
  // Through the loader, unscaled: the image library's whole-file read hands a TIFF's descriptor to
  // the TIFF library, which closes it before the image library closes it again, and that second
  // close can take a descriptor another thread has just opened (a metadata read, the database).
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(get_filepath().c_str(), -1, -1, FALSE, &error);
  return loaded(pixbuf, error);
}

PixbufPtr GdkReader::scaled_read(const Dimensions&, const Dimensions& scaled) {
  std::optional<Dimensions> declared = check_declared_size();
  check_complete();
  // The size passed on is the one read from the file, not the caller's `full`. When the loader
  // could not tell it, decode_at_size gets a default Dimensions instead.
  return decode_at_size(declared.value_or(Dimensions()), scaled);
}

PixbufPtr GdkReader::decode_at_size(const Dimensions&, const Dimensions& scaled) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_file_at_scale(get_filepath().c_str(), scaled.width, scaled.height, FALSE, &error);
  return loaded(pixbuf, error);
}

void save_pixbuf(GdkPixbuf* pixbuf, const std::string& path, const char* saver,
                 const std::vector<std::pair<const char*, std::string>>& options) {
  std::vector<char*> keys, values;
  // Bound by reference on purpose: the pointers collected must lead into `options`, which outlives
  // the save, and not into a copy that ends with each turn of the loop. The saver finds the end of
  // both arrays by the closing nulls.
  for (const auto& [key, value] : options) {
    keys.push_back(const_cast<char*>(key));
    values.push_back(const_cast<char*>(value.c_str()));
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // Written through a file of ours, so that a write the system refuses (a full disk) is said as
  // the system says it, not as the saver's codec guesses it.
  struct Output {
    FILE* file;
    int failure = 0;
  } output{std::fopen(path.c_str(), "wb")};
  if (!output.file) {
    // Kept at once, since building the message may itself change errno.
    const int code = errno;
    throw Glib::FileError(Glib::FileError::Code(g_file_error_from_errno(code)),
                          "Unable to create " + path + ": " + g_strerror(code));
  }
  // Captures nothing, so that it converts to the plain function pointer the loader wants; the file
  // arrives through `data`.
  const auto put = [](const gchar* bytes, gsize count, GError** error, gpointer data) -> gboolean {
    auto* out = static_cast<Output*>(data);
    if (std::fwrite(bytes, 1, count, out->file) == count) return TRUE;
    // A failure of 0 means none, so EIO stands in where errno was not set.
    out->failure = errno ? errno : EIO;
    g_set_error_literal(error, G_FILE_ERROR, g_file_error_from_errno(out->failure), g_strerror(out->failure));
    return FALSE;
  };
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save_to_callbackv(pixbuf, put, &output, saver, keys.data(), values.data(), &error);
  // fwrite may only have filled the buffer, so a full disk can show first at this flush or at the
  // close below.
  if (saved && (std::fflush(output.file) != 0 || std::ferror(output.file))) output.failure = errno ? errno : EIO;
  // The file is closed on every path, but a failed close counts only if nothing went wrong before
  // it, so that the first cause is the one reported.
  if (std::fclose(output.file) != 0 && saved && !output.failure) output.failure = errno;
  // The system's reason goes before the saver's, whose error is freed here because no exception
  // takes it over. What remains below is a refusal by the saver itself.
  if (output.failure) {
    if (error) g_error_free(error);
    throw Glib::FileError(Glib::FileError::Code(g_file_error_from_errno(output.failure)),
                          "Unable to write " + path + ": " + g_strerror(output.failure));
  }
  if (!saved) {
    if (error) throw Glib::Error(error);
    throw Gio::Error(Gio::Error::FAILED, "Unable to save " + path);
  }
}
