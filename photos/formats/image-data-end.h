#pragma once
// Whether a file's image data is whole. The image loader fills what a cut-off JPEG or PNG lacks with
// grey (or stops without an error), so a file copied only in part would otherwise read as a whole
// photo; one whose pixels are all there but whose end marker is not is whole, as other readers take it.
#include <string>

// False when the file ends inside the JPEG's segments or entropy-coded data, before its last row: a
// file that lacks only its end-of-image marker is complete. True for anything that is no JPEG (that
// is the loader's to refuse).
bool jpeg_data_is_complete(const std::string& path);
// False when the file ends inside the PNG's image data; true as above otherwise.
bool png_data_is_complete(const std::string& path);
// Whether the JPEG reaches its end-of-image marker (true for anything that is no JPEG).
bool jpeg_has_end_marker(const std::string& path);
