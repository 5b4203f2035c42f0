/*
 * Shows a path as a row of clickable elements drawn over a text entry, and turns into an ordinary
 * entry while it has the focus. set_breadcrumbs_path() splits the path into elements, applies the
 * icon rules and starts a slide for added or removed ones. on_draw() then fits them to the width,
 * and clicks and tooltips find an element by adding up those same widths. A clicked element is
 * joined back into a path; that path, like typed text, leaves through signal_activate_path().
 * Taking the focus copies the path into the entry, and losing it clears the text again.
 */
#include "files/libwidgets/chrome/basic-breadcrumbs-entry.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/accelgroup.h>
#include <gtkmm/cssprovider.h>

#include <algorithm>
#include <cmath>

#include "platform/files-core/core/file-utils.h"

namespace Vindle::View::Chrome {

namespace {

// The width left to a middle element when it is squeezed completely.
constexpr double ARROW_SHRINK = 12;
// The last element is never limited to less than this; right-to-left hit testing also starts this
// far in from the right edge.
constexpr double MIN_ELEMENT_WIDTH = 48;

// Fills in the first "%s" only, and returns a format without one unchanged. The value is inserted
// as plain text, so percent signs in it, common in escaped paths, have no effect.
std::string replaced(const char* format, const std::string& value) {
  std::string text(format);
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

BasicBreadcrumbsEntry::BasicBreadcrumbsEntry() {
  is_rtl_ = gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL;
  property_truncate_multiline() = true;
  // This is the entry's own style context and not a copy, so the class and the provider added
  // below apply to the entry too.
  button_context_ = get_style_context();
  button_context_->add_class("pathbar");
  auto css = Gtk::CssProvider::create();
  css->load_from_data(".noradius-button{border-radius:0px;}");
  button_context_->add_provider(css, 600);
  icons_ = std::make_unique<BreadcrumbIconList>(button_context_);
  add_events(Gdk::POINTER_MOTION_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  get_accessible()->set_name(_("Location"));
  signal_icon_press().connect([this](Gtk::EntryIconPosition position, const GdkEventButton*) { icon_pressed(position); });
}

// The timeout's lambda holds a bare `this`, so it must not fire after the entry is gone.
BasicBreadcrumbsEntry::~BasicBreadcrumbsEntry() { animation_.disconnect(); }

// Appends the protocol as element 0, even when it is empty, then one element for each non-empty
// part of the path. With no protocol, "/home/u" gives "", "home" and "u". Returns false, with
// `out` untouched, only if both protocol and path are empty.
bool BasicBreadcrumbsEntry::make_element_list(const std::string& path, Elements& out) {
  auto [protocol, rest] = Zilm::FileUtils::split_protocol_from_path(path);
  if (rest.empty() && protocol.empty()) {
    g_warning("set_breadcrumbs_path: no protocol or path in '%s'", path.c_str());
    return false;
  }
  host_form_ = !protocol.empty() && !rest.empty() && rest[0] != '/';
  // Decoded before it is escaped, so that a path which arrives escaped isn't escaped twice. If it
  // can't be decoded, it is taken as it stands.
  const std::string plain = percent_decoded(rest).value_or(rest);
  const std::string encoded = Zilm::FileUtils::escape_uri(plain);
  out.push_back(std::make_shared<BreadcrumbElement>(protocol, *this, button_context_));
  size_t start = 0;
  // For "/home/u", start goes 0, 1, 6, 8: the leading slash gives nothing, then come "home" and
  // "u", and 8 is past the size of 7. Doubled and trailing slashes add no element either.
  while (start <= encoded.size()) {
    size_t slash = encoded.find('/', start);
    if (slash == std::string::npos) slash = encoded.size();
    if (slash > start)
      out.push_back(std::make_shared<BreadcrumbElement>(encoded.substr(start, slash - start), *this,
                                                        button_context_));
    start = slash + 1;
  }
  apply_icons(out);
  return true;
}

// Matches the elements against the icon rules in list order. A protocol rule tests the start of
// element 0 and ends the search; a path rule hides the elements before the one it matches. The
// list must not be empty, since its front is read at once.
void BasicBreadcrumbsEntry::apply_icons(Elements& elements) {
  // Mounted volumes are added for this one pass only. The old length is restored at the end, so
  // they don't pile up from path to path.
  const size_t length = icons_->length();
  icons_->add_mounted_volumes();
  const std::string& protocol = elements.front()->get_text();
  for (const auto& rule : icons_->get_list()) {
    if (rule.protocol) {
      if (protocol.rfind(rule.path, 0) != 0) continue;
      auto& first = *elements.front();
      first.set_icon(rule.icon);
      if (rule.icon_name) first.set_icon_name(*rule.icon_name);
      first.set_text_for_display(rule.label);
      first.show_text = rule.label.has_value();
      break;
    }
    const size_t n = rule.path_parts.size();
    if (n > elements.size()) continue;
    size_t k = 0;
    // Part 0 of the rule is not compared. With three parts, parts 1 and 2 must equal elements 1
    // and 2; then k = 2, elements 0 and 1 are hidden, and element 2 gets the icon. A rule with
    // fewer than two parts applies to element 0.
    if (n >= 2) {
      bool match = true;
      for (size_t i = 1; i < n && match; ++i) match = rule.path_parts[i] == elements[i]->get_text();
      if (!match) continue;
      k = n - 1;
    }
    for (size_t i = 0; i < k; ++i) elements[i]->display = false;
    auto& matched = *elements[k];
    // An earlier rule that didn't stop the search may have hidden this element.
    matched.display = true;
    matched.set_icon(rule.icon);
    if (rule.icon_name) matched.set_icon_name(*rule.icon_name);
    matched.show_text = rule.label.has_value() || !rule.stop_after_match;
    matched.set_text_for_display(rule.label);
    if (rule.stop_after_match) break;
  }
  icons_->truncate_to_length(length);
}

void BasicBreadcrumbsEntry::set_breadcrumbs_path(const std::string& path) {
  Elements fresh;
  if (make_element_list(path, fresh)) {
    // The old timeout is stopped before its elements are replaced; make_animation() would
    // otherwise overwrite the only connection to it.
    animation_.disconnect();
    leaving_elements_.clear();
    if (!property_has_focus() && animation_visible_) {
      // Only the counts are compared. Going from 3 to 5 elements slides the new 3 and 4 in; going
      // from 5 to 3 moves the old 3 and 4 to `leaving_elements_` and slides them out. This has to
      // happen before `elements_` is replaced.
      const size_t n = fresh.size(), m = elements_.size(), c = std::min(n, m);
      if (n >= m) {
        make_animation(Elements(fresh.begin() + long(c), fresh.end()), 1, 0);
      } else {
        leaving_elements_.assign(elements_.begin() + long(c), elements_.end());
        make_animation(leaving_elements_, 0, 1);
      }
    }
    elements_ = std::move(fresh);
    queue_draw();
    get_accessible()->set_description(get_breadcrumbs_path());
  }
  Elements displayed;
  get_displayed_breadcrumbs_natural_width(&displayed);
  double w = displayed.empty() ? 0 : displayed.front()->get_natural_width();
  // Room for the first element in full and a fixed share for the others: with three displayed, (3
  // - 1) + 3 = 5 times d. A rejected path gets here too, and measures the elements that were kept.
  if (displayed.size() >= 2) {
    const auto pad = button_padding();
    const double d = pad.get_left() + pad.get_right() + 12;
    w += double(displayed.size() - 1) * d + 3 * d;
  }
  minimum_width_ = int(w + 84);
  set_size_request(minimum_width_, -1);
}

// Moves the offset of the given elements from start to end, one step every 16 ms. From 0 to 1 a
// step is about 0.053, and the 18th tick, after about 288 ms, sets the exact end value. The caller
// must have disconnected any earlier animation.
void BasicBreadcrumbsEntry::make_animation(const Elements& elements, double start, double end) {
  for (const auto& e : elements) e->offset = start;
  const double step = (end - start) / 18.75;
  // Shared because the lambda is const and can't change a plain captured copy from tick to tick.
  auto current = std::make_shared<double>(start);
  animation_ = Glib::signal_timeout().connect(
      [this, elements, step, end, current] {
        *current += step;
        // Less than one step is left, so jump to the end and return false, which removes the
        // timeout.
        if (std::abs(step) > std::abs(end - *current)) {
          for (const auto& e : elements) e->offset = end;
          leaving_elements_.clear();
          queue_draw();
          return false;
        }
        for (const auto& e : elements) e->offset = *current;
        queue_draw();
        return true;
      },
      16);
}

// Joins the texts from the first element up to the given one, hidden ones included. An element
// that isn't in the list, or null, gives the whole path. "", "home", "u" becomes "/home/u/" before
// sanitize_path().
std::string BasicBreadcrumbsEntry::get_path_from_element(const BreadcrumbElement* element) const {
  std::string path;
  for (size_t i = 0; i < elements_.size(); ++i) {
    // After "smb://" comes the host itself, not a root folder.
    path += elements_[i]->get_text();
    if (!(i == 0 && host_form_)) path += "/";
    if (elements_[i].get() == element) break;
  }
  // A plain local path names its folders as they are: escaped, it would name other folders (a
  // "%20" in place of a space). A URI keeps its escapes.
  if (!elements_.empty() && elements_.front()->get_text().empty()) path = percent_decoded(path).value_or(path);
  return Zilm::FileUtils::sanitize_path(path);
}

std::string BasicBreadcrumbsEntry::get_first_element_icon_name() const {
  return elements_.empty() ? "null" : elements_.front()->get_icon_name();
}

// Besides adding up the widths, this resets the shrinking state of every displayed element, so
// each draw starts again from natural sizes. `displayed` may be null when only the sum is wanted.
double BasicBreadcrumbsEntry::get_displayed_breadcrumbs_natural_width(Elements* displayed) {
  double total = 0;
  for (const auto& e : elements_) {
    if (!e->display) continue;
    e->can_shrink = true;
    e->max_width = -1;
    if (displayed) displayed->push_back(e);
    total += e->get_natural_width();
  }
  return total;
}

// Walks the displayed elements and adds up their real widths plus half the height for each arrow.
// With height 30 and widths 60 and 80 the edges are 75 and 170, so x up to 70 is the first, up to
// 165 the second, and beyond that null. Right to left, the same walk starts at the right.
BasicBreadcrumbsEntry::Element BasicBreadcrumbsEntry::get_element_from_coordinates(int x, int) {
  const double h = get_allocated_height();
  if (is_rtl_) {
    double edge = get_allocated_width() - MIN_ELEMENT_WIDTH;
    for (const auto& e : elements_) {
      if (!e->display) continue;
      edge -= e->get_real_width() + h / 2;
      if (x >= edge - 5) return e;
    }
  } else {
    double edge = 0;
    for (const auto& e : elements_) {
      if (!e->display) continue;
      edge += e->get_real_width() + h / 2;
      if (x <= edge - 5) return e;
    }
  }
  return nullptr;
}

void BasicBreadcrumbsEntry::reset_elements_states() {
  for (const auto& e : elements_) e->pressed = false;
  queue_draw();
}

Gtk::Border BasicBreadcrumbsEntry::button_padding() const {
  return button_context_->get_padding(button_context_->get_state());
}

bool BasicBreadcrumbsEntry::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!button_context_active_) {
    button_context_active_ = Gtk::StyleContext::create();
    button_context_active_->set_path(button_context_->get_path());
    button_context_active_->set_state(Gtk::STATE_FLAG_ACTIVE);
  }
  is_rtl_ = (get_style_context()->get_state() & Gtk::STATE_FLAG_DIR_RTL) != 0;
  const auto pad = button_padding();
  // The entry paints itself first; the breadcrumbs go on top of it.
  Gtk::Entry::on_draw(cr);
  const double W = get_allocated_width(), H = get_allocated_height();
  const double m = button_context_active_->get_margin(Gtk::STATE_FLAG_ACTIVE).get_top();
  if (property_is_focus()) {
    draw_ghost_text(cr);
    return true;
  }
  const double y = m, h = H - 2 * m;
  double x = is_rtl_ ? W - m : m;
  Elements displayed;
  const double natural = get_displayed_breadcrumbs_natural_width(&displayed);
  double available = (W - 2 * m) - 36 - 48 - double(displayed.size()) * (pad.get_left() + h / 2);
  // Too narrow: the first element keeps its width, the middle ones shrink in proportion, and the
  // last gives way only when they are at their limit. With widths 50, 100, 200 and 300 available:
  // 300 - 12 - 350 = -62, shrinkable is 88, the ratio is 26 / 88, and the middle one gets 26 + 12
  // = 38. The sum is then 288.
  if (natural > available && !displayed.empty()) {
    if (displayed.size() > 2) available -= double(displayed.size() - 2) * ARROW_SHRINK;
    displayed.front()->can_shrink = false;
    double shrinkable = 0;
    for (size_t i = 0; i < displayed.size(); ++i) {
      available -= displayed[i]->get_natural_width();
      if (i + 1 < displayed.size() && displayed[i]->can_shrink)
        shrinkable += displayed[i]->get_natural_width() - ARROW_SHRINK;
    }
    // With nothing to shrink the division is skipped. A negative ratio means that shrinking the
    // middle isn't enough, and it is raised to 0.
    double ratio = shrinkable > 0 ? available / shrinkable + 1 : 0;
    if (ratio < 0) ratio = 0;
    for (size_t i = 0; i + 1 < displayed.size(); ++i)
      if (displayed[i]->can_shrink)
        displayed[i]->max_width = (displayed[i]->get_natural_width() - ARROW_SHRINK) * ratio + ARROW_SHRINK;
    // Still negative if the middle elements can't free enough; the last one then loses exactly
    // that amount, down to its minimum.
    available += shrinkable;
    if (available < 0) {
      auto& last = *displayed.back();
      last.can_shrink = true;
      last.max_width = std::max(MIN_ELEMENT_WIDTH, last.get_natural_width() + available);
    }
  }
  cr->save();
  // Each element starts where the one before it ended, so the order of the calls is the order on
  // screen. Elements sliding out come after the current ones.
  auto place = [&](BreadcrumbElement& e) {
    x = e.draw(cr, button_context_, is_rtl_, *this, x, y, h);
    e.x = is_rtl_ ? x + e.get_real_width() : x - e.get_real_width();
  };
  for (const auto& e : displayed) place(*e);
  for (const auto& e : leaving_elements_)
    if (e->display) place(*e);
  cr->restore();
  return true;
}

void BasicBreadcrumbsEntry::draw_ghost_text(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (placeholder_.empty() || get_text().empty()) return;
  double i = 0;
  if (get_icon_pixbuf(Gtk::ENTRY_ICON_PRIMARY) || !get_icon_name(Gtk::ENTRY_ICON_PRIMARY).empty()) {
    Gdk::Rectangle area = get_icon_area(Gtk::ENTRY_ICON_PRIMARY);
    i = area.get_width() + 8;
  }
  cr->set_source_rgba(0, 0, 0, 0.5);
  // The position is counted from the right in right-to-left text, so the placeholder's own width
  // has to be measured along with the text.
  auto layout = create_pango_layout(is_rtl_ ? get_text() + placeholder_ : get_text());
  int tw = 0, th = 0;
  layout->get_pixel_size(tw, th);
  const double p = i + tw + 6;
  cr->move_to(is_rtl_ ? get_allocated_width() - p : p, th * 0.25);
  layout->set_text(placeholder_);
  layout->show_in_cairo_context(cr);
}

void BasicBreadcrumbsEntry::on_realize() {
  // The base class creates the windows searched below, so it has to run first.
  Gtk::Entry::on_realize();
  // The text area is the first child window of the entry's window that belongs to the entry.
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(gobj()));
  for (GList* l = window ? gdk_window_peek_children(window) : nullptr; l; l = l->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
    if (owner == gobj()) {
      entry_window_ = GDK_WINDOW(l->data);
      break;
    }
  }
}

void BasicBreadcrumbsEntry::set_entry_cursor(const char* name) {
  // Before the entry is realized there is no text window to set a cursor on.
  if (!entry_window_) return;
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_display_get_default(), name);
  gdk_window_set_cursor(entry_window_, cursor);
  // The window holds its own reference to the cursor, so this one is dropped.
  if (cursor) g_object_unref(cursor);
}

