/*
 * Draws an item's name in a cell and runs the in-place edit of it. Drawing goes through bind_to,
 * which ties the renderer to one widget and builds the Pango layout, then set_up_layout, which
 * leaves the size in text_width and text_height for placing the highlight and the text. A style
 * change or the widget's destruction drops that binding, and the next draw or measurement makes it
 * again. An edit runs from start_editing_vfunc, which makes the editor and refers to it weakly, to
 * on_editing_done, which acts on the first report of its end and emits "edited" unless it was
 * canceled.
 */
#include "files/src/views/text-renderer.h"

#include <gtk/gtk.h>
#include <gtkmm/container.h>

#include <algorithm>

#include "platform/files-core/gtk/multi-line-editable-label.h"
#include "platform/files-core/gtk/single-line-editable-label.h"

#include "common/log.h"

namespace Vindle {

namespace {

// Key under which an editor widget carries the path of the item it edits, from start_editing_vfunc
// to on_editing_done.
constexpr const char* kPathKey = "vindle-text-renderer-path";
// Up to five lines in the grid; the last one ends in an ellipsis.
constexpr int kMaxLines = -5;
constexpr int kCorner = 6;

// Only adds the path; the caller fills it. Each curve has its start and the rectangle's corner as
// control points, so the bend stays inside the rectangle.
void rounded_rectangle(cairo_t* cr, double x, double y, double w, double h) {
  double r = kCorner;
  cairo_move_to(cr, x + r, y);
  cairo_line_to(cr, x + w - r, y);
  cairo_curve_to(cr, x + w - r, y, x + w, y, x + w, y + r);
  cairo_line_to(cr, x + w, y + h - r);
  cairo_curve_to(cr, x + w, y + h - r, x + w, y + h, x + w - r, y + h);
  cairo_line_to(cr, x + r, y + h);
  cairo_curve_to(cr, x + r, y + h, x, y + h, x, y + h - r);
  cairo_line_to(cr, x, y + r);
  cairo_curve_to(cr, x, y + r, x, y, x + r, y);
  cairo_close_path(cr);
}

// The style context hands out an allocated copy, freed here once its value is taken. Without one
// the result is fully transparent.
GdkRGBA style_background(GtkStyleContext* style, GtkStateFlags state) {
  GdkRGBA* colour = nullptr;
  gtk_style_context_get(style, state, GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &colour, nullptr);
  GdkRGBA out{0, 0, 0, 0};
  if (colour) {
    out = *colour;
    gdk_rgba_free(colour);
  }
  return out;
}

}  // namespace

TextRenderer::TextRenderer(int view_mode)
    : Glib::ObjectBase("VindleTextRenderer"),
      SizedTextRenderer(),
      zoom_level_(*this, "zoom-level", 0),
      follow_state_(*this, "follow-state", false),
      background_(*this, "background", Glib::ustring(), "background", "background", Glib::PARAM_WRITABLE),
      file_(*this, "file", Glib::RefPtr<GOF::File>(), "file", "file", Glib::PARAM_WRITABLE),
      view_mode_(view_mode) {
  property_mode() = Gtk::CELL_RENDERER_MODE_EDITABLE;
  g_weak_ref_init(&editor_, nullptr);
}

TextRenderer::~TextRenderer() {
  // Only the widget is let go: the object is being finalised, and a change of its file property now
  // would notify an object that is no longer one.
  release_widget();
  // The slots capture this, and the editor belongs to the view and may live on, so they are cut
  // before the renderer goes.
  editor_connections_.clear();
  g_weak_ref_clear(&editor_);
}

AbstractEditableLabel* TextRenderer::get_editor() const {
  GObject* object = static_cast<GObject*>(g_weak_ref_get(&editor_));
  if (!object) return nullptr;
  // The view that holds it keeps it alive past this reference.
  g_object_unref(object);
  return dynamic_cast<AbstractEditableLabel*>(Glib::wrap(GTK_WIDGET(object)));
}

// Also the handler for the bound widget's destroy and style-updated signals, so it can run between
// any two draws.
void TextRenderer::invalidate() {
  release_widget();
  file_.set_value({});
}

void TextRenderer::release_widget() {
  if (widget_) {
    // The handlers carry this as their data, so they are taken off while the reference still keeps
    // the widget valid.
    g_signal_handler_disconnect(widget_, destroy_handler_);
    g_signal_handler_disconnect(widget_, style_handler_);
    g_object_unref(widget_);
    widget_ = nullptr;
  }
  // A missing layout is what makes bind_to start over, even for the same widget.
  layout_.reset();
  line_height_ = 0;
  focus_border_width_ = 0;
}

void TextRenderer::bind_to(Gtk::Widget& widget) {
  if (widget_ == widget.gobj() && layout_) return;
  invalidate();
  widget_ = GTK_WIDGET(g_object_ref(widget.gobj()));
  auto on_change = +[](GtkWidget*, gpointer self) { static_cast<TextRenderer*>(self)->invalidate(); };
  destroy_handler_ = g_signal_connect(widget_, "destroy", G_CALLBACK(on_change), this);
  style_handler_ = g_signal_connect(widget_, "style-updated", G_CALLBACK(on_change), this);
  layout_ = Pango::Layout::create(widget.get_pango_context());
  pango_layout_set_auto_dir(layout_->gobj(), FALSE);
  layout_->set_single_paragraph_mode(true);
  PangoFontMetrics* metrics =
      pango_context_get_metrics(widget.get_pango_context()->gobj(),
                                pango_context_get_font_description(widget.get_pango_context()->gobj()), nullptr);
  // Pango units are 1024 to the pixel, and adding 512 rounds to the nearest: 13000 + 2900 gives
  // 16412 >> 10 = 16.
  line_height_ = (pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics) + 512) >> 10;
  pango_font_metrics_unref(metrics);
  // A negative wrap width means one-line rows, fixed to the font's line height with the width left
  // free. With wrapping, the height is left to measurement.
  if (property_wrap_width().get_value() < 0) set_fixed_size(-1, line_height_);
  int focus_padding = 0, focus_line_width = 0;
  gtk_widget_style_get(widget_, "focus-padding", &focus_padding, "focus-line-width", &focus_line_width, nullptr);
  focus_border_width_ = std::max(2, focus_padding + focus_line_width);
}

