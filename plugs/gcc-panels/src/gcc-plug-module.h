// The module entry every panel plug exports: the gccname the glue declares and get_plug, which makes
// the module's one plug.
#pragma once

#include <gmodule.h>

#include "gcc-plugs.h"
#include "glue.h"

#define GCC_PLUG_MODULE(label, create)                    \
  G_BEGIN_DECLS                                           \
  G_MODULE_EXPORT gchar* gccname = nullptr;               \
  G_MODULE_EXPORT SettaraPlug* get_plug(GModule* module); \
  G_END_DECLS                                             \
                                                          \
  SettaraPlug* get_plug(GModule* module) {                \
    g_return_val_if_fail(module != nullptr, nullptr);     \
    g_debug("Activating " label " plug");                 \
    return SETTARA_PLUG(create());                        \
  }
