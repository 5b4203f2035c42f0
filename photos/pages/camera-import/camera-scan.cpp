/*
 * Reads a camera in two passes: scan() first lists the files of each storage through Scanner, then
 * loads previews and metadata for what was found. Pairing runs between the passes, so a twin is
 * folded into its RAW file before the files are counted and loaded. Scanner writes into the Result
 * it shares with scan(), and out.result is how a failure deep in the recursion reaches the caller.
 * Errors on a single preview or metadata block are logged and leave that field empty.
 */
#include "photos/pages/camera-import/camera-scan.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include "common/log.h"
#include "photos/camera/import-source.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/util/checksum.h"
#include "photos/util/file-utilities.h"
#include "photos/video/video-reader.h"

namespace CameraScan {

namespace {

constexpr int PREVIEW_SCALE = 128;

// A function-local static, built on first use. While it is empty, camera_init() and camera_exit()
// go to the library.
std::function<int(const GPhoto::CameraHandle&)>& init_override() {
  static std::function<int(const GPhoto::CameraHandle&)> fake;
  return fake;
}

// Holds references only, so it must not outlive the arguments and the Result of the scan() call
// that builds it.
struct Scanner {
  GPhoto::ContextWrapper& context;
  const GPhoto::CameraHandle& camera;
  const std::string& camera_name;
  Result& out;
  const Progress& progress;

  std::optional<std::string> fulldir(int fsid, const std::string& folder) {
    return CameraPaths::get_fulldir(camera, camera_name, fsid, folder);
  }

  // Keeps its failures out of out.result: a storage without the parent folder is normal while
  // probing and must not end the scan. Names are compared with their case, which is why the probe
  // table lists both spellings.
  bool check_directory_exists(int fsid, const std::string& parent, const std::string& name) {
    const auto dir = fulldir(fsid, parent);
    if (!dir) return false;
    GPhoto::ListPtr list;
    try {
      list = GPhoto::new_list();
    } catch (const Glib::Error&) {
      return false;
    }
    if (gp_camera_folder_list_folders(camera.get(), dir->c_str(), list.get(), context.context) != GP_OK) return false;
    for (int i = 0; i < gp_list_count(list.get()); ++i) {
      const char* entry = nullptr;
      if (gp_list_get_name(list.get(), i, &entry) == GP_OK && entry && name == entry) return true;
    }
    return false;
  }

  // The names of the files or the subfolders of `dir`, in the camera's order; none stops the
  // refresh, and a folder that cannot be listed is skipped.
  std::optional<std::vector<std::string>> list(const std::string& dir, bool folders) {
    const char* kind = folders ? "folder" : "file";
    CameraList* raw = nullptr;
    // The outcome has two forms. No value means that the refresh must stop and out.result holds
    // the reason; an empty vector means that there is nothing to read here and the walk goes on.
    out.result = gp_list_new(&raw);
    if (out.result != GP_OK) {
      HLOG_WARNING("Unable to create %s list: %s", kind, GPhoto::result_description(out.result).c_str());
      return std::nullopt;
    }
    GPhoto::ListPtr list(raw);
    out.result = folders ? gp_camera_folder_list_folders(camera.get(), dir.c_str(), list.get(), context.context)
                         : gp_camera_folder_list_files(camera.get(), dir.c_str(), list.get(), context.context);
    if (out.result != GP_OK) {
      HLOG_WARNING("Unable to list %ss in %s: %s", kind, dir.c_str(), GPhoto::result_description(out.result).c_str());
      // Cleared because scan() judges the whole run by this field; the code left by one unreadable
      // folder would discard the files of the others.
      out.result = GP_OK;
      return std::vector<std::string>{};
    }
    std::vector<std::string> names;
    for (int i = 0; i < gp_list_count(list.get()); ++i) {
      const char* name = nullptr;
      out.result = gp_list_get_name(list.get(), i, &name);
      if (out.result != GP_OK || !name) {
        if (folders)
          HLOG_WARNING("Unable to get name of folder %d: %s", i, GPhoto::result_description(out.result).c_str());
        else
          HLOG_WARNING("Unable to get the name of file %d in %s: %s", i, dir.c_str(),
                       GPhoto::result_description(out.result).c_str());
        // A null name can come with GP_OK. Without an error code here the recursion would stop
        // while scan() took the result for a success.
        if (out.result == GP_OK) out.result = GP_ERROR;
        return std::nullopt;
      }
      names.push_back(name);
    }
    return names;
  }

