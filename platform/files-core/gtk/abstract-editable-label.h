#pragma once
// The in-place rename editor: a frame around one inner editing widget, acting towards the toolkit
// as an editable and a cell editable. Return and keypad Enter end editing, Escape cancels it, and
// Ctrl+Z puts back the text editing started with. The end of editing is reported only through the
// cell editable's "remove-widget" (and the inner widget losing the focus); "editing-done" is never
// emitted here.
#include <glibmm/property.h>
#include <gtkmm/celleditable.h>
#include <gtkmm/editable.h>
#include <gtkmm/frame.h>

namespace Vindle {

class AbstractEditableLabel : public Gtk::Editable, public Gtk::CellEditable, public Gtk::Frame {
 public:
  ~AbstractEditableLabel() override;

  // The text, kept as the starting text that Ctrl+Z puts back.
  virtual void set_text(const Glib::ustring& text);
  virtual Glib::ustring get_text() const = 0;
  virtual void set_line_wrap(bool) {}
  virtual void set_line_wrap_mode(Pango::WrapMode) {}
  virtual void set_justify(Gtk::Justification) {}
  virtual void set_padding(int, int) {}
  // The size request of the inner widget.
  virtual void set_size_request(int width, int height) = 0;
  // Focus to the inner widget, then the characters [start, end) selected.
  virtual void select_region(int start, int end) = 0;
  virtual void do_delete_text(int start, int end) = 0;
  virtual void do_insert_text(const Glib::ustring& text, int& position) = 0;
  virtual Glib::ustring get_chars(int start, int end) const = 0;
  virtual int get_position() const = 0;
  virtual bool get_selection_bounds(int& start, int& end) const = 0;
  virtual void set_position(int position) = 0;
  // The widget that takes the keys and the focus.
  virtual Gtk::Widget& get_real_editable() = 0;
  virtual void start_editing(GdkEvent*) {}

  bool get_editing_canceled() const { return editing_canceled_; }
  void set_editing_canceled(bool canceled);
  bool get_small_size() const { return small_size_.get_value(); }
  void set_small_size(bool v) { small_size_ = v; }
  float get_xalign() const { return xalign_.get_value(); }
  void set_xalign(float v) { xalign_ = v; }
  float get_yalign() const { return yalign_.get_value(); }
  void set_yalign(float v) { yalign_ = v; }
  bool get_draw_outline() const { return draw_outline_.get_value(); }
  void set_draw_outline(bool v) {
    draw_outline_ = v;
    queue_draw();
  }
  Glib::PropertyProxy<bool> property_draw_outline() { return draw_outline_.get_proxy(); }

  // Handles one key press of the inner widget; true when the key was used.
  bool on_key_press_event_label(GdkEventKey* event);

 protected:
  explicit AbstractEditableLabel(const char* type_name);
  // Called once by the concrete class at the end of its constructor.
  void construct();
  virtual Gtk::Widget& create_editable_widget() = 0;

  const Glib::ustring& starting_text() const { return original_name_; }

 private:
  void insert_text_vfunc(const Glib::ustring& text, int& position) override {
    do_insert_text(text, position);
  }
  void delete_text_vfunc(int start, int end) override { do_delete_text(start, end); }
  Glib::ustring get_chars_vfunc(int start, int end) const override { return get_chars(start, end); }
  void select_region_vfunc(int start, int end) override { select_region(start, end); }
  bool get_selection_bounds_vfunc(int& start, int& end) const override {
    return get_selection_bounds(start, end);
  }
  void set_position_vfunc(int position) override { set_position(position); }
  int get_position_vfunc() const override { return get_position(); }
  void start_editing_vfunc(GdkEvent* event) override { start_editing(event); }

  Glib::ustring original_name_;
  bool editing_canceled_ = false;
  Glib::Property<bool> small_size_;
  Glib::Property<float> yalign_;
  Glib::Property<float> xalign_;
  Glib::Property<bool> draw_outline_;
  sigc::connection key_connection_;
};

}  // namespace Vindle
