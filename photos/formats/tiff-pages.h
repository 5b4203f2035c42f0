#pragma once
// The pages of a TIFF beyond the one picture this program shows and writes. The picture writers
// write one page, and the metadata library keeps at most four and makes up a page of its own for the
// tags of each one it is told of, without its image data: so a TIFF written anew or given new
// metadata gets its other pages copied from the file it replaces, byte for byte, behind its first.
#include <cstddef>
#include <optional>
#include <string>

class PhotoMetadata;

struct TiffLayout {
  bool big_endian = false;
  bool big_tiff = false;  // 64-bit offsets
  size_t pages = 0;       // directories in the main chain
};

// None when the file is no TIFF (or cannot be read); raises Gio::Error naming it for a TIFF whose
// chain of pages cannot be followed to its end.
std::optional<TiffLayout> tiff_layout(const std::string& path);

// Copies the pages of `source` from index `first` (0 is the first page) to its last behind the last
// page of `target`, a TIFF of the same byte order and kind; each page with its strips or tiles, its
// values and the directories it points to (EXIF, GPS, sub-images). An empty `target` is made a TIFF of
// `source`'s form first. Raises Gio::Error naming `source` when its pages cannot be followed or would
// take more than the file holds, and Glib::FileError when a file cannot be read or written.
void tiff_copy_pages(const std::string& source, size_t first, const std::string& target);
// The same with the first page alone.
void tiff_copy_first_page(const std::string& source, const std::string& target);

// Takes out of `metadata` the tags the metadata library reads from a TIFF's pages after its first
// (and, with `sub_images`, from the first page's sub-images): they are those pages, not metadata,
// and written into another file they would become pages without their pictures.
void remove_tiff_page_tags(PhotoMetadata& metadata, bool sub_images);
