/*
 * Embeds a panel of the other control center inside a panel of its own. A plug stores the wanted
 * name with set_panel_name() and then makes a glue panel, which during construction loads the
 * panel modules, looks up the extension of that name and adds an instance of it as its child. The
 * child gets a shell that turns its requests into signals, and permission queries are passed on to
 * the child. Both types are registered once per process and shared between plug modules, so the
 * name travels as data on the glue type as well as in gccname.
 */
#include "glue.h"

#include <string>

namespace {

std::string& libdir() {
  static std::string dir = CC_PANEL_LIBDIR;
  return dir;
}

// Every plug module carries these types; the first one the process loads registers them, and the
// others use its registration, since a type name can be registered once per process. The modules
// stay resident, so the code behind the types stays too.
template <class Register>
GType shared_type(const char* name, Register&& register_type) {
  GType type = g_type_from_name(name);
  return type ? type : register_type();
}

// Quarks are matched by the text of the string, so plug modules with their own copy of this key
// still reach the same data.
const char* const name_key = "halcyra-gcc-panel-name";

}  // namespace

namespace Gcc {

const char* panel_libdir() { return libdir().c_str(); }
// The directory must not be null, as it is assigned to a std::string. It affects glue panels made
// afterwards.
void set_panel_libdir(const char* dir) { libdir() = dir; }

// The name must not be gccname itself, which is freed before the copy is made.
void set_panel_name(const char* name) {
  g_free(gccname);
  gccname = g_strdup(name);
  // The type keeps the pointer and no copy, so it has to be set again whenever gccname is
  // replaced.
  g_type_set_qdata(cc_gnome_cc_panel_get_type(), g_quark_from_static_string(name_key), gccname);
}

}  // namespace Gcc

// The shell: it answers its panel's questions through two signals, which no plug connects.

struct _SettaraShell {
  CcShell parent_instance;
};

enum { EMBED_WIDGET_REQUESTED, GET_TOPLEVEL_REQUESTED, N_SHELL_SIGNALS };
static guint shell_signals[N_SHELL_SIGNALS];

static void shell_activate_panel(CcShell*, const gchar*) {}

// With no handler connected the emission yields null, which is logged and returned, so a caller
// has to cope with a null window.
static GtkWidget* shell_get_toplevel(CcShell* shell) {
  GtkWidget* toplevel = nullptr;
  g_signal_emit(shell, shell_signals[GET_TOPLEVEL_REQUESTED], 0, &toplevel);
  if (!toplevel) g_critical("plug did not connect to get-toplevel-requested signal, may cause a crash");
  return toplevel;
}

static void shell_embed_widget_in_header(CcShell* shell, GtkWidget* widget) {
  g_signal_emit(shell, shell_signals[EMBED_WIDGET_REQUESTED], 0, widget);
}

static void settara_shell_class_init(SettaraShellClass* klass) {
  auto* shell_class = CC_SHELL_CLASS(klass);
  shell_class->activate_panel = shell_activate_panel;
  shell_class->get_toplevel = shell_get_toplevel;
  shell_class->embed_widget_in_header = shell_embed_widget_in_header;
  shell_signals[EMBED_WIDGET_REQUESTED] =
      g_signal_new("embed-widget-requested", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                   nullptr, G_TYPE_NONE, 1, GTK_TYPE_WIDGET);
  // There is no accumulator, so with several handlers the answer of the last one run counts.
  shell_signals[GET_TOPLEVEL_REQUESTED] =
      g_signal_new("get-toplevel-requested", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                   nullptr, GTK_TYPE_WIDGET, 0);
}

static void settara_shell_init(SettaraShell*) {}

// Registered by hand so that shared_type() can first look for another module's registration. The
// once guard covers threads within this module's own static variable.
GType settara_shell_get_type(void) {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    GType t = shared_type("SettaraShell", [] {
      return g_type_register_static_simple(
          CC_TYPE_SHELL, g_intern_static_string("SettaraShell"), sizeof(SettaraShellClass),
          reinterpret_cast<GClassInitFunc>(+[](gpointer klass, gpointer) {
            settara_shell_class_init(static_cast<SettaraShellClass*>(klass));
          }),
          sizeof(SettaraShell), reinterpret_cast<GInstanceInitFunc>(+[](GTypeInstance* self, gpointer) {
            settara_shell_init(reinterpret_cast<SettaraShell*>(self));
          }),
          static_cast<GTypeFlags>(0));
    });
    g_once_init_leave(&type, t);
  }
  return type;
}

