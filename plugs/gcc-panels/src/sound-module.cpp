// The module entry of the sound panel plug.
#include "gcc-plug-module.h"

GCC_PLUG_MODULE("Sound", gcc_sound_plug_new)
