/*
 * Looks the schema up before opening it, because GSettings aborts the whole process on a schema
 * that is not installed.
 */
#include "settings-if-installed.h"

#include <giomm/settingsschemasource.h>

#include "common/log.h"

namespace Sharing {

Glib::RefPtr<Gio::Settings> settings_if_installed(const char* schema_id) {
  auto source = Gio::SettingsSchemaSource::get_default();
  // The default source can be null; true extends the search to parent sources.
  if (!source || !source->lookup(schema_id, true)) {
    HLOG_WARNING("The settings schema \"%s\" is not installed", schema_id);
    return {};
  }
  return Gio::Settings::create(schema_id);
}

}  // namespace Sharing
