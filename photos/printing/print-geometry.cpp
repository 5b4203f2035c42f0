/*
 * Stateless helpers: page_count sizes a job before drawing starts, and the others place a canvas,
 * a grid cell or a photo within a cell on one page.
 */
#include "photos/printing/print-geometry.h"

namespace PrintGeometry {

int page_count(const PrintSettings& settings, int photo_count) {
  if (settings.get_content_layout() != ContentLayout::IMAGE_PER_PAGE) return photo_count;
  const int per_page = print_layout_get_per_page(settings.get_image_per_page_selection());
  // Division rounded up, so a partly filled last page counts: 5 photos at 4 per page give (5 + 3)
  // / 4 = 2.
  return (photo_count + per_page - 1) / per_page;
}

Rect orient_canvas(double a, double b, double photo_aspect_ratio) {
  const bool content_landscape = a >= b;
  const bool photo_portrait = photo_aspect_ratio < 1.0;
  // Comparing whole parts of the two ratios turned a 3:1 panorama onto a 4 x 6 canvas for 6 x 4
  // content: only the orientations are compared.
  if (content_landscape != photo_portrait) return {0, 0, a, b};
  return {0, 0, b, a};
}

Rect grid_cell(PrintLayout layout, double pw, double ph, int row, int column) {
  const int columns = print_layout_get_x(layout);
  const int rows = print_layout_get_y(layout);
  // Gaps lie between cells but not at the page edges: 2 columns on 8 in. give (8 - 0.24) / 2 =
  // 3.88 in. each.
  const double width = (pw - (columns - 1) * GRID_GAP) / columns;
  const double height = (ph - (rows - 1) * GRID_GAP) / rows;
  return {column * width + column * GRID_GAP, row * height + row * GRID_GAP, width, height};
}

Rect fit_in_cell(const Rect& cell, double r) {
  const double q = cell.width / cell.height;
  double w, h;
  if (r > q) {
    w = cell.width;
    h = cell.width / r;
  } else {
    h = cell.height;
    w = r * cell.height;
  }
  return {cell.x + (cell.width - w) / 2, cell.y + (cell.height - h) / 2, w, h};
}

}  // namespace PrintGeometry
