// A panel module of the other control center, for the tests: FAKE_PANEL names the panel ("sound",
// "bluetooth", "wacom", "color") and gives it a widget tree of the shape the real one has. Its
// permission comes from FAKE_PANEL_PERMISSION ("allowed", "denied", or none when unset).
#include <cstring>
#include <initializer_list>

#include "cc-panel.h"

namespace {

struct FakePanel {
  CcPanel parent_instance;
  // Owned; null when the environment variable was unset at construction.
  GPermission* permission;
};
struct FakePanelClass {
  CcPanelClass parent_class;
};

GType fake_type = 0;
gpointer fake_parent_class = nullptr;
// Fixed when the module is built, so each build provides one panel.
constexpr const char* name = FAKE_PANEL;

bool is(const char* which) { return std::strcmp(name, which) == 0; }

GtkWidget* label(const char* text) { return gtk_label_new(text); }

void build(GtkContainer* panel) {
  // A frame around a box, the shape Adapt::NOTEBOOKS looks for. Five tabs are enough to reach
  // index 3, the page copy_notebook() puts in a scrolled window.
  if (is("sound")) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), label("Output volume"), FALSE, FALSE, 0);
    GtkWidget* notebook = gtk_notebook_new();
    for (const char* tab : {"Sound Effects", "Hardware", "Input", "Output", "Applications"}) {
      gchar* text = g_strdup_printf("%s page", tab);
      gtk_notebook_append_page(GTK_NOTEBOOK(notebook), label(text), label(tab));
      g_free(text);
    }
    gtk_box_pack_start(GTK_BOX(box), notebook, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(frame), box);
    gtk_container_add(panel, frame);
  } else if (is("bluetooth")) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_attach(GTK_GRID(grid), label("Visibility"), 0, 0, 1, 1);
    // Column 1, row 1 is the cell Adapt::GRID_CELL expands; the label at 0, 0 is left alone.
    gtk_grid_attach(GTK_GRID(grid), label("Devices"), 1, 1, 1, 1);
    gtk_container_add(GTK_CONTAINER(frame), grid);
    gtk_container_add(panel, frame);
  } else if (is("color")) {
    // Two tree views at the same depth in different containers, named so that they can be told
    // apart. A depth-first walk meets "devices" last, so that is the one to expand.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget* first = gtk_tree_view_new();
    gtk_widget_set_name(first, "profiles");
    gtk_container_add(GTK_CONTAINER(scrolled), first);
    gtk_container_add(GTK_CONTAINER(box), scrolled);
    GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* last = gtk_tree_view_new();
    gtk_widget_set_name(last, "devices");
    gtk_container_add(GTK_CONTAINER(inner), last);
    gtk_container_add(GTK_CONTAINER(box), inner);
    gtk_container_add(panel, box);
  } else {
    // Any other name, such as "wacom", gets a bare label, since Adapt::PANEL expands the panel
    // itself and looks at nothing inside.
    gtk_container_add(panel, label("Tablet"));
  }
}

void fake_constructed(GObject* object) {
  G_OBJECT_CLASS(fake_parent_class)->constructed(object);
  build(GTK_CONTAINER(object));
  // Read at every construction, so panels made one after the other can differ. Any value but
  // "allowed" gives a denied permission.
  const char* permission = g_getenv("FAKE_PANEL_PERMISSION");
  if (permission)
    reinterpret_cast<FakePanel*>(object)->permission =
        g_simple_permission_new(std::strcmp(permission, "allowed") == 0);
  // Like real panels, one asks its shell for the window at once.
  if (CcShell* shell = cc_panel_get_shell(CC_PANEL(object))) cc_shell_get_toplevel(shell);
}

// Dispose can run more than once; clearing the pointer makes a repeat harmless.
void fake_dispose(GObject* object) {
  g_clear_object(&reinterpret_cast<FakePanel*>(object)->permission);
  G_OBJECT_CLASS(fake_parent_class)->dispose(object);
}

// Borrowed: the panel keeps its reference.
GPermission* fake_get_permission(CcPanel* panel) { return reinterpret_cast<FakePanel*>(panel)->permission; }

void fake_class_init(gpointer klass, gpointer) {
  fake_parent_class = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->constructed = fake_constructed;
  G_OBJECT_CLASS(klass)->dispose = fake_dispose;
  // The colour panel has no permission slot at all.
  if (!is("color")) CC_PANEL_CLASS(klass)->get_permission = fake_get_permission;
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void g_io_module_load(GIOModule* module) {
  // "sound" becomes "S" plus "ound", so the type is "CcSoundPanel", the name embed() looks up to
  // make the panel without a glue panel.
  gchar* type_name = g_strdup_printf("Cc%c%sPanel", g_ascii_toupper(name[0]), name + 1);
  GTypeInfo info{};
  info.class_size = sizeof(FakePanelClass);
  info.class_init = fake_class_init;
  info.instance_size = sizeof(FakePanel);
  fake_type = g_type_module_register_type(G_TYPE_MODULE(module), CC_TYPE_PANEL, type_name, &info,
                                          static_cast<GTypeFlags>(0));
  g_free(type_name);
  // The extension carries the plain name, such as "sound", which glue_constructed() compares with
  // the wanted one. The type must be registered first, as its id is passed here.
  g_io_extension_point_implement(CC_SHELL_PANEL_EXTENSION_POINT, fake_type, name, 0);
}

// Empty, but GIO needs the symbol to accept the module.
G_MODULE_EXPORT void g_io_module_unload(GIOModule*) {}
}
