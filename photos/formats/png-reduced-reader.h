#pragma once
// A PNG decoded straight into a smaller pixbuf, row by row, so that the full frame never sits in
// memory: the image loader holds the whole frame of a PNG before it scales, gigabytes for a large one.
#include <optional>
#include <string>

#include "photos/imaging/dimensions.h"
#include "photos/imaging/pixbuf-ptr.h"

// Each pixel of the result is the mean of the source pixels it covers (weighted by their alpha).
// None when this way does not apply: `scaled` is not smaller than the image in both directions, or
// the file is interlaced (its rows arrive in seven passes over the whole frame). A file that cannot
// be decoded raises the loader's CORRUPT_IMAGE naming it.
std::optional<PixbufPtr> png_read_reduced(const std::string& path, const Dimensions& scaled);
