#pragma once
// Whether a file's image data reaches its end marker. The image loader fills what a cut-off JPEG or
// PNG lacks with grey (or stops without an error), so a file copied only in part would otherwise read
// as a whole photo.
#include <string>

// False when the file ends inside the JPEG's segments or entropy-coded data, before its end-of-image
// marker; true for a complete file and for anything that is no JPEG (that is the loader's to refuse).
bool jpeg_data_is_complete(const std::string& path);
// False when the file ends before the PNG's IEND chunk; true as above otherwise.
bool png_data_is_complete(const std::string& path);
