#pragma once
// How exported photos are written: unmodified, in their current format, or converted to a chosen
// format, at a JPEG quality, with or without metadata. LAST asks for the answers given last.
#include "photos/formats/jpeg-quality.h"
#include "photos/formats/photo-file-format.h"

enum class ExportFormatMode { UNMODIFIED = 0, CURRENT = 1, SPECIFIED = 2, LAST = 3 };

struct ExportFormatParameters {
  ExportFormatMode mode = ExportFormatMode::CURRENT;
  PhotoFileFormat specified_format = PhotoFileFormat::JFIF;
  JpegQuality quality = JpegQuality::HIGH;
  bool export_metadata = true;

  static ExportFormatParameters current() {
    return {ExportFormatMode::CURRENT, photo_file_format_get_system_default_format(), JpegQuality::HIGH, true};
  }
};
