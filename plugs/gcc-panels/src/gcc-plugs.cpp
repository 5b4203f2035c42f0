// The embedding plugs: each creates its panel when first shown (the tablet's at every show), fits
// the panel's widget tree to the host's page, and puts an administrator-rights bar above it when
// the panel has a permission.
#include "gcc-plugs.h"

#include <glib/gi18n.h>

#include "glue.h"
#include "settara-plug-search.h"

namespace {

// The shape of widget tree adapt() looks for in a panel, and with it the part that is rebuilt or
// made to expand. LAST_TREE_VIEW also makes embed() set the panel name at every show, even when
// the panel is already made.
enum class Adapt { NOTEBOOKS, GRID_CELL, PANEL, LAST_TREE_VIEW };

struct Kind {
  const char* panel_name;
  const char* panel_type;
  Adapt adapt;
  bool admin_bar;
  // True drops the panel when hidden and builds a new one when shown; false keeps the first one
  // until dispose.
  bool every_show;
};

constexpr Kind sound_kind{"sound", "CcSoundPanel", Adapt::NOTEBOOKS, true, false};
constexpr Kind bluetooth_kind{"bluetooth", "CcBluetoothPanel", Adapt::GRID_CELL, true, false};
constexpr Kind wacom_kind{"wacom", "CcWacomPanel", Adapt::PANEL, true, true};
constexpr Kind color_kind{"color", "CcColorPanel", Adapt::LAST_TREE_VIEW, false, false};

// What every embedding plug holds, at the start of each plug's instance.
struct PlugFields {
  // Must stay first: fields() casts a SettaraPlug pointer straight to this struct.
  SettaraPlug parent_instance;
  const Kind* kind;
  // Owned; null before the first show and after drop_panel().
  GtkWidget* panel;
  // Owned; made on demand by plug_grid() and kept until dispose, so the host's page holds one
  // widget while panels come and go.
  GtkWidget* grid;
  GtkWidget* admin_bar;
};

PlugFields* fields(SettaraPlug* plug) { return reinterpret_cast<PlugFields*>(plug); }

// Sinking the floating reference makes the grid the plug's own, so it outlives its removal from
// the host's page.
GtkWidget* plug_grid(PlugFields* p) {
  if (!p->grid) p->grid = GTK_WIDGET(g_object_ref_sink(gtk_grid_new()));
  return p->grid;
}

// The first child below `panel` that is not itself a single-child container.
GtkWidget* below_single_children(GtkWidget* panel) {
  // For a frame holding a box this ends at the box, whether the panel was made directly or sits
  // inside a glue panel, which is just one more single-child container. An empty container on the
  // way gives null.
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(panel));
  while (child && GTK_IS_BIN(child)) child = gtk_bin_get_child(GTK_BIN(child));
  return child;
}

GList* children_of(GtkWidget* container) { return gtk_container_get_children(GTK_CONTAINER(container)); }

