/*
 * Builds the action entries and the outside-editor submenus that several photo pages share. A page
 * asks for an entry by name and supplies its own handler, so icon, label, shortcut and tooltip are
 * written once in a table. The submenu is rebuilt from the installed applications at each call,
 * and choosing an item hands that application's command line back to the page.
 */
#include "photos/pages/collection/photo-actions.h"

#include <giomm/appinfo.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/image.h>
#include <gtkmm/imagemenuitem.h>
#include <gtkmm/menu.h>

#include <vector>

#include "photos/formats/photo-file-format.h"
#include "photos/main/desktop-integration.h"

namespace PhotoActions {

Page::ActionEntry entry(const std::string& name, std::function<void()> activate) {
  struct Row {
    const char* name;
    const char* icon;
    const char* label;
    const char* accelerator;
    const char* tooltip;
  };
  // N_ only marks a text for the translators; the lookup below translates it with _ at each call,
  // so the static table keeps the untranslated text.
  static const Row rows[] = {
      {"Print", "gtk-print", N_("_Print..."), "<Ctrl>P", ""},
      {"Publish", "applications-internet", N_("Pu_blish..."), "<Ctrl><Shift>P", N_("Publish to various websites")},
      {"RotateClockwise", "object-rotate-right", N_("Rotate _Right"), "<Ctrl>R",
       N_("Rotate the photos right (press Ctrl to rotate left)")},
      {"RotateCounterclockwise", "object-rotate-left", N_("Rotate _Left"), "<Ctrl><Shift>R",
       N_("Rotate the photos left")},
      {"Enhance", "image-auto-adjust", N_("_Enhance"), "<Ctrl>E",
       N_("Automatically improve the photo's appearance \n(Overwrites previous color adjustments)")},
      {"CopyColorAdjustments", "", N_("_Copy Color Adjustments"), "<Ctrl><Shift>C",
       N_("Copy the color adjustments applied to the photo")},
      {"PasteColorAdjustments", "", N_("_Paste Color Adjustments"), "<Ctrl><Shift>V",
       N_("Apply copied color adjustments to the selected photos")},
      {"Revert", "gtk-revert-to-saved", N_("Re_vert to Original"), "", ""},
      {"AdjustDateTime", "", N_("_Adjust Date and Time..."), "", ""},
      {"OpenWith", "", N_("_Open With..."), "", ""},
      {"OpenWithRaw", "", N_("_Open With RAW Editor..."), "", ""},
      {"Slideshow", "", N_("S_lideshow"), "F5", N_("Play a slideshow")},
  };
  // An empty tooltip skips _, because gettext answers an empty text with the header of the
  // translation catalogue.
  for (const Row& row : rows)
    if (name == row.name)
      return {row.name, row.icon, _(row.label), row.accelerator, *row.tooltip ? _(row.tooltip) : "",
              std::move(activate)};
  // g_error ends the program, so a misspelt name stops here and no return value is needed.
  g_error("no shared photo action %s", name.c_str());
}

void populate_open_with(Gtk::MenuItem& item, Gtk::Menu& menu, bool raw,
                        std::function<void(const std::string& command_line)> open) {
  const auto mime_types =
      raw ? photo_file_format_get_mime_types(PhotoFileFormat::RAW) : photo_file_format_get_editable_mime_types();
  if (mime_types.empty()) g_error("assertion 'mime_types.length != 0' failed");
  const std::vector<Glib::RefPtr<Gio::AppInfo>> apps = DesktopIntegration::get_apps_for_mime_types(mime_types);
  // Leaves before the old entries are removed.
  if (apps.empty()) {
    item.set_sensitive(false);
    return;
  }
  // The entries of the last listing are ours and go with their removal; the menu's tear-off and
  // "Empty" items are the UI manager's, which a removal left unreleased: they are destroyed.
  static const char* const kEntryMark = "halcyra-open-with-entry";
  // get_children() returns a list of its own, so removing items inside the loop is fine.
  for (auto* child : menu.get_children()) {
    if (child->get_data(kEntryMark))
      menu.remove(*child);
    else
      gtk_widget_destroy(child->gobj());
  }
  // Undoes the insensitive state that an earlier call without applications may have left.
  item.set_sensitive(true);
  for (const auto& app : apps) {
    auto* entry = Gtk::make_managed<Gtk::ImageMenuItem>(app->get_name());
    // The mark is tested for null alone, so any pointer that is not null would serve.
    entry->set_data(kEntryMark, entry);
    if (auto icon = app->get_icon()) {
      entry->set_image(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_MENU));
      entry->set_always_show_image(true);
    }
    const std::string command_line = app->get_commandline();
    // Both values are captured by copy, as the menu item outlives this call.
    entry->signal_activate().connect([open, command_line] { open(command_line); });
    menu.append(*entry);
  }
  menu.show_all();
}

}  // namespace PhotoActions
