// The module entry of the color panel plug.
#include "gcc-plugs.h"
#include "glue.h"

G_BEGIN_DECLS
G_MODULE_EXPORT gchar* gccname = nullptr;
G_MODULE_EXPORT SettaraPlug* get_plug(GModule* module);
G_END_DECLS

SettaraPlug* get_plug(GModule* module) {
  g_return_val_if_fail(module != nullptr, nullptr);
  g_debug("Activating Color plug");
  return SETTARA_PLUG(gcc_color_plug_new());
}