// Needs bind_to first: without a layout the sizes keep their old values. The cell width counts
// only when the wrap width is negative.
void TextRenderer::set_up_layout(const std::string& text, int cell_width) {
  if (!layout_) return;
  if (zoom_level_.get_value() <= 2) {
    PangoAttrList* small = pango_attr_list_new();
    pango_attr_list_insert(small, pango_attr_scale_new(PANGO_SCALE_SMALL));
    pango_layout_set_attributes(layout_->gobj(), small);
    pango_attr_list_unref(small);
  } else {
    pango_layout_set_attributes(layout_->gobj(), nullptr);
  }
  int wrap_width = property_wrap_width().get_value();
  if (wrap_width < 0) {
    layout_->set_width(cell_width * PANGO_SCALE);
    // With ellipsizing on, a negative height is a number of lines for each paragraph: one here,
    // five with kMaxLines.
    layout_->set_height(-1);
  } else {
    layout_->set_width(wrap_width * PANGO_SCALE);
    layout_->set_wrap(property_wrap_mode().get_value());
    layout_->set_height(kMaxLines);
  }
  layout_->set_ellipsize(Pango::ELLIPSIZE_END);
  float xalign = 0, yalign = 0;
  get_alignment(xalign, yalign);
  // Centres the lines within the wrap width; render_vfunc counts on this when it places the layout
  // by that width and not by the text's.
  if (xalign == 0.5f) layout_->set_alignment(Pango::ALIGN_CENTER);
  layout_->set_text(text.empty() ? " " : text);
  layout_->get_pixel_size(text_width, text_height);
}

