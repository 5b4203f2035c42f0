#pragma once
// What stands behind each format: the properties (names, extensions, MIME types) and the driver,
// the factory of everything that touches a file of that format. One instance of each per format.
#include <giomm/file.h>

#include <memory>
#include <string>
#include <vector>

#include "photos/formats/photo-file-format.h"

class PhotoFileFormatProperties {
 public:
  virtual ~PhotoFileFormatProperties() = default;

  virtual PhotoFileFormat get_file_format() const = 0;
  virtual PhotoFileFormatFlags get_flags() const { return PhotoFileFormatFlags::NONE; }
  // Case-insensitive.
  virtual bool is_recognized_extension(const std::string& ext) const;
  virtual std::string get_default_extension() const = 0;
  virtual std::vector<std::string> get_known_extensions() const = 0;
  virtual std::string get_default_mime_type() const = 0;
  virtual std::vector<std::string> get_mime_types() const = 0;
  virtual std::string get_user_visible_name() const = 0;

  // The file itself when its extension is one of this format's, else its sibling named with the
  // default extension: pic.png becomes pic.jpg for JPEG, pic.JPEG stays.
  Glib::RefPtr<Gio::File> convert_file_extension(const Glib::RefPtr<Gio::File>& file) const;
};

class PhotoFileFormatDriver {
 public:
  virtual ~PhotoFileFormatDriver() = default;

  virtual std::shared_ptr<PhotoFileFormatProperties> get_properties() const = 0;
  virtual std::shared_ptr<PhotoFileReader> create_reader(const std::string& filepath) const = 0;
  virtual std::shared_ptr<PhotoMetadata> create_metadata() const;
  virtual bool can_write_image() const = 0;
  virtual bool can_write_metadata() const = 0;
  // Null when the format cannot be written.
  virtual std::shared_ptr<PhotoFileWriter> create_writer(const std::string& filepath) const = 0;
  virtual std::shared_ptr<PhotoFileMetadataWriter> create_metadata_writer(
      const std::string& filepath) const = 0;
  virtual std::shared_ptr<PhotoFileSniffer> create_sniffer(const Glib::RefPtr<Gio::File>& file,
                                                           PhotoFileSnifferOptions options) const = 0;
};