bool BasicBreadcrumbsEntry::on_key_press_event(GdkEventKey* event) {
  if (event->is_modifier) return true;
  // Masking leaves out locks such as Num Lock, so Ctrl+L still compares equal with one of them on.
  const auto mods = event->state & Gtk::AccelGroup::get_default_mod_mask();
  switch (event->keyval) {
    case GDK_KEY_l:
      if (mods == GDK_CONTROL_MASK) {
        set_entry_text(current_path_);
        grab_focus();
        return true;
      }
      break;
    case GDK_KEY_Escape:
      // Escape and Down both send an empty path; what that means is up to the receiver.
      signal_activate_path().emit("", OpenFlag::DEFAULT);
      return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      go_up();
      return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      go_down();
      return true;
    default:
      break;
  }
  return Gtk::Entry::on_key_press_event(event);
}

void BasicBreadcrumbsEntry::go_up() {
  set_entry_text(Zilm::FileUtils::get_parent_path_from_path(get_text()));
}

void BasicBreadcrumbsEntry::go_down() { signal_activate_path().emit("", OpenFlag::DEFAULT); }

// With "/home/u" as the starting folder, "Music" becomes "/home/u/Music". Text that starts with
// "/" or "~", or contains "://", is used as typed. The entry is emptied only after the path has
// been sent.
void BasicBreadcrumbsEntry::on_activate() {
  std::string text = get_text();
  // A relative path is read in the folder the entry was opened on.
  if (!text.empty() && text[0] != '/' && text[0] != '~' && text.find("://") == std::string::npos &&
      !current_path_.empty())
    text = current_path_ + "/" + text;
  signal_activate_path().emit(Zilm::FileUtils::sanitize_path(text), OpenFlag::DEFAULT);
  set_text("");
}

