// The module entry of the bluetooth panel plug.
#include "gcc-plug-module.h"

GCC_PLUG_MODULE("Bluetooth", gcc_bluetooth_plug_new)
