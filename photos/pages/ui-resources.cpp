#include "photos/pages/ui-resources.h"

#include <gio/gio.h>

extern "C" GResource* photos_ui_get_resource(void);

namespace UiResources {

std::string get_ui(const std::string& name) {
  // Naming the bundle keeps it linked in from the static library, which registers it on load.
  (void)photos_ui_get_resource();
  return "/org/halcyra/photos/ui/" + name;
}

}  // namespace UiResources