GtkWidget* copy_notebook(GtkNotebook* notebook) {
  gtk_widget_hide(GTK_WIDGET(notebook));
  // Without this, the gtk_widget_show_all() in embed() would bring the emptied notebook back.
  gtk_widget_set_no_show_all(GTK_WIDGET(notebook), TRUE);
  GtkWidget* grid = gtk_grid_new();
  gtk_orientable_set_orientation(GTK_ORIENTABLE(grid), GTK_ORIENTATION_VERTICAL);
  GtkWidget* stack = gtk_stack_new();
  gtk_widget_set_hexpand(stack, TRUE);
  gtk_widget_set_vexpand(stack, TRUE);
  GtkWidget* switcher = gtk_stack_switcher_new();
  gtk_stack_switcher_set_stack(GTK_STACK_SWITCHER(switcher), GTK_STACK(stack));
  gtk_widget_set_halign(switcher, GTK_ALIGN_CENTER);
  // Page 0 is taken out each round, so index counts the pages moved and is not a position in the
  // notebook.
  for (int index = 0; gtk_notebook_get_n_pages(notebook) > 0; ++index) {
    // The reference keeps the page alive between leaving the notebook and entering the stack. The
    // title is copied before the removal because it belongs to the tab label, which goes with the
    // page.
    GtkWidget* page = GTK_WIDGET(g_object_ref(gtk_notebook_get_nth_page(notebook, 0)));
    gchar* title = g_strdup(gtk_notebook_get_tab_label_text(notebook, page));
    gtk_notebook_remove_page(notebook, 0);
    GtkWidget* child = page;
    // The fourth page is the scrolled one; with the test panel's tabs that is "Output".
    if (index == 3) {
      // Scrolled, with a viewport the scrolled window adds for a child that cannot scroll itself.
      child = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_container_add(GTK_CONTAINER(child), page);
    }
    gchar* name = g_strdup_printf("page #%d", index);
    // The switcher shows the title, which is empty when the tab is not a plain label.
    gtk_stack_add_titled(GTK_STACK(stack), child, name, title ? title : "");
    gtk_widget_hide(child);
    g_free(name);
    g_free(title);
    g_object_unref(page);
  }
  gtk_container_add(GTK_CONTAINER(grid), switcher);
  gtk_container_add(GTK_CONTAINER(grid), stack);
  return grid;
}

void expand(GtkWidget* widget) { g_object_set(widget, "expand", TRUE, nullptr); }

// Walks depth first and lets later finds overwrite earlier ones. *last is untouched when there is
// none, so the caller starts it at null. In the test colour panel it passes "profiles" and ends
// with "devices".
void find_last_tree_view(GtkWidget* widget, GtkWidget** last) {
  GList* children = children_of(widget);
  for (GList* l = children; l; l = l->next) {
    auto* child = GTK_WIDGET(l->data);
    if (GTK_IS_TREE_VIEW(child))
      *last = child;
    else if (GTK_IS_CONTAINER(child))
      find_last_tree_view(child, last);
  }
  g_list_free(children);
}

// A panel of another shape is left as it is.
void adapt(PlugFields* p) {
  GtkWidget* panel = p->panel;
  switch (p->kind->adapt) {
    case Adapt::NOTEBOOKS: {
      GtkWidget* box = below_single_children(panel);
      if (!box || !GTK_IS_BOX(box)) return;
      // The list is a snapshot, so the grids packed into the box below are not visited.
      GList* children = children_of(box);
      for (GList* l = children; l; l = l->next) {
        if (!GTK_IS_NOTEBOOK(l->data)) continue;
        GtkWidget* grid = copy_notebook(GTK_NOTEBOOK(l->data));
        gtk_box_pack_start(GTK_BOX(box), grid, TRUE, TRUE, 0);
      }
      g_list_free(children);
      return;
    }
    case Adapt::GRID_CELL: {
      GtkWidget* grid = below_single_children(panel);
      if (!grid || !GTK_IS_GRID(grid)) return;
      if (GtkWidget* cell = gtk_grid_get_child_at(GTK_GRID(grid), 1, 1)) expand(cell);
      return;
    }
    case Adapt::PANEL:
      expand(panel);
      return;
    case Adapt::LAST_TREE_VIEW: {
      GtkWidget* last = nullptr;
      find_last_tree_view(panel, &last);
      if (last) expand(last);
      return;
    }
  }
}

