/*
 * Creates the shared preferences object on first request and gives each property its name and
 * default value.
 */
#include "platform/files-core/core/gof-preferences.h"

namespace GOF {
namespace {
// The pointer is never freed, so no destructor runs at program exit.
Glib::RefPtr<Preferences>& instance() {
  static auto* p = new Glib::RefPtr<Preferences>();
  return *p;
}
}  // namespace

// Naming the type in ObjectBase registers a GType of its own, which the Glib::Property members
// need.
Preferences::Preferences()
    : Glib::ObjectBase("GOFPreferences"),
      Glib::Object(),
      show_hidden_files_(*this, "show-hidden-files", false),
      show_remote_thumbnails_(*this, "show-remote-thumbnails", false),
      confirm_trash_(*this, "confirm-trash", true),
      date_format_(*this, "date-format", "informal"),
      interpret_desktop_files_(*this, "interpret-desktop-files", true),
      force_icon_size_(*this, "force-icon-size", true) {}

Glib::RefPtr<Preferences> Preferences::get_default() {
  auto& p = instance();
  if (!p) p = Glib::RefPtr<Preferences>(new Preferences());
  return p;
}

void Preferences::reset_for_tests() { instance().reset(); }

}  // namespace GOF
