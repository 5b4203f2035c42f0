#pragma once
// A count drawn as a white number on a translucent dark pill inside another widget's drawing.
#include <cairomm/context.h>
#include <gtkmm/widget.h>

#include <sigc++/signal.h>

class CountBadge {
 public:
  // A count below `minimum` is neither drawn nor given space.
  explicit CountBadge(int minimum);

  int get_count() const { return count_; }
  // Announces every set, an unchanged value too.
  void set_count(int count) {
    count_ = count;
    count_changed_.emit();
  }
  sigc::signal<void()>& signal_count_changed() { return count_changed_; }

  int get_width(Gtk::Widget& widget) const;
  int get_height(Gtk::Widget& widget) const;
  // Top left corner at (x, y - 2).
  void render(Gtk::Widget& widget, const Cairo::RefPtr<Cairo::Context>& cr, int x, int y) const;
  // The count's layout is kept for the next measure or draw in the same widget; this lets it go.
  void forget_layout() const { layout_.reset(); }

 private:
  const Glib::RefPtr<Pango::Layout>& layout(Gtk::Widget& widget) const;
  int count_ = 0;
  mutable Glib::RefPtr<Pango::Layout> layout_;
  mutable int layout_count_ = 0;
  sigc::signal<void()> count_changed_;
  int minimum_;
};