// Gives the free space before a box of w by h, without the padding, which callers add. In a cell
// 120 wide with padding 5, a box of 80 at 0.5 starts at 0.5 * (120 - 80 - 10) = 15. A box too big
// for the cell starts at 0.
void TextRenderer::get_offsets(const Gdk::Rectangle& area, int w, int h, float xalign, int* x, int* y) const {
  int xpad = 0, ypad = 0;
  get_padding(xpad, ypad);
  float xa = 0, yalign = 0;
  get_alignment(xa, yalign);
  *x = std::max(0, static_cast<int>(xalign * (area.get_width() - w - 2 * xpad)));
  *y = std::max(0, static_cast<int>(yalign * (area.get_height() - h - 2 * ypad)));
}

void TextRenderer::render_vfunc(const Cairo::RefPtr<Cairo::Context>& context, Gtk::Widget& widget,
                                const Gdk::Rectangle&, const Gdk::Rectangle& area, Gtk::CellRendererState flags) {
  // Must come first: it makes the layout and the focus border width used below.
  bind_to(widget);
  cairo_t* cr = context->cobj();
  bool selected = (flags & Gtk::CELL_RENDERER_SELECTED) != 0;
  GtkStateFlags state = GTK_STATE_FLAG_NORMAL;
  if (selected)
    state = static_cast<GtkStateFlags>(gtk_widget_get_state_flags(widget.gobj()) | GTK_STATE_FLAG_SELECTED);
  else if (flags & Gtk::CELL_RENDERER_PRELIT)
    state = GTK_STATE_FLAG_PRELIGHT;
  else if (!widget.is_sensitive())
    state = GTK_STATE_FLAG_INSENSITIVE;
  set_up_layout(property_text().get_value(), area.get_width());

  int xpad = 0, ypad = 0;
  get_padding(xpad, ypad);
  float xalign = 0, yalign = 0;
  get_alignment(xalign, yalign);
  Gtk::Widget* parent = widget.get_parent();
  GtkStyleContext* style = (parent ? parent : &widget)->get_style_context()->gobj();
  // The context is shared with the parent or the widget, so the state set for this cell has to be
  // undone before returning.
  gtk_style_context_save(style);
  gtk_style_context_set_state(style, state);
  bool follow = follow_state_.get_value();
  std::string background = background_.get_value();
  if (follow || !background.empty()) {
    // A text of 80 by 16 with a border of 2 gets a highlight of 88 by 20.
    int w = text_width + 4 * focus_border_width_, h = text_height + 2 * focus_border_width_;
    int xo = 0, yo = 0;
    get_offsets(area, w, h, widget.get_direction() == Gtk::TEXT_DIR_RTL ? 1.0f - xalign : xalign, &xo, &yo);
    // A followed selection takes the theme's colour even on a tagged item. Otherwise the tag's
    // colour is used, and the theme's stands in when the tag can't be parsed.
    if ((selected && follow) || !background.empty()) {
      GdkRGBA colour = style_background(style, state);
      if (!(selected && follow) && !background.empty()) {
        GdkRGBA parsed;
        if (gdk_rgba_parse(&parsed, background.c_str()))
          colour = parsed;
        else
          HLOG_CRITICAL("Can't parse this color value: %s", background.c_str());
      }
      rounded_rectangle(cr, area.get_x() + xo + xpad, area.get_y() + yo + ypad, w, h);
      gdk_cairo_set_source_rgba(cr, &colour);
      cairo_fill(cr);
    }
    if (follow && (flags & Gtk::CELL_RENDERER_FOCUSED))
      gtk_render_focus(style, cr, area.get_x() + xo, area.get_y() + yo, w, h);
  }
  int xo = 0, yo = 0;
  get_offsets(area, text_width, text_height, xalign, &xo, &yo);
  int x, y;
  if (xalign == 0.5f) {
    // The layout is as wide as the wrap width, so that box is centred: in a cell 140 wide with a
    // wrap width of 100 it starts 20 in.
    x = area.get_x() + (area.get_width() - property_wrap_width().get_value()) / 2;
    y = area.get_y() + yo + ypad + focus_border_width_;
  } else {
    x = area.get_x() + xo + focus_border_width_ + 2 * xpad;
    y = area.get_y() + yo + focus_border_width_;
  }
  gtk_render_layout(style, cr, x, y, layout_->gobj());
  gtk_style_context_restore(style);
  // Drops the reference to the drawn item's file. The notification this sends is among those
  // TextSizes ignores, so the measured sizes stay.
  file_.set_value({});
}