void BasicBreadcrumbsEntry::on_changed() {
  Gtk::Entry::on_changed();
  signal_entry_text_changed().emit(get_text());
}

void BasicBreadcrumbsEntry::icon_pressed(Gtk::EntryIconPosition position) {
  if (position == Gtk::ENTRY_ICON_SECONDARY)
    signal_action_icon_press().emit();
  else
    signal_primary_icon_press().emit();
}

bool BasicBreadcrumbsEntry::on_focus_in_event(GdkEventFocus* event) {
  // Remembered for as long as the focus stays: on_activate() resolves relative paths against it,
  // and Ctrl+L brings it back after edits.
  current_path_ = get_breadcrumbs_path();
  set_entry_text(current_path_);
  return Gtk::Entry::on_focus_in_event(event);
}

bool BasicBreadcrumbsEntry::on_focus_out_event(GdkEventFocus* event) {
  reset();
  return Gtk::Entry::on_focus_out_event(event);
}

// Picks the releases that the entry handles itself: all of them while it has the focus, otherwise
// those in a window at most 47 pixels wide.
bool BasicBreadcrumbsEntry::icon_event(const GdkEventButton* event) {
  return (event->window && gdk_window_get_width(event->window) <= 47) || property_is_focus();
}

bool BasicBreadcrumbsEntry::on_button_press_event(GdkEventButton* event) {
  // Swallowed so that a press doesn't focus the entry; the release decides between following an
  // element and starting to edit.
  if (!property_has_focus()) return true;
  return Gtk::Entry::on_button_press_event(event);
}

