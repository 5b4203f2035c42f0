#pragma once
// A JPEG's picture written again through a colour transformation as a stream of row bands: decoded,
// transformed on a few threads and encoded at the given quality at once, as the rows come, never
// holding the whole picture. The pixels are the stored ones (no turn is applied), as the image loader
// reads them, and the file written has no metadata: its writer adds it.
#include <optional>
#include <string>

#include "photos/formats/jpeg-quality.h"
#include "photos/imaging/dimensions.h"
#include "photos/imaging/pixel-transformer.h"

// The size of the picture written; none, with nothing written, for a JPEG whose picture is not of
// three colour components (grey, CMYK), which the caller renders as any other. Raises Gio::Error when
// the source cannot be read or decoded to its end, or the target cannot be written; a target begun
// is left as it is.
std::optional<Dimensions> jpeg_transform_stream(const std::string& source, const std::string& target, JpegQuality quality,
                           const PixelTransformer& transformer);
