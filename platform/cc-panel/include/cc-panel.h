#pragma once
/* The other control center's panel library, as its panels and embedders use it: a panel is a
 * single-child container made with the shell it lives in, and may carry a permission; the shell
 * gives the panel its top-level window and a place for header widgets. Panel modules are GIO
 * modules that implement the extension point CC_SHELL_PANEL_EXTENSION_POINT, one extension per
 * panel, named after it. */
#include <gio/gio.h>
#include <gtk/gtk.h>

G_BEGIN_DECLS

#define CC_SHELL_PANEL_EXTENSION_POINT "control-center-1"

#define CC_TYPE_SHELL (cc_shell_get_type())
G_DECLARE_DERIVABLE_TYPE(CcShell, cc_shell, CC, SHELL, GObject)

struct _CcShellClass {
  GObjectClass parent_class;

  /* Asks the shell to show another panel. */
  void (*activate_panel)(CcShell* shell, const gchar* name);
  /* The window the shell's panels are in, or NULL. */
  GtkWidget* (*get_toplevel)(CcShell* shell);
  /* Puts a widget of the panel into the shell's header. */
  void (*embed_widget_in_header)(CcShell* shell, GtkWidget* widget);

  gpointer padding[8];
};

void cc_shell_activate_panel(CcShell* shell, const gchar* name);
GtkWidget* cc_shell_get_toplevel(CcShell* shell);
void cc_shell_embed_widget_in_header(CcShell* shell, GtkWidget* widget);

#define CC_TYPE_PANEL (cc_panel_get_type())
G_DECLARE_DERIVABLE_TYPE(CcPanel, cc_panel, CC, PANEL, GtkBin)

struct _CcPanelClass {
  GtkBinClass parent_class;

  /* The permission the panel's settings need, or NULL; owned by the panel. */
  GPermission* (*get_permission)(CcPanel* panel);

  gpointer padding[8];
};

/* The panel's permission through its class, or NULL when the class has none. */
GPermission* cc_panel_get_permission(CcPanel* panel);
/* The construction property "shell", or NULL. */
CcShell* cc_panel_get_shell(CcPanel* panel);

G_END_DECLS
