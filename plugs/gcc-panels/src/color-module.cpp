// The module entry of the color panel plug.
#include "gcc-plug-module.h"

GCC_PLUG_MODULE("Color", gcc_color_plug_new)
