/*
 * Derives a viewport from GtkViewport that differs only in its accessible object, which gives its
 * own answers for the state set and the extents. add_to creates the widget, and its class init
 * names the accessible type the toolkit uses for it. The inherited extents function stays
 * reachable through one file-wide pointer, set when the accessible type's component interface is
 * initialised.
 */
#include "mail/client/conversation-viewer/deck-viewport.h"

#include <gtk/gtk-a11y.h>

namespace {

struct MirelDeckViewport {
  GtkViewport parent;
};
struct MirelDeckViewportClass {
  GtkViewportClass parent_class;
};
struct MirelDeckViewportAccessible {
  GtkContainerAccessible parent;
};
struct MirelDeckViewportAccessibleClass {
  GtkContainerAccessibleClass parent_class;
};

GType deck_viewport_accessible_get_type();
GType deck_viewport_get_type();

AtkComponentIface* parent_component = nullptr;

AtkStateSet* ref_state_set(AtkObject* object) {
  // Starts from the container accessible's states and only adds to them. Peeking takes no
  // reference; the class is there because this type derives from it. The caller owns the returned
  // set.
  AtkStateSet* states =
      ATK_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_CONTAINER_ACCESSIBLE))->ref_state_set(object);
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  if (widget && gtk_widget_get_visible(widget) && gtk_widget_get_mapped(widget))
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
  return states;
}

void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(component));
  // Unless the widget is visible, mapped and has a window, there is no origin to ask for, so the
  // inherited answer stands.
  if (!widget || !gtk_widget_is_drawable(widget) || !gtk_widget_get_window(widget)) {
    parent_component->get_extents(component, x, y, width, height, coords);
    return;
  }
  // The viewport's own window is where it shows on the screen, whatever it is scrolled to.
  gint left = 0, top = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &left, &top);
  // Window coordinates count from the toplevel: a viewport at 300, 200 on the screen in a toplevel
  // at 100, 50 gives 200, 150.
  if (coords == ATK_XY_WINDOW) {
    gint window_left = 0, window_top = 0;
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(widget)), &window_left, &window_top);
    left -= window_left;
    top -= window_top;
  }
  *x = left;
  *y = top;
  *width = gtk_widget_get_allocated_width(widget);
  *height = gtk_widget_get_allocated_height(widget);
}

void component_init(AtkComponentIface* iface) {
  // The interface starts as a copy of the inherited one, so replacing one entry leaves the others
  // working.
  parent_component = static_cast<AtkComponentIface*>(g_type_interface_peek_parent(iface));
  iface->get_extents = get_extents;
}

G_DEFINE_TYPE_WITH_CODE(MirelDeckViewportAccessible, deck_viewport_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, component_init))

void deck_viewport_accessible_class_init(MirelDeckViewportAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->ref_state_set = ref_state_set;
}
void deck_viewport_accessible_init(MirelDeckViewportAccessible*) {}

G_DEFINE_TYPE(MirelDeckViewport, deck_viewport, GTK_TYPE_VIEWPORT)

void deck_viewport_class_init(MirelDeckViewportClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), deck_viewport_accessible_get_type());
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_VIEWPORT);
}
void deck_viewport_init(MirelDeckViewport*) {}

}  // namespace

namespace DeckViewport {

// As the scrolled window adds a viewport of its own for a child that does not scroll.
void add_to(GtkScrolledWindow* scroller, GtkWidget* child) {
  GtkWidget* viewport = GTK_WIDGET(g_object_new(deck_viewport_get_type(), "hadjustment",
                                                gtk_scrolled_window_get_hadjustment(scroller), "vadjustment",
                                                gtk_scrolled_window_get_vadjustment(scroller), nullptr));
  gtk_widget_show(viewport);
  // Keyboard focus moving to a widget inside the child scrolls it into view through these.
  gtk_container_set_focus_hadjustment(GTK_CONTAINER(viewport), gtk_scrolled_window_get_hadjustment(scroller));
  gtk_container_set_focus_vadjustment(GTK_CONTAINER(viewport), gtk_scrolled_window_get_vadjustment(scroller));
  gtk_container_add(GTK_CONTAINER(viewport), child);
  // The viewport is itself scrollable, so the scrolled window takes it as it is and wraps no
  // second one around it.
  gtk_container_add(GTK_CONTAINER(scroller), viewport);
}

}  // namespace DeckViewport
