#pragma once
// Reading a camera for its import page: every importable file of every storage, RAW files paired
// with their JPEG twins, and each file's preview and metadata. Plain camera calls, run on the
// camera worker; the page builds its sources from the result on the main loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/camera/gphoto.h"
#include "photos/formats/photo-file-format.h"
#include "photos/imaging/pixbuf-ptr.h"

class PhotoMetadata;

namespace CameraScan {

struct File {
  bool is_video = false;
  PhotoFileFormat format = PhotoFileFormat::UNKNOWN;
  int fsid = 0;
  std::string folder;
  std::string fulldir;
  std::string filename;
  uint64_t filesize = 0;
  int64_t mtime = 0;
  // Loaded after pairing: the preview (of the twin when paired), its checksum and the metadata.
  PixbufPtr preview;
  std::optional<std::string> preview_md5;
  std::shared_ptr<PhotoMetadata> metadata;
  std::optional<std::string> exif_md5;
  // The JPEG twin of a RAW file.
  std::unique_ptr<File> associated;
};

struct Result {
  int result = GP_OK;
  std::optional<std::string> error;
  std::vector<File> files;
};

// What a scan tells while it runs, called on the thread that scans; any may be empty.
struct Progress {
  std::function<void()> file_found;
  // Before the first preview, with the number of files to load.
  std::function<void(size_t total)> loading_started;
  std::function<void(const std::string& name)> loading;
  std::function<void(size_t loaded, size_t total)> loaded;
};

// Lists, pairs and loads; the camera must be initialised.
Result scan(GPhoto::ContextWrapper& context, const GPhoto::CameraHandle& camera, const std::string& camera_name,
            const Progress& progress = {});

// Pairs a RAW file with the JPEG of the same base name beside it (the next, or else the previous,
// element), removing the JPEG from the list. The index is not moved back after a removal.
void auto_match_raw_jpeg(std::vector<File>& files);

// The camera lock: the fake of a test may stand in for the library.
int camera_init(GPhoto::ContextWrapper& context, const GPhoto::CameraHandle& camera);
int camera_exit(GPhoto::ContextWrapper& context, const GPhoto::CameraHandle& camera);
// Test-only: answers camera_init instead of the library when set.
void set_camera_init_override(std::function<int(const GPhoto::CameraHandle&)> fake);

}  // namespace CameraScan