  // False stops the refresh.
  bool enumerate_files(int fsid, const std::string& folder) {
    // Lists the folder's own files before it descends, so files of one folder follow each other in
    // out.files, as the pairing of neighbours needs.
    const auto dir = fulldir(fsid, folder);
    if (!dir) {
      HLOG_WARNING("Skipping enumerating %s: invalid folder name", folder.c_str());
      return true;
    }
    const auto names = list(*dir, false);
    if (!names) return false;
    for (const std::string& filename : *names) {
      GPhoto::FileInfo info;
      try {
        if (!GPhoto::get_info(context, camera, *dir, filename, info)) {
          HLOG_DEBUG("Skipping import of %s/%s: name too long", dir->c_str(), filename.c_str());
          continue;
        }
      } catch (const Glib::Error& error) {
        HLOG_WARNING("Error while enumerating files in %s: %s", dir->c_str(), error.what().c_str());
        // scan.error takes precedence over the result code in the page's message, so the text of
        // the exception is what the user reads.
        out.error = error.what();
        out.result = GP_ERROR;
        return false;
      }
      // The fields mask says which members the camera filled in; without the type bit,
      // info.file.type must not be read.
      if (!(info.file.fields & GP_FILE_INFO_TYPE)) {
        HLOG_DEBUG("Skipping %s/%s: No file (file=%02Xh)", dir->c_str(), filename.c_str(), unsigned(info.file.fields));
        continue;
      }
      File file;
      file.is_video = VideoReader::is_supported_video_filename(filename);
      if (!file.is_video) {
        // The type the camera reports is tried first and the file extension second. Videos skip
        // both, as their name has already decided, and keep the format UNKNOWN.
        file.format = photo_file_format_from_gphoto_type(info.file.type);
        if (file.format == PhotoFileFormat::UNKNOWN) file.format = photo_file_format_get_by_basename_extension(filename);
        if (file.format == PhotoFileFormat::UNKNOWN) {
          HLOG_DEBUG("Skipping %s/%s: Not a supported file extension (%s)", dir->c_str(), filename.c_str(),
                     info.file.type);
          continue;
        }
      }
      file.fsid = fsid;
      file.folder = folder;
      file.fulldir = *dir;
      file.filename = filename;
      file.filesize = info.file.size;
      file.mtime = info.file.mtime;
      out.files.push_back(std::move(file));
      if (progress.file_found) progress.file_found();
    }
    const auto folders = list(*dir, true);
    if (!folders) return false;
    // The recursion passes on the folder without the storage part, and fulldir() adds that anew at
    // each level. For a folder /DCIM with a subfolder 100MEDIA, the next call gets /DCIM/100MEDIA
    // and the same fsid.
    for (const std::string& name : *folders) {
      if (!enumerate_files(fsid, CameraPaths::append_path(folder, name))) return false;
    }
    return true;
  }
};

// The stream reads the caller's bytes without copying them, so it is released before they can go
// away. The image is fitted into a square of PREVIEW_SCALE with its proportions kept: 1600x1200
// becomes 128x96. A GError is handed to Glib::Error, which frees it.
PixbufPtr decode_preview(const std::vector<uint8_t>& bytes) {
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream_at_scale(stream, PREVIEW_SCALE, PREVIEW_SCALE, TRUE, nullptr, &error);
  g_object_unref(stream);
  if (error) {
    Glib::Error caught(error);
    throw caught;
  }
  return PixbufPtr::adopt(pixbuf);
}

void load_preview_and_metadata(GPhoto::ContextWrapper& context, const GPhoto::CameraHandle& camera, File& file) {
  if (!file.is_video) {
    try {
      file.metadata = GPhoto::load_metadata(context, camera, file.fulldir, file.filename);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to fetch metadata for %s/%s: %s", file.fulldir.c_str(), file.filename.c_str(),
                   error.what().c_str());
    }
    if (file.metadata) {
      // A photo without EXIF data keeps exif_md5 unset, so it is not given the checksum of an
      // empty block.
      const auto exif = file.metadata->flatten_exif(false);
      if (!exif.empty()) file.exif_md5 = md5_binary(exif);
    }
  }
  // For a pair the JPEG twin supplies the picture, while the metadata and EXIF checksum above come
  // from the RAW file itself.
  const File& preview_of = file.associated ? *file.associated : file;
  try {
    if (auto preview = GPhoto::load_preview(context, camera, preview_of.fulldir, preview_of.filename)) {
      file.preview = decode_preview(preview->raw);
      // Just the first preview_length bytes go into the checksum, and a length of 0 leaves it
      // unset.
      if (preview->preview_length > 0)
        file.preview_md5 = md5_binary(std::span(preview->raw.data(), preview->preview_length));
    }
  } catch (const Glib::Error& error) {
    // A video without a preview is expected and passes silently; the page shows a badge in its
    // place.
    if (!file.is_video)
      HLOG_WARNING("Unable to fetch preview for %s/%s: %s", file.fulldir.c_str(), file.filename.c_str(),
                   error.what().c_str());
  }
  if (file.associated) {
    try {
      file.associated->metadata =
          GPhoto::load_metadata(context, camera, file.associated->fulldir, file.associated->filename);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to fetch metadata for %s/%s: %s", file.associated->fulldir.c_str(),
                   file.associated->filename.c_str(), error.what().c_str());
    }
    file.associated->preview = file.preview;
    file.associated->preview_md5 = file.preview_md5;
  }
}

