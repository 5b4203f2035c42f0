#pragma once
// Free helpers on pixbufs, drawing contexts, colours, rectangles and points shared by the photo
// program's pages, thumbnails, readers and editing tools. Angles are in degrees.
#include <cairo.h>

#include <string>
#include <utility>

#include "photos/imaging/box.h"
#include "photos/imaging/dimensions.h"
#include "photos/imaging/gdk-types.h"
#include "photos/imaging/pixbuf-ptr.h"

// Colours. parse_color and fetch_color end the program on text that does not parse: callers pass
// constants or text that is_color_parsable accepted.
bool is_color_parsable(const std::string& text);
GdkRGBA parse_color(const std::string& text);
GdkRGBA fetch_color(const std::string& text);
void set_source_color_from_string(cairo_t* ctx, const std::string& text);

// Scaling never produces a side below 10 pixels.
PixbufPtr scale_pixbuf(GdkPixbuf* pixbuf, int scale, GdkInterpType interp, bool scale_up);
// The raised target is written back.
PixbufPtr resize_pixbuf(GdkPixbuf* pixbuf, Dimensions& resized, GdkInterpType interp);

void context_rounded_corners(cairo_t* ctx, const Dimensions& dim, GdkPoint origin, double radius_proportion);
void draw_rounded_corners_filled(cairo_t* ctx, const Dimensions& dim, GdkPoint origin, double radius_proportion);

unsigned char shift_color_byte(int byte, int shift);
// In place; every shift in -255 .. 255; the alpha shift applies only to images with alpha.
void shift_colors(GdkPixbuf* pixbuf, int red, int green, int blue, int alpha);
void dim_pixbuf(GdkPixbuf* pixbuf);
// A drawing surface's blue-green-red-alpha bytes into red-green-blue-alpha, in place (4 channels).
void fix_cairo_pixbuf(GdkPixbuf* pixbuf);

// The right edge is outside, the bottom edge inside.
bool coord_in_rectangle(int x, int y, const GdkRectangle& rect);
bool rectangles_equal(const GdkRectangle& a, const GdkRectangle& b);
std::string rectangle_to_string(const GdkRectangle& rect);
GdkRectangle clamp_rectangle(const GdkRectangle& original, const Dimensions& max);
GdkPoint scale_point(GdkPoint p, double factor);
GdkPoint add_points(GdkPoint p1, GdkPoint p2);
GdkPoint subtract_points(GdkPoint p1, GdkPoint p2);

// |angle| must not exceed 90 degrees. Returns (width, height).
std::pair<double, double> compute_arb_rotated_size(double src_width, double src_height, double angle);
// A new image holding the whole rotated picture; the corners outside it are black.
PixbufPtr rotate_arb(GdkPixbuf* source_pixbuf, double angle);
GdkPoint rotate_point_arb(GdkPoint source_point, int img_w, int img_h, double angle, bool invert = false);
GdkPoint derotate_point_arb(GdkPoint source_point, int img_w, int img_h, double angle);
Box clamp_inside_rotated_image(const Box& src, int img_w, int img_h, double angle_deg, bool preserve_geom);
