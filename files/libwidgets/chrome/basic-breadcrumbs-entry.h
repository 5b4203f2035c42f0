#pragma once
// A text entry that, while it does not have the keyboard focus, hides its text behind a row of
// breadcrumbs, one chevron-shaped button per shown element of the current path; with the focus it is
// a plain path editor that draws a grey ghost text after what was typed. It never opens anything
// itself: it reports through the signals of Navigatable.
#include <gtkmm/entry.h>
#include <sigc++/connection.h>

#include <memory>
#include <string>
#include <vector>

#include "files/libwidgets/chrome/breadcrumb-element.h"
#include "files/libwidgets/chrome/breadcrumb-icon-list.h"
#include "files/libwidgets/chrome/navigatable.h"

namespace Vindle::View::Chrome {

class BasicBreadcrumbsEntry : public Gtk::Entry, public Navigatable {
 public:
  using Element = std::shared_ptr<BreadcrumbElement>;
  using Elements = std::vector<Element>;

  BasicBreadcrumbsEntry();
  ~BasicBreadcrumbsEntry() override;

  void set_breadcrumbs_path(const std::string& path) override;
  std::string get_breadcrumbs_path() override { return get_path_from_element(nullptr); }
  void set_action_icon_name(const std::string& icon_name) override;
  void set_action_icon_tooltip(const std::string& text) override;
  void hide_action_icon() override;
  void set_entry_text(const std::string& text) override;
  void reset() override;
  void set_animation_visible(bool visible) override { animation_visible_ = visible; }
  void set_placeholder(const std::string& text) override;
  void show_default_action_icon() override;
  void set_default_action_icon_tooltip() override;
  std::string get_entry_text() override { return get_text(); }
  int get_minimum_width() override { return minimum_width_; }

  const std::string& get_placeholder() const { return placeholder_; }
  const std::string& get_current_path() const { return current_path_; }
  const Elements& get_elements() const { return elements_; }
  const Elements& get_leaving_elements() const { return leaving_elements_; }
  bool get_animation_visible() const { return animation_visible_; }
  bool is_animating() const { return animation_.connected(); }

  // The path up to and including `element` (all of them for null), sanitized.
  std::string get_path_from_element(const BreadcrumbElement* element) const;
  std::string get_first_element_icon_name() const;
  // The shown elements, each made free to shrink again, and their natural width in all.
  double get_displayed_breadcrumbs_natural_width(Elements* displayed);
  // The shown element under x, or null.
  Element get_element_from_coordinates(int x, int y);
  void reset_elements_states();
  std::string get_action_icon_name();
  // The end icon's tooltip while it is shown, else empty.
  std::string get_action_icon_tooltip();
  void hide_default_action_icon();
  // Whether a button event belongs to the entry's own handling: an icon area, or the entry has the
  // focus.
  bool icon_event(const GdkEventButton* event);

  virtual void go_up();
  virtual void go_down();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_realize() override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;
  void on_activate() override;
  void on_changed() override;

  // The primary-button release on the breadcrumbs: opens the element under the pointer, or turns the
  // entry into a text field.
  bool release_on_breadcrumbs(GdkEventButton* event);
  void set_entry_cursor(const char* name);
  Gtk::Border button_padding() const;

  std::string placeholder_;
  std::string current_path_;
  Elements elements_;
  Elements leaving_elements_;
  bool animation_visible_ = true;
  Glib::RefPtr<Gtk::StyleContext> button_context_;
  Glib::RefPtr<Gtk::StyleContext> button_context_active_;

 private:
  // Builds the elements of `path` and applies the icon rules; false when the path is rejected.
  bool make_element_list(const std::string& path, Elements& out);
  void apply_icons(Elements& elements);
  void make_animation(const Elements& elements, double start, double end);
  void icon_pressed(Gtk::EntryIconPosition position);
  void draw_ghost_text(const Cairo::RefPtr<Cairo::Context>& cr);

  std::unique_ptr<BreadcrumbIconList> icons_;
  int minimum_width_ = 100;
  sigc::connection animation_;
  bool is_rtl_ = false;
  // The first element names a host (smb://host/…) rather than a root folder (file:///…, /…).
  bool host_form_ = false;
  GdkWindow* entry_window_ = nullptr;
};

}  // namespace Vindle::View::Chrome