// The bar takes row 0 of the grid, above the panel in row 1. Through a glue panel the permission
// is that of the embedded panel.
void add_admin_bar(PlugFields* p) {
  GPermission* permission = CC_IS_PANEL(p->panel) ? cc_panel_get_permission(CC_PANEL(p->panel)) : nullptr;
  if (!permission) return;
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_INFO);
  GtkWidget* lock = gtk_lock_button_new(permission);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_action_area(GTK_INFO_BAR(bar))), lock);
  GtkWidget* label = gtk_label_new(
      g_dgettext("gcc-compatibility-plug", "Some settings requires administration right to be changed"));
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  gtk_grid_attach(GTK_GRID(plug_grid(p)), bar, 0, 0, 1, 1);
  // A permission already granted leaves the bar unshown, since gtk_widget_show_all() passes it
  // over; this is decided once, when the panel is made.
  if (g_permission_get_allowed(permission)) gtk_widget_set_no_show_all(bar, TRUE);
  p->admin_bar = GTK_WIDGET(g_object_ref(bar));
}

void embed(PlugFields* p) {
  if (p->kind->adapt == Adapt::LAST_TREE_VIEW) Gcc::set_panel_name(p->kind->panel_name);
  if (p->panel) {
    gtk_widget_show_all(plug_grid(p));
    return;
  }
  // Must come before the panel is made: glue_constructed() reads the name during construction.
  Gcc::set_panel_name(p->kind->panel_name);
  textdomain("unity-control-center");
  // A glue panel loads all modules of the folder, so a later plug, or the tablet's second show,
  // can find its type registered; the panel is then made directly, with no glue panel or shell.
  // Otherwise the glue panel loads the modules and picks the panel by name.
  GType known = g_type_from_name(p->kind->panel_type);
  GObject* panel = known ? G_OBJECT(g_object_new(known, nullptr))
                         : G_OBJECT(g_object_new(CC_TYPE_GNOME_CC_PANEL, nullptr));
  p->panel = GTK_WIDGET(g_object_ref_sink(panel));
  adapt(p);
  if (p->kind->admin_bar) add_admin_bar(p);
  gtk_grid_attach(GTK_GRID(plug_grid(p)), p->panel, 0, 1, 1, 1);
  // Comes last, so it also shows the stack pages that copy_notebook() hid.
  gtk_widget_show_all(plug_grid(p));
}

// Repeating the call does nothing, as both pointers are null after the first. A hide followed by a
// show or a dispose relies on that.
void drop_panel(PlugFields* p) {
  if (p->admin_bar) {
    // GTK refuses to remove a child from a container that is not its parent.
    if (gtk_widget_get_parent(p->admin_bar) == p->grid)
      gtk_container_remove(GTK_CONTAINER(p->grid), p->admin_bar);
    gtk_widget_destroy(p->admin_bar);
    g_clear_object(&p->admin_bar);
  }
  if (p->panel) {
    gtk_widget_destroy(p->panel);
    g_clear_object(&p->panel);
  }
}

// The grid can be handed out before there is a panel; embed() fills the same grid later. The
// caller gets a reference of its own.
GtkWidget* plug_get_widget(SettaraPlug* self) {
  GtkWidget* grid = plug_grid(fields(self));
  gtk_widget_show_all(grid);
  return GTK_WIDGET(g_object_ref(grid));
}

void plug_shown(SettaraPlug* self) {
  auto* p = fields(self);
  if (p->kind->every_show) drop_panel(p);
  embed(p);
}

void plug_hidden(SettaraPlug* self) {
  auto* p = fields(self);
  if (p->kind->every_show) drop_panel(p);
}

// The parent class comes as an argument because the four plug types share this code. The panel
// goes before the grid, which drop_panel() still compares with the bar's parent.
void plug_dispose(GObject* object, GObjectClass* parent) {
  auto* p = fields(SETTARA_PLUG(object));
  drop_panel(p);
  g_clear_object(&p->grid);
  parent->dispose(object);
}

void init_plug_class(SettaraPlugClass* klass) {
  klass->get_widget = plug_get_widget;
  klass->shown = plug_shown;
  klass->hidden = plug_hidden;
  klass->search = Settara::search_nothing;
  klass->search_finish = Settara::search_finish;
  klass->search_callback = Settara::search_callback_ignored;
}

}  // namespace