bool BasicBreadcrumbsEntry::on_button_release_event(GdkEventButton* event) {
  if (icon_event(event)) return Gtk::Entry::on_button_release_event(event);
  return release_on_breadcrumbs(event);
}

bool BasicBreadcrumbsEntry::release_on_breadcrumbs(GdkEventButton* event) {
  reset_elements_states();
  if (auto element = get_element_from_coordinates(int(event->x), int(event->y)))
    signal_activate_path().emit(get_path_from_element(element.get()), OpenFlag::DEFAULT);
  else
    grab_focus();
  return true;
}

bool BasicBreadcrumbsEntry::on_motion_notify_event(GdkEventMotion* event) {
  const bool handled = Gtk::Entry::on_motion_notify_event(event);
  if (property_is_focus()) return handled;
  // Read before the widget's tooltip is changed, and set again at the end.
  const std::string icon_tooltip = get_action_icon_tooltip();
  set_tooltip_text("");
  if (auto element = get_element_from_coordinates(int(event->x), int(event->y))) {
    set_tooltip_text(replaced(_("Go to %s"), element->get_text()));
    set_entry_cursor("default");
  } else {
    set_tooltip_text(_("Enter search term or path"));
    set_entry_cursor("text");
  }
  if (!icon_tooltip.empty()) set_icon_tooltip_text(icon_tooltip, Gtk::ENTRY_ICON_SECONDARY);
  return handled;
}

