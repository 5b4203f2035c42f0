#pragma once
// Our thin layer over the camera library: its failures as errors of one domain, owning holders for
// its objects, a context whose callbacks are overridable, and the file operations the import page
// needs. Every call blocks; the callers run them on a worker, one camera call at a time per camera.
#include <gphoto2/gphoto2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error-domain.h"

class PhotoMetadata;

namespace GPhoto {

// "gphoto_error-quark", always code 0.
const Halcyra::ErrorDomain& error_domain();
// The library's text for a result code.
std::string result_text(int result);
// "%s (%d)": the text, then the code.
std::string result_description(int result);
// Result 0 passes; anything else raises "[%d] Unable to %s: %s".
void check(int result, const std::string& operation);

// Around the calls that load the camera library's drivers or probe ports through them: the drivers
// keep a few bytes of each load and probe for good, which the sanitizer build would report as ours.
class DriverLoadScope {
 public:
  DriverLoadScope();
  ~DriverLoadScope();
  DriverLoadScope(const DriverLoadScope&) = delete;
  DriverLoadScope& operator=(const DriverLoadScope&) = delete;
};

struct ListDeleter {
  void operator()(CameraList* list) const { gp_list_free(list); }
};
using ListPtr = std::unique_ptr<CameraList, ListDeleter>;
ListPtr new_list();

// A camera object shared by everyone who talks to it; the library counts its references.
class CameraHandle {
 public:
  // Takes over one reference.
  explicit CameraHandle(::Camera* camera) : camera_(camera) {}
  ~CameraHandle();
  CameraHandle(const CameraHandle&) = delete;
  CameraHandle& operator=(const CameraHandle&) = delete;
  ::Camera* get() const { return camera_; }
  // The port's path ("usb:001,004", "disk:/media/card").
  std::string get_port_path() const;
  std::string get_model() const;

 private:
  ::Camera* camera_;
};
using CameraPtr = std::shared_ptr<CameraHandle>;

// A library context; the callbacks call the virtual operations, which do nothing by default.
class ContextWrapper {
 public:
  ContextWrapper();
  virtual ~ContextWrapper();
  ContextWrapper(const ContextWrapper&) = delete;
  ContextWrapper& operator=(const ContextWrapper&) = delete;

  GPContext* context = nullptr;

  virtual void idle() {}
  virtual void error(const std::string&) {}
  virtual void status(const std::string&) {}
  virtual void message(const std::string&) {}
  virtual void progress_start(float, const std::string&) {}
  virtual void progress_update(unsigned, float) {}
  virtual void progress_stop(unsigned) {}
};

// The file-information record; all zero when nothing was read.
using FileInfo = CameraFileInfo;

// False with an all-zero record for a folder of more than 255 or a name of more than 63 bytes.
bool get_info(ContextWrapper& context, const CameraHandle& camera, const std::string& folder,
              const std::string& filename, FileInfo& info);
// From the mounted file of a "disk:" camera; none otherwise or on any failure.
std::shared_ptr<PhotoMetadata> get_fallback_metadata(const CameraHandle& camera, const std::string& folder,
                                                     const std::string& filename);
void save_image(ContextWrapper& context, const CameraHandle& camera, const std::string& folder,
                const std::string& filename, const std::string& dest_path);
// None when the library does not hand the data out.
std::optional<std::vector<uint8_t>> load_file_into_buffer(ContextWrapper& context, const CameraHandle& camera,
                                                          const std::string& folder, const std::string& filename,
                                                          CameraFileType type);

struct Preview {
  std::vector<uint8_t> raw;
  // The JPEG stream's length: up to its end-of-image marker when that lies in the last bytes.
  size_t preview_length = 0;
};
// The camera's preview, else the last embedded preview of the mounted file; none when neither.
std::optional<Preview> load_preview(ContextWrapper& context, const CameraHandle& camera, const std::string& folder,
                                    const std::string& filename);
// Where the JPEG stream of `bytes` ends: after the last end-of-image marker among the last 32 bytes,
// else the whole count.
size_t preview_stream_length(const std::vector<uint8_t>& bytes);
std::shared_ptr<PhotoMetadata> load_metadata(ContextWrapper& context, const CameraHandle& camera,
                                             const std::string& folder, const std::string& filename);
// The library's result code.
int delete_file(ContextWrapper& context, const CameraHandle& camera, const std::string& folder,
                const std::string& filename);

}  // namespace GPhoto
