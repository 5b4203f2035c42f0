/*
 * Holds the fixed tables behind the layout choices: the grid for each images-per-page layout, and
 * the standard paper sizes with translated labels. Grid lookups index the table by the
 * enumeration's value, and a standard size is chosen by its position in the list. The order of
 * rows is therefore part of the contract in both tables.
 */
#include "photos/printing/print-layout.h"

#include <glib/gi18n-lib.h>

namespace {

struct Grid {
  int x, y;
};
// Rows follow the order of the PrintLayout enumerators: SIX_PER_PAGE is 3 and picks {2, 3}, two
// columns by three rows.
constexpr Grid GRIDS[] = {{1, 1}, {1, 2}, {2, 2}, {2, 3}, {2, 4}, {4, 4}, {4, 8}};

const Grid& grid(PrintLayout layout) { return GRIDS[static_cast<int>(layout)]; }

}  // namespace

std::vector<PrintLayout> print_layout_get_all() {
  return {PrintLayout::ENTIRE_PAGE,    PrintLayout::TWO_PER_PAGE,     PrintLayout::FOUR_PER_PAGE,
          PrintLayout::SIX_PER_PAGE,   PrintLayout::EIGHT_PER_PAGE,   PrintLayout::SIXTEEN_PER_PAGE,
          PrintLayout::THIRTY_TWO_PER_PAGE};
}

int print_layout_get_per_page(PrintLayout layout) { return grid(layout).x * grid(layout).y; }
int print_layout_get_x(PrintLayout layout) { return grid(layout).x; }
int print_layout_get_y(PrintLayout layout) { return grid(layout).y; }

std::string print_layout_to_string(PrintLayout layout) {
  switch (layout) {
    case PrintLayout::ENTIRE_PAGE: return _("Fill the entire page");
    case PrintLayout::TWO_PER_PAGE: return _("2 images per page");
    case PrintLayout::FOUR_PER_PAGE: return _("4 images per page");
    case PrintLayout::SIX_PER_PAGE: return _("6 images per page");
    case PrintLayout::EIGHT_PER_PAGE: return _("8 images per page");
    case PrintLayout::SIXTEEN_PER_PAGE: return _("16 images per page");
    case PrintLayout::THIRTY_TWO_PER_PAGE: return _("32 images per page");
  }
  return "";
}

// Saved settings hold an index into this list, so moving a row changes what a stored choice means.
// The separator's position and the row count must agree with the constants in the header. Each
// call builds new objects, so compare sizes by index, not by pointer.
std::vector<std::shared_ptr<StandardPrintSize>> get_standard_print_sizes() {
  constexpr auto IN = MeasurementUnit::INCHES;
  constexpr auto CM = MeasurementUnit::CENTIMETERS;
  auto size = [](std::string name, double w, double h, MeasurementUnit unit) {
    return std::make_shared<StandardPrintSize>(std::move(name), Measurement(w, unit), Measurement(h, unit));
  };
  return {
      size(_("Wallet (2 x 3 in.)"), 3, 2, IN),
      size(_("Notecard (3 x 5 in.)"), 5, 3, IN),
      size(_("4 x 6 in."), 6, 4, IN),
      size(_("5 x 7 in."), 7, 5, IN),
      size(_("8 x 10 in."), 10, 8, IN),
      size(_("11 x 14 in."), 14, 11, IN),
      size(_("16 x 20 in."), 20, 16, IN),
      size("-", 0, 0, IN),
      size(_("Metric Wallet (9 x 13 cm)"), 13, 9, CM),
      size(_("Postcard (10 x 15 cm)"), 15, 10, CM),
      size(_("13 x 18 cm"), 18, 13, CM),
      size(_("18 x 24 cm"), 24, 18, CM),
      size(_("20 x 30 cm"), 30, 20, CM),
      size(_("24 x 40 cm"), 40, 24, CM),
      size(_("30 x 40 cm"), 40, 30, CM),
  };
}
