#pragma once
/* The embedding glue every panel plug carries: a shell of the settings host for panels that need one,
 * and a panel that loads the other control center's panel modules and holds the one named by
 * `gccname`. */
#include "cc-panel.h"

G_BEGIN_DECLS

/* The name of the panel to embed, set by the plug before it makes a glue panel. */
extern G_MODULE_EXPORT gchar* gccname;

#define SETTARA_TYPE_SHELL (settara_shell_get_type())
G_DECLARE_FINAL_TYPE(SettaraShell, settara_shell, SETTARA, SHELL, CcShell)
SettaraShell* settara_shell_new(void);

#define CC_TYPE_GNOME_CC_PANEL (cc_gnome_cc_panel_get_type())
G_DECLARE_FINAL_TYPE(CcGnomeCCPanel, cc_gnome_cc_panel, CC, GNOME_CC_PANEL, CcPanel)
GPermission* cc_gnome_cc_panel_get_permission(CcPanel* panel);

G_END_DECLS

namespace Gcc {

// The folder whose "unity-control-center-1/panels/" holds the panel modules.
const char* panel_libdir();
// Another one, for the tests' panel modules.
void set_panel_libdir(const char* libdir);
// Sets the panel the next glue panel embeds: `gccname`, and the name the glue panel reads (the
// glue's types are shared by every plug module of the process, each with its own `gccname`).
void set_panel_name(const char* name);

}  // namespace Gcc
