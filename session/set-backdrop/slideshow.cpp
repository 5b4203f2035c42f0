/*
 * Lets the user pick how long each picture stays, then writes the XML that cycles through the
 * pictures and makes it the desktop background. The slider's handler turns a position into an
 * interval and leaves it in the shared delay_value, so that value counts only once
 * run_delay_dialog() has returned true. Writing keeps a fixed order: check the paths, build the
 * text, replace the file, change the setting. A failed check or write returns before the setting
 * is touched.
 */
#include "slideshow.h"

#include <glib/gi18n-lib.h>
#include <glibmm/convert.h>
#include <glibmm/fileutils.h>
#include <glibmm/markup.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/dialog.h>
#include <gtkmm/scale.h>

#include <cmath>

#include "common/gtk/dialog-response.h"
#include "common/log.h"
#include "session/session-log.h"
#include "set-backdrop.h"

namespace SetBackdrop::Brokkar {

int delay_value = 0;

// The returned seconds are rebuilt from the rounded unit, so the slideshow runs at the interval
// the label shows. Position 50 gives 4572 on the curve plus 5, 4577 in all, which is cut to 1 hour
// and returned as 3600.
Delay delay_for(double position) {
  // The curve is steep so that the slider reaches from seconds to a whole day.
  const auto s = static_cast<long>(std::pow(position, 5) / std::pow(90, 5) * 60 * 60 * 24 + 5);
  if (s <= 59) {
    const int n = static_cast<int>(s);
    return {n, Halcyra::format(ngettext("%d second", "%d seconds", n), n)};
  }
  if (s < 3600) {
    const int m = static_cast<int>(s / 60);
    return {m * 60, Halcyra::format(ngettext("%d minute", "%d minutes", m), m)};
  }
  // From position 90 up the sum is 86405 or more, so the rest of the slider stays at one day.
  if (s > 86399) return {86400, _("1 day")};
  const int h = static_cast<int>(s / 3600);
  return {h * 3600, Halcyra::format(ngettext("%d hour", "%d hours", h), h)};
}

void delay_value_changed(Gtk::Range& slider, Gtk::Label& label) {
  const Delay delay = delay_for(slider.get_value());
  delay_value = delay.seconds;
  label.set_markup(std::string(_("Show each photo for")) + " <b>" + Glib::Markup::escape_text(delay.text) +
                   "</b>");
}

namespace {
Halcyra::Task<int> await_response(Gtk::Dialog& dialog) {
  co_return co_await Halcyra::Gtk::dialog_response(dialog);
}
}  // namespace

bool run_delay_dialog() {
  Gtk::Dialog dialog(_("Set As Desktop Slideshow"));
  dialog.set_deletable(false);
  dialog.add_button(_("Cancel"), Gtk::RESPONSE_CANCEL);
  dialog.add_button(_("Create slideshow"), Gtk::RESPONSE_OK);
  dialog.set_default_response(Gtk::RESPONSE_OK);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL, 6);
  box.property_margin() = 12;
  Gtk::Label label;
  Gtk::Scale slider(Gtk::Adjustment::create(0, 0, 100, 10), Gtk::ORIENTATION_HORIZONTAL);
  slider.set_draw_value(false);
  box.pack_start(label, true, true);
  box.pack_start(slider, true, true);
  dialog.get_content_area()->add(box);
  // Connected before the start value is set: moving from 0 to 50 fires the handler, which fills
  // the label and stores 3600 even if the user never touches the slider.
  slider.signal_value_changed().connect([&] { delay_value_changed(slider, label); });
  slider.set_value(50);
  box.show_all();
  dialog.set_modal(true);
  return Halcyra::run_until_complete(await_response(dialog)) == Gtk::RESPONSE_OK;
}

namespace {
// XML text content: the three characters that would end or open markup.
std::string xml_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}
// Whether XML 1.0 can hold `text` at all: valid UTF-8 without the control characters it forbids.
bool xml_can_hold(const std::string& text) {
  // The walk below needs valid UTF-8 to step by characters. An embedded NUL fails here too, so the
  // loop cannot stop short of the text's end.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) return false;
  }
  return true;
}

}  // namespace

std::string slideshow_text(const std::vector<std::string>& files, int seconds) {
  const std::string duration = std::to_string(seconds);
  std::string text = "\n    <background>\n        ";
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string file = xml_text(files[i]);
    // The index wraps, so the last picture fades back to the first: with two files, i = 1 gives (1
    // + 1) % 2 = 0.
    const std::string next = xml_text(files[(i + 1) % files.size()]);
    text += "\n        <static>\n";
    text += "            <duration>" + duration + "</duration>\n";
    text += "            <file>" + file + "</file>\n";
    text += "        </static>\n";
    text += "        <transition>\n";
    text += "            <duration>1</duration>\n";
    text += "            <from>" + file + "</from>\n";
    text += "            <to>" + next + "</to>\n";
    text += "        </transition>\n    ";
  }
  text += "\n    </background>";
  return text;
}

bool update_slideshow(const std::string& path, const std::vector<Glib::RefPtr<Gio::File>>& files,
                      int seconds) {
  std::vector<std::string> paths;
  for (const auto& file : files) {
    paths.push_back(file->get_path());
    if (!xml_can_hold(paths.back())) {
      // The name may be invalid UTF-8, so the log gets a printable form of it, which is a new
      // string to be freed here.
      gchar* shown = g_filename_display_name(paths.back().c_str());
      SESSION_LOG_ERROR(
          Halcyra::format("The file name \"%s\" cannot be written into a slideshow file", shown));
      g_free(shown);
      return false;
    }
  }
  try {
    // Written to a temporary file that then replaces the old one, so a reader never sees half a file.
    Glib::file_set_contents(path, slideshow_text(paths, seconds));
  } catch (const Glib::Error& error) {
    SESSION_LOG_ERROR(error.what().raw());
    return false;
  }
  // Reached only after the file is in place. The path must be absolute, as a file URI cannot be
  // made from a relative one.
  set_settings_key(Glib::filename_to_uri(path));
  return true;
}

}  // namespace SetBackdrop::Brokkar
