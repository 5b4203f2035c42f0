#pragma once
// The image loader's simple scale of a pixbuf, made in bands of rows on a few threads at once when
// the picture is large: each pixel it makes depends only on its own place, so the bands join to the
// very picture the single call makes.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "photos/imaging/pixbuf-ptr.h"

// As gdk_pixbuf_scale_simple; none when out of memory.
PixbufPtr scale_pixbuf_in_bands(const GdkPixbuf* source, int width, int height, GdkInterpType interp);
