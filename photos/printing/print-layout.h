#pragma once
// How printed content is laid out: one photo per page at a standard or custom size, or a grid of
// photos per page; the grids and the standard print sizes are fixed tables.
#include <memory>
#include <string>
#include <vector>

#include "photos/printing/measurement.h"

enum class ContentLayout { STANDARD_SIZE = 0, CUSTOM_SIZE = 1, IMAGE_PER_PAGE = 2 };

enum class PrintLayout {
  ENTIRE_PAGE = 0,
  TWO_PER_PAGE = 1,
  FOUR_PER_PAGE = 2,
  SIX_PER_PAGE = 3,
  EIGHT_PER_PAGE = 4,
  SIXTEEN_PER_PAGE = 5,
  THIRTY_TWO_PER_PAGE = 6,
};

// The seven layouts in table order.
std::vector<PrintLayout> print_layout_get_all();
int print_layout_get_per_page(PrintLayout layout);
// Columns and rows of the grid; columns times rows is the per-page count.
int print_layout_get_x(PrintLayout layout);
int print_layout_get_y(PrintLayout layout);
// The label of the images-per-page choice.
std::string print_layout_to_string(PrintLayout layout);

struct StandardPrintSize {
  StandardPrintSize(std::string name, Measurement width, Measurement height)
      : name(std::move(name)), width(width), height(height) {}

  std::string name;
  // The longer side.
  Measurement width;
  Measurement height;
};

// The inch sizes, a separator row named "-" of 0 x 0, then the centimetre sizes.
std::vector<std::shared_ptr<StandardPrintSize>> get_standard_print_sizes();
constexpr int STANDARD_PRINT_SIZE_COUNT = 15;
constexpr int STANDARD_PRINT_SIZE_SEPARATOR = 7;
