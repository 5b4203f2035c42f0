// The print manager's page drawing: pages counted at begin-print, each page laid out for its content
// layout, photos rendered at exactly the pixels the canvas takes at the job's resolution.
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <cmath>

#include "common/log.h"
#include "common/printf.h"
#include "photos/photo/photo.h"
#include "photos/printing/print-geometry.h"
#include "photos/printing/print-manager.h"
#include "photos/windows/app-window.h"

namespace {

constexpr int TITLE_MARGIN = 10;
constexpr double TITLE_OUTLINE_WIDTH = 2;
constexpr double TITLE_FILL_ALPHA = 0.5;
constexpr int TITLE_RAISE = 2;

// Unlike the job's source ratio this keeps the orientation, below 1 for portrait. A photo without
// area counts as square, so later divisions by the ratio stay defined.
double photo_aspect_ratio(const Photo& photo) {
  const Dimensions dim = photo.get_dimensions();
  return dim.has_area() ? dim.get_aspect_ratio() : 1.0;
}

// Paints at the current origin, so the caller translates to the photo's corner first.
void paint_pixbuf(cairo_t* cr, const PixbufPtr& pixbuf) {
  gdk_cairo_set_source_pixbuf(cr, pixbuf.get(), 0, 0);
  cairo_paint(cr);
}

}  // namespace

// Replaces the single page set in connect_job with the real count. This has to happen here,
// because the toolkit asks for pages by that count once the handler returns, and the layout choice
// is settled only after the dialog.
void PrintManager::on_begin_print(PrintJob& job, const Glib::RefPtr<Gtk::PrintContext>&) {
  HLOG_DEBUG("on_begin_print");
  if (is_cancelled()) {
    job.cancel();
    return;
  }
  job.set_n_pages(PrintGeometry::page_count(*job.get_local_settings(), static_cast<int>(job.get_photos().size())));
}

void PrintManager::on_draw_page(PrintJob& job, const Glib::RefPtr<Gtk::PrintContext>& context, int page_num) {
  HLOG_DEBUG("on_draw_page");
  // The progress window only sets the cancellable; each page checks it and passes the cancel on to
  // the job.
  if (is_cancelled()) {
    job.cancel();
    return;
  }

  auto settings = job.get_local_settings();
  const auto& photos = job.get_photos();
  const int photo_count = static_cast<int>(photos.size());
  auto page_setup = context->get_page_setup();
  // Page width and height leave out the margins, so positions below are relative to the printable
  // area.
  const double pw = page_setup->get_page_width(Gtk::UNIT_INCH);
  const double ph = page_setup->get_page_height(Gtk::UNIT_INCH);
  const double dpi = settings->get_content_ppi();
  cairo_t* cr = context->get_cairo_context()->cobj();
  cairo_save(cr);
  // The job's unit is the inch, so this scale makes one drawing unit one pixel at the chosen
  // resolution: at 300 ppi a 6 in. canvas spans 1800 units. The helpers below take inches,
  // multiply by the same resolution and rely on this scale being in force.
  cairo_scale(cr, 1.0 / dpi, 1.0 / dpi);

  if (settings->get_content_layout() != ContentLayout::IMAGE_PER_PAGE) {
    const double a = settings->get_content_width().convert_to(MeasurementUnit::INCHES).value;
    const double b = settings->get_content_height().convert_to(MeasurementUnit::INCHES).value;
    // With one photo per page, the page number is also the photo's index.
    if (page_num < photo_count) {
      Photo& photo = *photos[page_num];
      const PrintGeometry::Rect canvas = PrintGeometry::orient_canvas(a, b, photo_aspect_ratio(photo));
      // Centred on the printable area; a canvas wider than the page gives a negative x and
      // overhangs both sides equally.
      const double x = (pw - canvas.width) / 2;
      const double y = (ph - canvas.height) / 2;
      if (fit_image_to_canvas(photo, x, y, canvas.width, canvas.height, true, job, context) &&
          settings->is_print_titles_enabled())
        add_title_to_canvas(pw / 2, ph, photo.get_name(), job, context);
    }
    report_progress(page_num, photo_count);
  } else {
    const PrintLayout layout = settings->get_image_per_page_selection();
    const int columns = print_layout_get_x(layout);
    const int rows = print_layout_get_y(layout);
    // Photos fill the grid row by row. With 2 columns and 3 rows, page 1 starts at photo 6, and
    // its row 1, column 0 holds photo 6 + 1 * 2 + 0 = 8.
    const int first = page_num * print_layout_get_per_page(layout);
    // After a failure the job is already cancelled and the error shown, so the remaining cells are
    // not tried and no further message appears for this page.
    bool failed = false;
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < columns; ++j) {
        const int index = first + i * columns + j;
        if (index < photo_count && !failed) {
          Photo& photo = *photos[index];
          const PrintGeometry::Rect cell = PrintGeometry::grid_cell(layout, pw, ph, i, j);
          failed = !fit_image_to_canvas(photo, cell.x, cell.y, cell.width, cell.height, false, job, context);
          if (!failed && settings->is_print_titles_enabled())
            add_title_to_canvas(cell.x + cell.width / 2, cell.y + cell.height, photo.get_name(), job, context);
        }
        report_progress(index, photo_count);
      }
    }
  }
  cairo_restore(cr);
}

