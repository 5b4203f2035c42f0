// The panel and shell base classes of the panel library.
#include "cc-panel.h"

// GObject refuses to create an instance of an abstract type, so an embedder derives its own shell
// and fills in the class slots it supports.
G_DEFINE_ABSTRACT_TYPE(CcShell, cc_shell, G_TYPE_OBJECT)

static void cc_shell_class_init(CcShellClass*) {}
static void cc_shell_init(CcShell*) {}

void cc_shell_activate_panel(CcShell* shell, const gchar* name) {
  g_return_if_fail(CC_IS_SHELL(shell));
  auto* klass = CC_SHELL_GET_CLASS(shell);
  // GObject zeroes the class structure, so a slot that no subclass sets is null and the call does
  // nothing.
  if (klass->activate_panel) klass->activate_panel(shell, name);
}

GtkWidget* cc_shell_get_toplevel(CcShell* shell) {
  g_return_val_if_fail(CC_IS_SHELL(shell), nullptr);
  auto* klass = CC_SHELL_GET_CLASS(shell);
  return klass->get_toplevel ? klass->get_toplevel(shell) : nullptr;
}

void cc_shell_embed_widget_in_header(CcShell* shell, GtkWidget* widget) {
  g_return_if_fail(CC_IS_SHELL(shell));
  auto* klass = CC_SHELL_GET_CLASS(shell);
  if (klass->embed_widget_in_header) klass->embed_widget_in_header(shell, widget);
}

namespace {
struct CcPanelPrivate {
  // A strong reference, or null when the panel was made without a shell.
  CcShell* shell;
};
// GObject reserves property id 0, so the real ids start at 1.
enum { PROP_0, PROP_SHELL };
}  // namespace

// The macro takes the size of CcPanelPrivate, which must be defined above it. Private data starts
// zeroed, so the empty init leaves shell null.
G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(CcPanel, cc_panel, GTK_TYPE_BIN)

static CcPanelPrivate* panel_private(CcPanel* panel) {
  return static_cast<CcPanelPrivate*>(cc_panel_get_instance_private(panel));
}

static void cc_panel_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  if (id != PROP_SHELL) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  auto* p = panel_private(CC_PANEL(object));
  g_clear_object(&p->shell);
  // Takes a new reference, and gives null for an empty value.
  p->shell = static_cast<CcShell*>(g_value_dup_object(value));
}

static void cc_panel_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  if (id != PROP_SHELL) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  g_value_set_object(value, panel_private(CC_PANEL(object))->shell);
}

static void cc_panel_dispose(GObject* object) {
  // Dispose can run more than once; clearing the field makes a second run harmless.
  g_clear_object(&panel_private(CC_PANEL(object))->shell);
  // GTK's own teardown depends on this chain-up.
  G_OBJECT_CLASS(cc_panel_parent_class)->dispose(object);
}

static void cc_panel_class_init(CcPanelClass* klass) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = cc_panel_set_property;
  object_class->get_property = cc_panel_get_property;
  object_class->dispose = cc_panel_dispose;
  // Construct-only: the shell is set while the panel is made and cannot be exchanged later.
  g_object_class_install_property(
      object_class, PROP_SHELL,
      g_param_spec_object(
          "shell", "Shell", "The shell the panel lives in", CC_TYPE_SHELL,
          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
}

static void cc_panel_init(CcPanel*) {}

GPermission* cc_panel_get_permission(CcPanel* panel) {
  g_return_val_if_fail(CC_IS_PANEL(panel), nullptr);
  auto* klass = CC_PANEL_GET_CLASS(panel);
  return klass->get_permission ? klass->get_permission(panel) : nullptr;
}

CcShell* cc_panel_get_shell(CcPanel* panel) {
  g_return_val_if_fail(CC_IS_PANEL(panel), nullptr);
  // Borrowed: the caller must take its own reference to keep the shell beyond the panel.
  return panel_private(panel)->shell;
}
