#include "custom-operation.h"

#include <giomm/datainputstream.h>
#include <giomm/file.h>
#include <gtkmm/pagesetup.h>
#include <pango/pangocairo.h>

CustomOperation::CustomOperation() : Glib::ObjectBase(typeid(CustomOperation)) {}

Glib::RefPtr<CustomOperation> CustomOperation::create(const std::vector<std::string>& args, Gtk::Window&) {
  auto operation = Glib::RefPtr<CustomOperation>(new CustomOperation());
  if (args.size() > 1) {
    auto file = Gio::File::create_for_commandline_arg(args[1]);
    if (file->query_exists()) {
      auto stream = Gio::DataInputStream::create(file->read());
      stream->set_newline_type(Gio::DATA_STREAM_NEWLINE_TYPE_ANY);
      for (;;) {
        gsize length = 0;
        GError* error = nullptr;
        char* line = g_data_input_stream_read_line(stream->gobj(), &length, nullptr, &error);
        if (error) Glib::Error::throw_exception(error);
        if (!line) break;
        // A line that is not valid UTF-8 (a nul byte among them) cannot be laid out: it is left out.
        if (g_utf8_validate(line, static_cast<gssize>(length), nullptr))
          operation->text_.append(line, length).append("\n");
        g_free(line);
      }
    }
  }
  auto setup = Gtk::PageSetup::create();
  setup->set_top_margin(15, Gtk::UNIT_MM);
  setup->set_bottom_margin(15, Gtk::UNIT_MM);
  setup->set_right_margin(20, Gtk::UNIT_MM);
  setup->set_left_margin(20, Gtk::UNIT_MM);
  operation->set_default_page_setup(setup);
  return operation;
}

std::vector<int> CustomOperation::page_breaks(const std::vector<int>& line_heights, int page_height) {
  std::vector<int> breaks;
  double h = 0;
  for (size_t i = 0; i < line_heights.size(); ++i) {
    // A line taller than a whole page still starts its page rather than leave one empty before it.
    if (h > 0 && h + line_heights[i] > page_height) {
      breaks.push_back(static_cast<int>(i));
      h = 0;
    }
    h += line_heights[i];
  }
  return breaks;
}

void CustomOperation::on_begin_print(const Glib::RefPtr<Gtk::PrintContext>& context) {
  // gtkmm's create_pango_layout() adds a reference of its own to the new layout, which then never
  // goes: the C call hands over the only one.
  layout_ = Glib::wrap(gtk_print_context_create_pango_layout(context->gobj()));
  layout_->set_wrap(Pango::WRAP_WORD_CHAR);
  font_description_ = Pango::FontDescription("Open Sans");
  font_description_.set_absolute_size(12 * PANGO_SCALE);
  layout_->set_font_description(font_description_);
  width_ = static_cast<int>(context->get_width());
  layout_->set_width(width_ * PANGO_SCALE);
  height_ = static_cast<int>(context->get_height());
  layout_->set_text(text_);
  lines_ = layout_->get_line_count();

  line_heights_.clear();
  for (int i = 0; i < lines_; ++i) {
    Pango::Rectangle ink, logical;
    layout_->get_line(i)->get_extents(ink, logical);
    line_heights_.push_back(logical.get_height() / PANGO_SCALE);
  }
  page_breaks_ = page_breaks(line_heights_, height_);
  set_n_pages(static_cast<int>(page_breaks_.size()) + 1);
}

void CustomOperation::on_draw_page(const Glib::RefPtr<Gtk::PrintContext>& context, int page_nr) {
  cairo_context_ = context->get_cairo_context();
  cairo_context_->set_source_rgb(0, 0, 0);
  if (page_nr < 0 || page_nr > static_cast<int>(page_breaks_.size())) return;
  const int first = page_nr == 0 ? 0 : page_breaks_[page_nr - 1];
  const int end = page_nr < static_cast<int>(page_breaks_.size()) ? page_breaks_[page_nr] : lines_;
  // Each line sits below the previous one by the height the page breaks counted for it.
  int top = 0;
  for (int i = first; i < end; ++i) {
    auto line = layout_->get_line(i);
    Pango::Rectangle ink, logical;
    line->get_extents(ink, logical);
    cairo_context_->move_to(0, top - logical.get_y() / static_cast<double>(PANGO_SCALE));
    pango_cairo_show_layout_line(cairo_context_->cobj(), line->gobj());
    top += line_heights_[i];
  }
}