SettaraShell* settara_shell_new(void) { return SETTARA_SHELL(g_object_new(SETTARA_TYPE_SHELL, nullptr)); }

// The glue panel: the panel named by `gccname`, from the other control center's panel modules.

struct _CcGnomeCCPanel {
  CcPanel parent_instance;
  // Borrowed from GIO, hence not released in glue_finalize().
  GIOExtensionPoint* extension_point;
  SettaraShell* shell;
};

static gpointer glue_parent_class = nullptr;

// Null when no extension matched the name, or when the child's class leaves the slot unset, as the
// test colour panel does. No reference is added.
GPermission* cc_gnome_cc_panel_get_permission(CcPanel* panel) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(panel));
  if (!child || !CC_IS_PANEL(child)) return nullptr;
  auto* klass = CC_PANEL_GET_CLASS(child);
  return klass->get_permission ? klass->get_permission(CC_PANEL(child)) : nullptr;
}

static void glue_constructed(GObject* object) {
  G_OBJECT_CLASS(glue_parent_class)->constructed(object);
  auto* self = CC_GNOME_CC_PANEL(object);
  // The point has to exist before the modules are loaded, because they add their panels to it
  // while loading. A second glue panel finds it already registered.
  self->extension_point = g_io_extension_point_lookup(CC_SHELL_PANEL_EXTENSION_POINT);
  if (!self->extension_point) {
    self->extension_point = g_io_extension_point_register(CC_SHELL_PANEL_EXTENSION_POINT);
    g_io_extension_point_set_required_type(self->extension_point, CC_TYPE_PANEL);
  }
  gchar* folder = g_strdup_printf("%s/unity-control-center-1/panels/", Gcc::panel_libdir());
  // The modules stay loaded: their types are in use for the life of the process.
  g_list_free(g_io_modules_load_all_in_directory(folder));
  g_free(folder);

  // Null when no name was ever set; g_strcmp0() accepts that, and the glue panel then stays empty.
  const char* wanted =
      static_cast<const char*>(g_type_get_qdata(G_OBJECT_TYPE(object), g_quark_from_static_string(name_key)));
  for (GList* l = g_io_extension_point_get_extensions(self->extension_point); l; l = l->next) {
    auto* extension = static_cast<GIOExtension*>(l->data);
    if (g_strcmp0(g_io_extension_get_name(extension), wanted) != 0) continue;
    // The shell is passed as a construction property because a panel may use it while it is being
    // constructed. glue_init() has made it by then.
    GtkWidget* panel =
        GTK_WIDGET(g_object_new(g_io_extension_get_type(extension), "shell", self->shell, nullptr));
    gtk_container_add(GTK_CONTAINER(self), panel);
    break;
  }
}

static void glue_finalize(GObject* object) {
  g_clear_object(&CC_GNOME_CC_PANEL(object)->shell);
  G_OBJECT_CLASS(glue_parent_class)->finalize(object);
}

static void glue_class_init(gpointer klass, gpointer) {
  glue_parent_class = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->constructed = glue_constructed;
  G_OBJECT_CLASS(klass)->finalize = glue_finalize;
  CC_PANEL_CLASS(klass)->get_permission = cc_gnome_cc_panel_get_permission;
}

static void glue_init(GTypeInstance* instance, gpointer) {
  // Held here until the glue panel goes; the panel given it holds a reference of its own.
  reinterpret_cast<CcGnomeCCPanel*>(instance)->shell = settara_shell_new();
}

GType cc_gnome_cc_panel_get_type(void) {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    GType t = shared_type("CcGnomeCCPanel", [] {
      return g_type_register_static_simple(CC_TYPE_PANEL, g_intern_static_string("CcGnomeCCPanel"),
                                           sizeof(CcGnomeCCPanelClass), glue_class_init,
                                           sizeof(CcGnomeCCPanel), glue_init, static_cast<GTypeFlags>(0));
    });
    g_once_init_leave(&type, t);
  }
  return type;
}
