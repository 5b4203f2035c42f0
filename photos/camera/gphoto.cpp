/*
 * Turns the camera library's result codes and raw pointers into errors and owning objects, and
 * reads, saves and deletes files on a camera. Fetches go through get_file, which raises on
 * failure; load_preview and load_metadata catch that error and try the file on disk instead, which
 * works only for cameras mounted as a "disk:" port. The context passed along carries the library's
 * callbacks to the wrapper's virtual methods, so it must outlive the call that uses it.
 */
#include "photos/camera/gphoto.h"

#include <glibmm/fileutils.h>
#include <giomm/file.h>

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "common/log.h"
#include "common/printf.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/metadata/photo-preview.h"

namespace GPhoto {

namespace {

// Both limits count bytes, not characters, and are inclusive: a folder of 255 bytes passes and one
// of 256 is refused.
constexpr size_t MAX_FOLDER = 255;
constexpr size_t MAX_FILENAME = 63;

struct FileDeleter {
  void operator()(CameraFile* file) const { gp_file_unref(file); }
};
using FilePtr = std::unique_ptr<CameraFile, FileDeleter>;

[[noreturn]] void raise(const std::string& message) { error_domain().raise(0, message); }

// The file of that type in a new library file object.
FilePtr get_file(ContextWrapper& context, const CameraHandle& camera, const std::string& folder,
                 const std::string& filename, CameraFileType type) {
  CameraFile* raw = nullptr;
  if (int res = gp_file_new(&raw); res != GP_OK)
    raise(Halcyra::format("[%d] Error allocating camera file: %s", res, result_text(res).c_str()));
  // Owned before the fetch, so the raise below still releases the file object.
  FilePtr file(raw);
  if (int res = gp_camera_file_get(camera.get(), folder.c_str(), filename.c_str(), type, file.get(), context.context);
      res != GP_OK)
    raise(Halcyra::format("[%d] Error retrieving file object for %s/%s: %s", res, folder.c_str(), filename.c_str(),
                          result_text(res).c_str()));
  return file;
}

}  // namespace

const Halcyra::ErrorDomain& error_domain() {
  static const Halcyra::ErrorDomain domain("gphoto_error-quark");
  return domain;
}

// The library may have no text for a code; an empty string keeps null out of std::string and the
// "%s" formats.
std::string result_text(int result) {
  const char* text = gp_port_result_as_string(result);
  return text ? text : "";
}

std::string result_description(int result) { return Halcyra::format("%s (%d)", result_text(result).c_str(), result); }

// The operation is worded to follow "Unable to": new_list's "create camera list" gives "[-1]
// Unable to create camera list: ..." for result -1.
void check(int result, const std::string& operation) {
  if (result != GP_OK)
    raise(Halcyra::format("[%d] Unable to %s: %s", result, operation.c_str(), result_text(result).c_str()));
}

#if defined(__SANITIZE_ADDRESS__)
// Leak checking is switched off for the calling thread alone, so the scope has to begin and end on
// the thread that makes the driver calls. Scopes may nest, as the sanitizer counts the calls.
DriverLoadScope::DriverLoadScope() { __lsan_disable(); }
DriverLoadScope::~DriverLoadScope() { __lsan_enable(); }
#else
DriverLoadScope::DriverLoadScope() = default;
DriverLoadScope::~DriverLoadScope() = default;
#endif

ListPtr new_list() {
  CameraList* list = nullptr;
  check(gp_list_new(&list), "create camera list");
  return ListPtr(list);
}

// Gives back the one reference the constructor took over; other holders of the camera object keep
// theirs.
CameraHandle::~CameraHandle() { gp_camera_unref(camera_); }

// Empty on any failure, which callers testing for a prefix such as "disk:" simply see as no match.
// The path is copied out, so the result does not depend on the port info.
std::string CameraHandle::get_port_path() const {
  GPPortInfo info;
  if (gp_camera_get_port_info(camera_, &info) != GP_OK) return {};
  char* path = nullptr;
  if (gp_port_info_get_path(info, &path) != GP_OK || !path) return {};
  return path;
}

std::string CameraHandle::get_model() const {
  CameraAbilities abilities;
  if (gp_camera_get_abilities(camera_, &abilities) != GP_OK) return {};
  return abilities.model;
}

namespace {

ContextWrapper* self_of(void* data) { return static_cast<ContextWrapper*>(data); }

}  // namespace

// Every callback is registered with `this` as its data, which is why the wrapper can't be copied:
// a copy's context would still call the original object. Null texts are dropped before they could
// become a std::string.
ContextWrapper::ContextWrapper() : context(gp_context_new()) {
  gp_context_set_idle_func(context, [](GPContext*, void* data) { self_of(data)->idle(); }, this);
  gp_context_set_error_func(
      context, [](GPContext*, const char* text, void* data) { if (text) self_of(data)->error(text); }, this);
  gp_context_set_status_func(
      context, [](GPContext*, const char* text, void* data) { if (text) self_of(data)->status(text); }, this);
  gp_context_set_message_func(
      context, [](GPContext*, const char* text, void* data) { if (text) self_of(data)->message(text); }, this);
  gp_context_set_progress_funcs(
      context,
      [](GPContext*, float target, const char* text, void* data) -> unsigned {
        if (text) self_of(data)->progress_start(target, text);
        // The library passes this id back to the update and stop callbacks, so overrides see id 0
        // for every operation and can't tell two apart by it.
        return 0;
      },
      [](GPContext*, unsigned id, float current, void* data) { self_of(data)->progress_update(id, current); },
      [](GPContext*, unsigned id, void* data) { self_of(data)->progress_stop(id); }, this);
}

ContextWrapper::~ContextWrapper() { gp_context_unref(context); }

bool get_info(ContextWrapper& context, const CameraHandle& camera, const std::string& folder,
              const std::string& filename, FileInfo& info) {
  // Cleared first, so that the early return for overlong names leaves a zeroed record too.
  std::memset(&info, 0, sizeof info);
  if (folder.size() > MAX_FOLDER || filename.size() > MAX_FILENAME) return false;
  if (int res = gp_camera_file_get_info(camera.get(), folder.c_str(), filename.c_str(), &info, context.context);
      res != GP_OK) {
    // The failed call may have filled part of the record; a caller that catches the error must not
    // find half an answer.
    std::memset(&info, 0, sizeof info);
    raise(Halcyra::format("[%d] Error retrieving file information for %s/%s: %s", res, folder.c_str(),
                          filename.c_str(), result_text(res).c_str()));
  }
  return true;
}

std::shared_ptr<PhotoMetadata> get_fallback_metadata(const CameraHandle& camera, const std::string& folder,
                                                     const std::string& filename) {
  const std::string port = camera.get_port_path();
  if (port.rfind("disk:", 0) != 0) return nullptr;
  // Skips the five characters of "disk:": port "disk:/media/card", folder "/DCIM" and name "a.jpg"
  // give "/media/card/DCIM/a.jpg".
  const std::string path = port.substr(5) + folder + "/" + filename;
  try {
    auto metadata = PhotoMetadata::create();
    metadata->read_from_file(Gio::File::create_for_path(path));
    return metadata;
  } catch (const Glib::Error&) {
    return nullptr;
  }
}

void save_image(ContextWrapper& context, const CameraHandle& camera, const std::string& folder,
                const std::string& filename, const std::string& dest_path) {
  FilePtr file = get_file(context, camera, folder, filename, GP_FILE_TYPE_NORMAL);
  if (int res = gp_file_save(file.get(), dest_path.c_str()); res != GP_OK)
    raise(Halcyra::format("[%d] Error copying file %s/%s to %s: %s", res, folder.c_str(), filename.c_str(),
                          dest_path.c_str(), result_text(res).c_str()));
}

// A failed fetch raises, while a fetch that succeeds without handing out data returns none. The
// two loaders below rely on the difference, as only the raise sends them to the fallback.
std::optional<std::vector<uint8_t>> load_file_into_buffer(ContextWrapper& context, const CameraHandle& camera,
                                                          const std::string& folder, const std::string& filename,
                                                          CameraFileType type) {
  FilePtr file = get_file(context, camera, folder, filename, type);
  const char* data = nullptr;
  unsigned long size = 0;
  if (gp_file_get_data_and_size(file.get(), &data, &size) != GP_OK || !data) return std::nullopt;
  // Copied because the data belongs to the file object, which is released on return.
  return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + size);
}