// The storages' folders where cameras keep their files, in the order they are read.
constexpr std::pair<const char*, const char*> PROBES[] = {
    {"/", "DCIM"},         {"/", "dcim"},         {"/PRIVATE/", "AVCHD"}, {"/private/", "avchd"},
    {"/", "AVCHD"},        {"/", "avchd"},        {"/PRIVATE/", "SONY"},  {"/private/", "sony"},
    {"/", "MP_ROOT"},      {"/", "mp_root"},
};

}  // namespace

void set_camera_init_override(std::function<int(const GPhoto::CameraHandle&)> fake) {
  init_override() = std::move(fake);
}

int camera_init(GPhoto::ContextWrapper& context, const GPhoto::CameraHandle& camera) {
  if (init_override()) return init_override()(camera);
  return gp_camera_init(camera.get(), context.context);
}

// With a fake installed the library never initialised the camera, so there is nothing to release.
int camera_exit(GPhoto::ContextWrapper& context, const GPhoto::CameraHandle& camera) {
  if (init_override()) return GP_OK;
  return gp_camera_exit(camera.get(), context.context);
}

void auto_match_raw_jpeg(std::vector<File>& files) {
  for (size_t i = 0; i < files.size(); ++i) {
    File& current = files[i];
    if (current.is_video || current.format != PhotoFileFormat::RAW) continue;
    const std::string base = disassemble_filename(current.filename).first;
    // A twin must be a JFIF photo whose name without extension is equal, case included. IMG_1.JPG
    // fits IMG_1.CR2, but IMG_2.JPG does not.
    auto twin_of = [&](size_t j) {
      return !files[j].is_video && files[j].format == PhotoFileFormat::JFIF &&
             disassemble_filename(files[j].filename).first == base;
    };
    std::optional<size_t> candidate;
    if (i + 1 < files.size() && twin_of(i + 1)) candidate = i + 1;
    if (i > 0 && twin_of(i - 1)) candidate = i - 1;
    if (!candidate) continue;
    HLOG_DEBUG("Found RAW+JPEG pair: %s and %s", current.filename.c_str(), files[*candidate].filename.c_str());
    // The twin is moved out before its slot is erased. The erase shifts later elements, and for a
    // twin at i - 1 the RAW file too, so current must not be used after it.
    current.associated = std::make_unique<File>(std::move(files[*candidate]));
    files.erase(files.begin() + static_cast<std::ptrdiff_t>(*candidate));
  }
}

Result scan(GPhoto::ContextWrapper& context, const GPhoto::CameraHandle& camera, const std::string& camera_name,
            const Progress& progress) {
  Result out;
  Scanner scanner{context, camera, camera_name, out, progress};
  CameraStorageInformation* storages = nullptr;
  int count = 0;
  out.result = gp_camera_get_storageinfo(camera.get(), &storages, &count, context.context);
  // Only the number of storages is used; the array that the library allocated belongs to the
  // caller and is freed at once, also after a failure, when it may be null.
  free(storages);
  if (out.result == GP_OK) {
    for (int fsid = 0; fsid < count; ++fsid) {
      bool found = false;
      for (const auto& [parent, name] : PROBES)
        if (scanner.check_directory_exists(fsid, parent, name)) {
          found = true;
          scanner.enumerate_files(fsid, CameraPaths::append_path(parent, name));
        }
      // A storage with none of the known folders is read from its root. If that stops with an
      // error, the remaining storages are not tried.
      if (!found && !scanner.enumerate_files(fsid, "/")) break;
    }
  }
  if (out.result != GP_OK) return out;
  // Pairing precedes the total, so a RAW file and its twin count as one: four files that form two
  // pairs are announced as 2.
  auto_match_raw_jpeg(out.files);
  if (progress.loading_started) progress.loading_started(out.files.size());
  size_t loaded = 0;
  for (File& file : out.files) {
    // The tile's name: a photo's title comes with its metadata, not read yet.
    if (progress.loading) progress.loading(file.filename);
    load_preview_and_metadata(context, camera, file);
    if (progress.loaded) progress.loaded(++loaded, out.files.size());
  }
  return out;
}

}  // namespace CameraScan
