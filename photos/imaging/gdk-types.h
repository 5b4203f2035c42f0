#pragma once
// Rectangles and points of the photo program are GDK's (a GdkRectangle is cairo's integer rectangle).
// GDK allows only its umbrella header; nothing of GTK comes with it.
#include <gdk/gdk.h>