bool PrintManager::fit_image_to_canvas(Photo& photo, double x, double y, double canvas_width, double canvas_height,
                                       bool crop_to_fill, PrintJob& job,
                                       const Glib::RefPtr<Gtk::PrintContext>& context) {
  cairo_t* cr = context->get_cairo_context()->cobj();
  const double dpi = job.get_local_settings()->get_content_ppi();
  const double r = photo_aspect_ratio(photo);
  const double q = canvas_width / canvas_height;
  // Whole pixels, rounded down: 3.88 in. at 300 ppi is 1164 pixels.
  const Dimensions viewport(static_cast<int>(canvas_width * dpi), static_cast<int>(canvas_height * dpi));
  // A canvas without area (the separator row of the standard sizes) takes nothing.
  if (!viewport.has_area()) return true;

  cairo_save(cr);
  try {
    // A cropped photo covers the canvas, so it starts at the canvas corner. An uncropped one is
    // centred: ratio 1.5 in a 3 x 4 in. cell takes 3 x 2 in. and starts 1 in. down.
    if (crop_to_fill) {
      cairo_translate(cr, x * dpi, y * dpi);
    } else {
      const double w = r > q ? canvas_width : r * canvas_height;
      const double h = r > q ? canvas_width / r : canvas_height;
      cairo_translate(cr, (x + (canvas_width - w) / 2) * dpi, (y + (canvas_height - h) / 2) * dpi);
    }
    // Ratios that nearly match go through the plain fit instead, which avoids shaving off a
    // sliver.
    if (crop_to_fill && std::abs(q - r) > PrintGeometry::ASPECT_RATIO_TOLERANCE) {
      const Scaling fill = Scaling::to_fill_viewport(viewport);
      PixbufPtr rendered = photo.get_pixbuf(fill);
      const int pw = gdk_pixbuf_get_width(rendered.get());
      const int ph = gdk_pixbuf_get_height(rendered.get());
      GdkPixbuf* sub;
      // The photo is wider than the canvas, so equal strips come off left and right. A 3600 x 2400
      // rendering for a 10 x 8 in. canvas (q = 1.25) gives an offset of (3600 - 3000) / 2 = 300
      // and keeps 3000 columns. The other branch trims top and bottom the same way.
      if (r > q) {
        const int offset = static_cast<int>((pw - ph * q) * 0.5);
        sub = gdk_pixbuf_new_subpixbuf(rendered.get(), offset, 0, pw - 2 * offset, ph);
      } else {
        const int offset = static_cast<int>((ph - pw * (1 / q)) * 0.5);
        sub = gdk_pixbuf_new_subpixbuf(rendered.get(), 0, offset, pw, ph - 2 * offset);
      }
      PixbufPtr cropped = PixbufPtr::adopt(sub);
      paint_pixbuf(cr, fill.perform_on_pixbuf(cropped.get(), GDK_INTERP_HYPER, true));
    } else {
      const Scaling fit = Scaling::for_viewport(viewport, true);
      PixbufPtr rendered = photo.get_pixbuf(fit);
      paint_pixbuf(cr, fit.perform_on_pixbuf(rendered.get(), GDK_INTERP_HYPER, true));
    }
  } catch (const Glib::Error& error) {
    // Undoes this method's own save, so the caller's restore still matches its save after a
    // failure.
    cairo_restore(cr);
    job.cancel();
    AppWindow::error_message(Halcyra::format(_("Unable to print photo:\n\n%s"), error.what().c_str()));
    return false;
  }
  cairo_restore(cr);
  return true;
}

void PrintManager::add_title_to_canvas(double x, double y, const std::string& title, PrintJob& job,
                                       const Glib::RefPtr<Gtk::PrintContext>& context) {
  cairo_t* cr = context->get_cairo_context()->cobj();
  const double dpi = job.get_local_settings()->get_content_ppi();
  PangoFontDescription* font = pango_font_description_from_string(job.get_local_settings()->get_print_titles_font().c_str());
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // Text is measured in the same pixels as the scaled page, so point sizes print true: 12 pt at
  // 300 ppi is 12 / 72 * 300 = 50 units.
  pango_cairo_context_set_resolution(pango_layout_get_context(layout), dpi);
  // Makes the layout drop anything computed under the context's earlier resolution.
  pango_layout_context_changed(layout);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, title.c_str(), -1);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  const double tx = x * dpi - tw / 2;
  // The y axis points down, so the box's bottom edge lands TITLE_RAISE units below y.
  const double ty = y * dpi - th + TITLE_RAISE;

  cairo_save(cr);
  cairo_rectangle(cr, tx - TITLE_MARGIN, ty, tw + 2 * TITLE_MARGIN, th);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_set_line_width(cr, TITLE_OUTLINE_WIDTH);
  // Preserving the path lets the fill below reuse the rectangle; the fill then clears it before
  // the text is placed.
  cairo_stroke_preserve(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, TITLE_FILL_ALPHA);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_move_to(cr, tx, ty);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);

  g_object_unref(layout);
  pango_font_description_free(font);
}
