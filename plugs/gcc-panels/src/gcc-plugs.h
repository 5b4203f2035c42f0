#pragma once
/* The four plugs that embed the other control center's panels in the settings host: sound,
 * Bluetooth, graphics tablet and colour management. */
#include "settara-plug.h"

G_BEGIN_DECLS

#define GCC_TYPE_SOUND_PLUG (gcc_sound_plug_get_type())
G_DECLARE_FINAL_TYPE(GCCSoundPlug, gcc_sound_plug, GCC, SOUND_PLUG, SettaraPlug)
GCCSoundPlug* gcc_sound_plug_new(void);
/* A new vertical grid with the notebook's pages as pages of a stack, under a switcher; the notebook is
 * emptied and hidden. */
GtkWidget* gcc_sound_plug_shamelessly_copy_notebook(GCCSoundPlug* self, GtkNotebook* notebook);

#define GCC_TYPE_BLUETOOTH_PLUG (gcc_bluetooth_plug_get_type())
G_DECLARE_FINAL_TYPE(GCCBluetoothPlug, gcc_bluetooth_plug, GCC, BLUETOOTH_PLUG, SettaraPlug)
GCCBluetoothPlug* gcc_bluetooth_plug_new(void);

#define GCC_TYPE_WACOM_PLUG (gcc_wacom_plug_get_type())
G_DECLARE_FINAL_TYPE(GCCWacomPlug, gcc_wacom_plug, GCC, WACOM_PLUG, SettaraPlug)
GCCWacomPlug* gcc_wacom_plug_new(void);

#define GCC_TYPE_COLOR_PLUG (gcc_color_plug_get_type())
G_DECLARE_FINAL_TYPE(GCCColorPlug, gcc_color_plug, GCC, COLOR_PLUG, SettaraPlug)
GCCColorPlug* gcc_color_plug_new(void);

/* What a plug holds, for the tests: its panel (or NULL), its grid (or NULL) and its administrator bar
 * (or NULL). */
GtkWidget* gcc_plug_get_panel(SettaraPlug* plug);
GtkWidget* gcc_plug_get_grid(SettaraPlug* plug);
GtkWidget* gcc_plug_get_admin_bar(SettaraPlug* plug);

G_END_DECLS