void BasicBreadcrumbsEntry::set_entry_text(const std::string& text) {
  set_text(text);
  // Puts the cursor at the end of the text.
  set_position(-1);
}

void BasicBreadcrumbsEntry::reset() {
  set_entry_text("");
  hide_action_icon();
  set_placeholder("");
}

void BasicBreadcrumbsEntry::set_placeholder(const std::string& text) {
  placeholder_ = text;
  queue_draw();
}

void BasicBreadcrumbsEntry::set_action_icon_name(const std::string& icon_name) {
  if (icon_name.empty()) {
    hide_action_icon();
    return;
  }
  set_icon_from_icon_name(icon_name, Gtk::ENTRY_ICON_SECONDARY);
  set_icon_activatable(true, Gtk::ENTRY_ICON_SECONDARY);
  set_icon_sensitive(Gtk::ENTRY_ICON_SECONDARY, true);
}

void BasicBreadcrumbsEntry::hide_action_icon() {
  // A null pixbuf removes the icon.
  gtk_entry_set_icon_from_pixbuf(gobj(), GTK_ENTRY_ICON_SECONDARY, nullptr);
}

void BasicBreadcrumbsEntry::set_action_icon_tooltip(const std::string& text) {
  // An empty text changes nothing, and without an icon there is nothing to attach a tooltip to.
  if (get_icon_storage_type(Gtk::ENTRY_ICON_SECONDARY) == Gtk::IMAGE_EMPTY || text.empty()) return;
  set_icon_tooltip_text(text, Gtk::ENTRY_ICON_SECONDARY);
}

void BasicBreadcrumbsEntry::show_default_action_icon() {
  // The icon has to be set first, because the tooltip is ignored while there is none.
  set_action_icon_name("go-jump-symbolic");
  set_default_action_icon_tooltip();
}

void BasicBreadcrumbsEntry::set_default_action_icon_tooltip() {
  set_action_icon_tooltip(replaced(_("Navigate to %s"), get_text()));
}

std::string BasicBreadcrumbsEntry::get_action_icon_name() { return get_icon_name(Gtk::ENTRY_ICON_SECONDARY); }

std::string BasicBreadcrumbsEntry::get_action_icon_tooltip() {
  if (get_icon_storage_type(Gtk::ENTRY_ICON_SECONDARY) == Gtk::IMAGE_EMPTY) return {};
  return get_icon_tooltip_text(Gtk::ENTRY_ICON_SECONDARY);
}

void BasicBreadcrumbsEntry::hide_default_action_icon() {
  set_action_icon_tooltip("");
  // An empty name removes the icon.
  set_action_icon_name("");
}

}  // namespace Vindle::View::Chrome
