// The module entry of the wacom panel plug.
#include "gcc-plug-module.h"

GCC_PLUG_MODULE("Wacom", gcc_wacom_plug_new)
