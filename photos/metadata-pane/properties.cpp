/*
 * Fills a grid with label and value rows for the items of a page. An update clears the grid,
 * collects the views and hands them to the virtual method for one item or for several, which a
 * subclass overrides to call add_line(). The static helpers turn Unix seconds into local wording
 * for such lines.
 */
#include "photos/metadata-pane/properties.h"

#include <glib/gi18n-lib.h>
#include <glibmm/markup.h>
#include <gtkmm/label.h>

#include <ctime>

#include "photos/core/view-collection.h"
#include "photos/pages/page.h"
#include "photos/util/resources.h"
#include "photos/util/time-utilities.h"

namespace {

constexpr int MAX_LINES = 8;

std::tm local(int64_t time) {
  const time_t t = static_cast<time_t>(time);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// strftime returns 0 when the text and its terminator exceed the buffer, so an overlong result
// comes back as an empty string.
std::string strftime_of(const std::string& format, int64_t time) {
  const std::tm tm = local(time);
  char buffer[128];
  const size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &tm);
  return std::string(buffer, length);
}

}  // namespace

Properties::Properties() {
  set_row_spacing(0);
  set_column_spacing(6);
}

void Properties::get_properties(Page& page) {
  auto view = page.get_view();
  if (!view) return;
  DataViewList views;
  if (view->get_selected_count() > 0) {
    for (const auto& object : view->get_selected()) views.push_back(std::static_pointer_cast<DataView>(object));
  } else {
    for (const auto& object : view->get_all()) views.push_back(std::static_pointer_cast<DataView>(object));
  }
  // With no views neither method runs, and the group stays as empty as update_properties() left
  // it.
  if (views.empty()) return;
  if (views.size() == 1)
    get_single_properties(*views.front());
  else
    get_multiple_properties(views);
}

void Properties::clear_properties() {
  // Also takes out children that a subclass attached without own(). get_children() returns a
  // separate list, so removing while looping is fine.
  for (Gtk::Widget* child : get_children()) remove(*child);
  owned_.clear();
  line_count_ = 0;
}

void Properties::update_properties(Page& page) {
  clear_properties();
  internal_update_properties(page);
  // GTK 3 widgets start hidden, so the rows just created need this to appear.
  show_all();
}

void Properties::add_line(const std::string& label_text, const std::string& info_text) {
  // Returning before the counter moves leaves no blank row. A caller with plain text must escape
  // it, since the value is set as markup.
  if (info_text.empty()) return;
  auto& label_widget = own(std::make_unique<Gtk::Label>());
  auto* label = &label_widget;
  label->set_markup(Glib::Markup::escape_text(label_text));
  label->set_justify(Gtk::JUSTIFY_RIGHT);
  label->set_valign(Gtk::ALIGN_START);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_lines(MAX_LINES);
  label->set_xalign(1.0);
  label->set_yalign(0.5);

  auto& info_widget = own(std::make_unique<Gtk::Label>());
  auto* info = &info_widget;
  info->set_markup(info_text);
  info->set_xalign(0.0);
  info->set_yalign(0.5);
  // GTK applies the line limit only to labels that both wrap and ellipsize, so a long value is cut
  // with an ellipsis after MAX_LINES lines.
  info->set_ellipsize(Pango::ELLIPSIZE_END);
  info->set_line_wrap(true);
  info->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  info->set_lines(MAX_LINES);
  info->set_selectable(true);

  attach(*label, 0, line_count_, 1, 1);
  attach(*info, 1, line_count_, 1, 1);
  ++line_count_;
}

std::string Properties::get_prettyprint_time(int64_t time) {
  std::string text = strftime_of(Resources::get_hh_mm_format_string(), time);
  // Drops one zero at most: "09:05" becomes "9:05" and "00:15" becomes "0:15".
  if (!text.empty() && text[0] == '0') text.erase(0, 1);
  return text;
}

std::string Properties::get_prettyprint_time_with_seconds(int64_t time) {
  std::string text = strftime_of(Resources::get_hh_mm_ss_format_string(), time);
  if (!text.empty() && text[0] == '0') text.erase(0, 1);
  return text;
}

std::string Properties::get_prettyprint_date(int64_t time) { return get_prettyprint_date(time, now_sec()); }

std::string Properties::get_prettyprint_date(int64_t time, int64_t now) {
  // Calendar days are compared, not elapsed seconds: 23:59 seen two minutes later, at 00:01, is
  // already "Yesterday". On 14 May 2026 tm_yday is 133, so 13 May with 132 matches; 14 May 2025
  // also has 133, which is why the year is checked too.
  const std::tm date = local(time), today = local(now);
  if (date.tm_yday == today.tm_yday && date.tm_year == today.tm_year) return _("Today");
  if (date.tm_year == today.tm_year && date.tm_yday == today.tm_yday - 1) return _("Yesterday");
  return format_local_date(date);
}