size_t preview_stream_length(const std::vector<uint8_t>& bytes) {
  const size_t count = bytes.size();
  // Below this size count - 31 could reach zero or wrap around, and the unsigned loop would then
  // not end properly. From 33 bytes up the lower bound is at least 2.
  if (count <= 32) return count;
  // Runs backwards so the last marker wins. For 100 bytes pos goes from 98 down to 69; a marker at
  // 90 and 91 gives length 92, leaving 8 trailing bytes out.
  for (size_t pos = count - 2; pos >= count - 31; --pos)
    if (bytes[pos] == 0xFF && bytes[pos + 1] == 0xD9) return pos + 2;
  return count;
}

std::optional<Preview> load_preview(ContextWrapper& context, const CameraHandle& camera, const std::string& folder,
                                    const std::string& filename) {
  std::optional<std::vector<uint8_t>> bytes;
  try {
    bytes = load_file_into_buffer(context, camera, folder, filename, GP_FILE_TYPE_PREVIEW);
  } catch (const Glib::Error&) {
    auto metadata = get_fallback_metadata(camera, folder, filename);
    if (!metadata || metadata->get_preview_count() == 0) return std::nullopt;
    // Previews are indexed from zero, so the count check above is what keeps this index valid.
    bytes = metadata->get_preview(metadata->get_preview_count() - 1)->flatten();
  }
  if (!bytes || bytes->empty()) return std::nullopt;
  Preview preview;
  // Only the length is adjusted; raw keeps the trailing bytes too. Length and log line both need
  // the buffer, so they come before the move empties it.
  preview.preview_length = preview_stream_length(*bytes);
  if (preview.preview_length != bytes->size()) HLOG_DEBUG("Adjusted length of thumbnail for: %s", filename.c_str());
  preview.raw = std::move(*bytes);
  return preview;
}

std::shared_ptr<PhotoMetadata> load_metadata(ContextWrapper& context, const CameraHandle& camera,
                                             const std::string& folder, const std::string& filename) {
  std::optional<std::vector<uint8_t>> bytes;
  try {
    bytes = load_file_into_buffer(context, camera, folder, filename, GP_FILE_TYPE_EXIF);
  } catch (const Glib::Error&) {
    // Unlike the preview, the mounted file's metadata is returned as read, since there is no
    // segment left to parse.
    return get_fallback_metadata(camera, folder, filename);
  }
  if (!bytes || bytes->empty()) return nullptr;
  auto metadata = PhotoMetadata::create();
  metadata->read_from_app1_segment(*bytes);
  return metadata;
}

// Returns the code instead of raising, so the caller can log a failed deletion and carry on with
// other files.
int delete_file(ContextWrapper& context, const CameraHandle& camera, const std::string& folder,
                const std::string& filename) {
  return gp_camera_file_delete(camera.get(), folder.c_str(), filename.c_str(), context.context);
}

}  // namespace GPhoto
