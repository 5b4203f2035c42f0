#pragma once
// The arithmetic of printed pages, in inches: how many pages a job takes, which way a single photo's
// canvas is turned, and where the cells of a grid lie.
#include "photos/printing/print-settings.h"

namespace PrintGeometry {

constexpr double GRID_GAP = 0.24;
// Aspect ratios closer than this need no crop.
constexpr double ASPECT_RATIO_TOLERANCE = 0.005;

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

int page_count(const PrintSettings& settings, int photo_count);

// The content size A x B turned so that its long side lies along the photo's long side; a square
// photo takes the content as it is.
Rect orient_canvas(double a, double b, double photo_aspect_ratio);

// The cell of row `row` and column `column` of the grid on a printable page of pw x ph.
Rect grid_cell(PrintLayout layout, double pw, double ph, int row, int column);

// The photo of aspect ratio r fitted inside the cell without crop, centred.
Rect fit_in_cell(const Rect& cell, double photo_aspect_ratio);

}  // namespace PrintGeometry