GtkWidget* gcc_plug_get_panel(SettaraPlug* plug) { return fields(plug)->panel; }
GtkWidget* gcc_plug_get_grid(SettaraPlug* plug) { return fields(plug)->grid; }
GtkWidget* gcc_plug_get_admin_bar(SettaraPlug* plug) { return fields(plug)->admin_bar; }

GtkWidget* gcc_sound_plug_shamelessly_copy_notebook(GCCSoundPlug* self, GtkNotebook* notebook) {
  g_return_val_if_fail(self != nullptr, nullptr);
  g_return_val_if_fail(notebook != nullptr, nullptr);
  return copy_notebook(notebook);
}

// One plug type per panel, each laid out as PlugFields.
#define GCC_DEFINE_PLUG(TypeName, type_name, kind_value)            \
  struct _##TypeName {                                              \
    PlugFields fields;                                              \
  };                                                                \
  G_DEFINE_TYPE(TypeName, type_name, SETTARA_TYPE_PLUG)             \
  static void type_name##_dispose(GObject* object) {                \
    plug_dispose(object, G_OBJECT_CLASS(type_name##_parent_class)); \
  }                                                                 \
  static void type_name##_class_init(TypeName##Class* klass) {      \
    G_OBJECT_CLASS(klass)->dispose = type_name##_dispose;           \
    init_plug_class(SETTARA_PLUG_CLASS(klass));                     \
  }                                                                 \
  static void type_name##_init(TypeName* self) { self->fields.kind = &kind_value; }

GCC_DEFINE_PLUG(GCCSoundPlug, gcc_sound_plug, sound_kind)
GCC_DEFINE_PLUG(GCCBluetoothPlug, gcc_bluetooth_plug, bluetooth_kind)
GCC_DEFINE_PLUG(GCCWacomPlug, gcc_wacom_plug, wacom_kind)
GCC_DEFINE_PLUG(GCCColorPlug, gcc_color_plug, color_kind)

#define UCC(text) g_dgettext("unity-control-center", text)

GCCSoundPlug* gcc_sound_plug_new(void) {
  // UCC() names its domain, so these texts do not depend on the textdomain() call in embed().
  return GCC_SOUND_PLUG(g_object_new(GCC_TYPE_SOUND_PLUG, "category", SETTARA_PLUG_CATEGORY_HARDWARE,
                                     "code-name", "hardware-gcc-sound", "display-name", UCC("Sound"),
                                     "description", UCC("Change sound volume and sound events"), "icon",
                                     "preferences-desktop-sound", nullptr));
}

GCCBluetoothPlug* gcc_bluetooth_plug_new(void) {
  return GCC_BLUETOOTH_PLUG(g_object_new(GCC_TYPE_BLUETOOTH_PLUG, "category", SETTARA_PLUG_CATEGORY_NETWORK,
                                         "code-name", "network-gcc-bluetooth", "display-name",
                                         UCC("Bluetooth"), "description", UCC("Configure Bluetooth settings"),
                                         "icon", "bluetooth", nullptr));
}

GCCWacomPlug* gcc_wacom_plug_new(void) {
  return GCC_WACOM_PLUG(g_object_new(GCC_TYPE_WACOM_PLUG, "category", SETTARA_PLUG_CATEGORY_HARDWARE,
                                     "code-name", "hardware-gcc-wacom", "display-name", UCC("Wacom Tablet"),
                                     "description", UCC("Set your Wacom tablet preferences"), "icon",
                                     "input-tablet", nullptr));
}

GCCColorPlug* gcc_color_plug_new(void) {
  return GCC_COLOR_PLUG(g_object_new(GCC_TYPE_COLOR_PLUG, "category", SETTARA_PLUG_CATEGORY_HARDWARE,
                                     "code-name", "hardware-gcc-color", "display-name", UCC("Color"),
                                     "description", UCC("Color management settings"), "icon",
                                     "preferences-color", nullptr));
}
