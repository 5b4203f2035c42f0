#pragma once
// A widget's accessible outlives its widget while the accessibility bridge still holds it (it keeps
// what it last handed a reader for a while). The toolkit's labels, buttons and windows then answer
// their state set with none at all, and the bridge's next walk over what it holds, on any reader's
// request, logs criticals for each of them. Those accessibles answer here, as every other one does,
// with the defunct state alone.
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
}  // namespace detail

// Once per process, before the first window.
inline void mend_defunct_accessible_states() {
  detail::DefunctStates<0>::mend(GTK_TYPE_LABEL_ACCESSIBLE);
  detail::DefunctStates<1>::mend(GTK_TYPE_BUTTON_ACCESSIBLE);
  detail::DefunctStates<2>::mend(GTK_TYPE_TOGGLE_BUTTON_ACCESSIBLE);
  detail::DefunctStates<3>::mend(GTK_TYPE_WINDOW_ACCESSIBLE);
}

}  // namespace Halcyra::Gtk
