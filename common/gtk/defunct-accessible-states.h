#pragma once
// A widget's accessible outlives its widget while the accessibility bridge still holds it (it keeps
// what it last handed a reader for a while). The toolkit's labels, buttons, windows, entries, check
// menu items and expanders then answer their state set with none at all, and the bridge's next walk
// over what it holds, on any reader's request, logs criticals for each of them; a popover's asks the
// widget it no longer has whether it is modal, a critical of its own. Those accessibles answer here,
// as every other one does, with the defunct state alone.
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace Halcyra::Gtk {

namespace detail {
template <int N>
struct DefunctStates {
  static inline AtkStateSet* (*toolkit_ref_state_set)(AtkObject*) = nullptr;

  static AtkStateSet* ref_state_set(AtkObject* accessible) {
    if (!gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) {
      AtkStateSet* states = atk_state_set_new();
      atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
      return states;
    }
    return toolkit_ref_state_set(accessible);
  }
  // Kinds derived later (menu, check and radio buttons) copy the mended entry and chain up to it; the class
  // stays referenced for the process's life.
  static void mend(GType type) {
    if (toolkit_ref_state_set) return;
    auto* klass = static_cast<AtkObjectClass*>(g_type_class_ref(type));
    toolkit_ref_state_set = klass->ref_state_set;
    klass->ref_state_set = ref_state_set;
  }
};

// A notebook tells a page's accessible that it is gone only once the page has left the notebook, and
// the bridge then reads it (its name, its states, where it is), for which the toolkit looks up the tab
// of a page no longer there: a critical at every tab closed while a screen reader listens. Such a page
// answers as a defunct one, with the name it was given.
struct NotebookPages {
  static inline const gchar* (*toolkit_get_name)(AtkObject*) = nullptr;
  static inline AtkStateSet* (*toolkit_ref_state_set)(AtkObject*) = nullptr;
  static inline void (*toolkit_get_extents)(AtkComponent*, gint*, gint*, gint*, gint*, AtkCoordType) = nullptr;

  static bool in_notebook(AtkObject* accessible) {
    AtkObject* child = atk_object_ref_accessible_child(accessible, 0);
    GtkWidget* page = child && GTK_IS_ACCESSIBLE(child) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(child)) : nullptr;
    const bool inside = page && GTK_IS_NOTEBOOK(gtk_widget_get_parent(page));
    if (child) g_object_unref(child);
    return inside;
  }
  static const gchar* get_name(AtkObject* accessible) {
    return in_notebook(accessible) ? toolkit_get_name(accessible) : accessible->name;
  }
  static AtkStateSet* ref_state_set(AtkObject* accessible) {
    if (in_notebook(accessible)) return toolkit_ref_state_set(accessible);
    AtkStateSet* states = atk_state_set_new();
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  static void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                          AtkCoordType type) {
    if (in_notebook(ATK_OBJECT(component))) return toolkit_get_extents(component, x, y, width, height, type);
    *x = *y = *width = *height = -1;
  }
  static void mend() {
    if (toolkit_get_name) return;
    auto* klass = static_cast<AtkObjectClass*>(g_type_class_ref(GTK_TYPE_NOTEBOOK_PAGE_ACCESSIBLE));
    toolkit_get_name = klass->get_name;
    klass->get_name = get_name;
    toolkit_ref_state_set = klass->ref_state_set;
    klass->ref_state_set = ref_state_set;
    auto* component = static_cast<AtkComponentIface*>(g_type_interface_peek(klass, ATK_TYPE_COMPONENT));
    toolkit_get_extents = component->get_extents;
    component->get_extents = get_extents;
  }
};

// The toolkit hands each key press to the bridge's key listener, walking its list of listeners. The
// bridge answers through a call that runs the main loop until its reply, and a reader coming or going
// meanwhile makes it remove that listener: the walk then goes on through freed memory, a crash at a
// key press while a screen reader starts or stops. A listener removed while an event is handled goes
// once no event is.
struct KeyListeners {
  static inline void (*toolkit_remove)(guint) = nullptr;

  static bool handling_an_event() {
    GdkEvent* event = gtk_get_current_event();
    if (event) gdk_event_free(event);
    return event;
  }
  static gboolean remove_later(gpointer key) {
    if (handling_an_event()) return G_SOURCE_CONTINUE;
    toolkit_remove(GPOINTER_TO_UINT(key));
    return G_SOURCE_REMOVE;
  }
  static void remove(guint key) {
    if (!handling_an_event()) return toolkit_remove(key);
    g_timeout_add(10, remove_later, GUINT_TO_POINTER(key));
  }
  // The toolkit sets its listener functions as it starts; no window is realized before.
  static gboolean mend(GSignalInvocationHint*, guint, const GValue*, gpointer) {
    if (toolkit_remove) return FALSE;
    auto* klass = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    if (!klass->remove_key_event_listener) return FALSE;
    toolkit_remove = klass->remove_key_event_listener;
    klass->remove_key_event_listener = remove;
    return FALSE;
  }
};

// A reader's calls while a window closes can leave the window's accessible in the bridge's table of
// objects after the toolkit has told the bridge it is gone, with no watch on it; the bridge's lease
// then drops the last reference, and its next walk over the table (any reader's request) reads freed
// memory: a critical, or a crash. Each window's accessible is kept once the window is taken down, so
// what the table holds stays an object, answering as a defunct one.
struct KeptWindowAccessibles {
  static gboolean keep(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (!GTK_IS_WINDOW(widget)) return TRUE;
    static GHashTable* kept = g_hash_table_new_full(nullptr, nullptr, g_object_unref, nullptr);
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    if (accessible && !g_hash_table_contains(kept, accessible)) g_hash_table_add(kept, g_object_ref(accessible));
    return TRUE;
  }
  static void mend() {
    static const bool hooked = [] {
      g_type_class_ref(GTK_TYPE_WIDGET);
      g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, keep, nullptr, nullptr);
      return true;
    }();
    (void)hooked;
  }
};
}  // namespace detail

// Once per process, before the first window.
inline void mend_key_listener_removal() {
  g_type_class_ref(GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, detail::KeyListeners::mend, nullptr,
                             nullptr);
}

// Once per process, before the first window.
inline void mend_defunct_accessible_states() {
  detail::DefunctStates<0>::mend(GTK_TYPE_LABEL_ACCESSIBLE);
  detail::DefunctStates<1>::mend(GTK_TYPE_BUTTON_ACCESSIBLE);
  detail::DefunctStates<2>::mend(GTK_TYPE_TOGGLE_BUTTON_ACCESSIBLE);
  detail::DefunctStates<3>::mend(GTK_TYPE_WINDOW_ACCESSIBLE);
  detail::DefunctStates<4>::mend(GTK_TYPE_ENTRY_ACCESSIBLE);
  detail::DefunctStates<5>::mend(GTK_TYPE_CHECK_MENU_ITEM_ACCESSIBLE);
  detail::DefunctStates<6>::mend(GTK_TYPE_EXPANDER_ACCESSIBLE);
  detail::DefunctStates<7>::mend(GTK_TYPE_POPOVER_ACCESSIBLE);
  detail::NotebookPages::mend();
  detail::KeptWindowAccessibles::mend();
}

}  // namespace Halcyra::Gtk
