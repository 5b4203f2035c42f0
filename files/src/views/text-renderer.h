#pragma once
// The file name of every item in the directory views, laid out here with Pango so the views know its
// exact extent: wrapped to at most five lines and ellipsized in the grid, one ellipsized line in the
// lists, a rounded highlight behind selected or colour-tagged names, and the rename editors for
// editing in place.
#include <glibmm/property.h>
#include <gtkmm/cellrenderertext.h>
#include <pangomm/layout.h>

#include <memory>
#include <string>

#include "common/connections.h"
#include "files/src/views/text-sizes.h"
#include "platform/files-core/core/gof-file.h"
#include "platform/files-core/gtk/abstract-editable-label.h"

namespace Vindle {

class TextRenderer : public SizedTextRenderer {
 public:
  // View mode 0 (the grid) edits with the multi-line editor, every other mode with the single-line one.
  explicit TextRenderer(int view_mode);
  ~TextRenderer() override;

  // Lays `text` out for a cell `cell_width` wide and keeps its pixel size in text_width, text_height.
  void set_up_layout(const std::string& text, int cell_width);

  int get_zoom_level() const { return zoom_level_.get_value(); }
  void set_zoom_level(int level) { zoom_level_ = level; }
  bool get_follow_state() const { return follow_state_.get_value(); }
  void set_follow_state(bool follow) { follow_state_ = follow; }
  void set_background(const std::string& colour) { background_ = colour; }
  void set_file(const Glib::RefPtr<GOF::File>& file) { file_ = file; }

  int text_width = 0;
  int text_height = 0;
  // The editor of the edit under way, if any.
  AbstractEditableLabel* get_editor() const;

 protected:
  // Bound first: the line height the list's rows are fixed to is known before they are measured.
  void prepare_measure(Gtk::Widget& widget) const override { const_cast<TextRenderer*>(this)->bind_to(widget); }
  void render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                    const Gdk::Rectangle& background_area, const Gdk::Rectangle& cell_area,
                    Gtk::CellRendererState flags) override;
  Gtk::CellEditable* start_editing_vfunc(GdkEvent* event, Gtk::Widget& widget, const Glib::ustring& path,
                                         const Gdk::Rectangle& background_area, const Gdk::Rectangle& cell_area,
                                         Gtk::CellRendererState flags) override;

 private:
  void bind_to(Gtk::Widget& widget);
  void invalidate();
  void release_widget();
  void on_editing_done(AbstractEditableLabel* editor);
  void get_offsets(const Gdk::Rectangle& area, int w, int h, float xalign, int* x, int* y) const;

  Glib::Property<int> zoom_level_;
  Glib::Property<bool> follow_state_;
  Glib::Property<Glib::ustring> background_;
  Glib::Property<Glib::RefPtr<GOF::File>> file_;
  int line_height_ = 0;
  int focus_border_width_ = 0;
  Glib::RefPtr<Pango::Layout> layout_;
  GtkWidget* widget_ = nullptr;  // one reference while bound
  gulong destroy_handler_ = 0, style_handler_ = 0;
  const int view_mode_;
  // From the start of an edit to its end, which both the editor and its loss of focus report. The
  // editor is made for each edit and owned by the view it is put in, never by the renderer: the
  // accessibility bridge can keep a renderer long after its view, and with it what the renderer holds.
  mutable GWeakRef editor_;
  Halcyra::Connections editor_connections_;
};

}  // namespace Vindle