Gtk::CellEditable* TextRenderer::start_editing_vfunc(GdkEvent*, Gtk::Widget&, const Glib::ustring& path,
                                                     const Gdk::Rectangle&, const Gdk::Rectangle&,
                                                     Gtk::CellRendererState) {
  if (!get_visible() || property_mode().get_value() != Gtk::CELL_RENDERER_MODE_EDITABLE) return nullptr;
  int wrap_width = property_wrap_width().get_value();
  int xpad = 0, ypad = 0;
  get_padding(xpad, ypad);
  float xalign = 0, yalign = 0;
  get_alignment(xalign, yalign);
  // Handed over floating, as the toolkit expects: the view that puts it in takes it, and lets it go
  // when the edit is removed or the view goes.
  AbstractEditableLabel* editor = nullptr;
  if (view_mode_ == 0)
    editor = Gtk::manage(new MultiLineEditableLabel());
  else
    editor = Gtk::manage(new SingleLineEditableLabel());
  // An earlier editor may still exist in its view; from here on it can't report to this renderer.
  editor_connections_.clear();
  editor_connections_.add(editor->signal_editing_done().connect([this, editor] { on_editing_done(editor); }));
  editor_connections_.add(editor->get_real_editable().signal_focus_out_event().connect(
      [this, editor](GdkEventFocus*) {
        on_editing_done(editor);
        return false;
      },
      true));
  editor->set_text(property_text().get_value());
  editor->set_line_wrap(true);
  editor->set_line_wrap_mode(property_wrap_mode().get_value());
  editor->set_justify(wrap_width > 0 ? Gtk::JUSTIFY_CENTER : Gtk::JUSTIFY_LEFT);
  editor->set_draw_outline(wrap_width > 0);
  editor->set_yalign(yalign);
  editor->set_padding(xpad, ypad);
  editor->set_size_request(wrap_width, -1);
  editor->set_position(-1);
  // The editor owns its copy of the path, which g_free releases along with the widget or when the
  // key is set again.
  g_object_set_data_full(G_OBJECT(static_cast<Gtk::Widget&>(*editor).gobj()), kPathKey, g_strdup(path.c_str()), g_free);
  editor->show_all();
  // Set last: until now on_editing_done ignores whatever the new editor reports.
  g_weak_ref_set(&editor_, static_cast<Gtk::Widget&>(*editor).gobj());
  return editor;
}

void TextRenderer::on_editing_done(AbstractEditableLabel* editor) {
  // A late report of an earlier edit's editor is not this edit's end.
  if (editor != get_editor()) return;
  // Cleared before anything else happens, so a loss of focus caused by hiding the editor or ending
  // the edit comes back here and stops at the check above.
  g_weak_ref_set(&editor_, nullptr);
  // Everything is read from the editor first: what the end of the edit sets off in the view may
  // remove it, and then the view lets it go.
  const bool canceled = editor->get_editing_canceled();
  const Glib::ustring text = editor->get_text();
  const char* stored = static_cast<const char*>(g_object_get_data(G_OBJECT(static_cast<Gtk::Widget&>(*editor).gobj()), kPathKey));
  // Copied, since the stored string goes when the widget does.
  const std::string path = stored ? stored : "";
  editor->hide();
  stop_editing(canceled);
  if (!canceled) g_signal_emit_by_name(gobj(), "edited", path.c_str(), text.c_str());
  file_.set_value({});
}

}  // namespace Vindle
