// The plug's C face: the SharingPlug type under the host's plug class, and the module entry. C++
// stays behind it: no exception crosses into the host.
#include <glib/gi18n-lib.h>

#include "common/log.h"
#include "settara-plug-support.h"
#include "sharing-plug.h"

// C linkage keeps the name get_plug unmangled, so it can be looked up in the module.
G_BEGIN_DECLS
#define SHARING_TYPE_PLUG (sharing_plug_get_type())
G_DECLARE_FINAL_TYPE(SharingPlug, sharing_plug, SHARING, PLUG, SettaraPlug)
G_MODULE_EXPORT SettaraPlug* get_plug(GModule* module);
G_END_DECLS

struct _SharingPlug {
  // Must stay the first member: GObject casts the same pointer between the instance and its parent
  // type.
  SettaraPlug parent_instance;
  // A raw pointer, as GObject allocates the struct without running C++ constructors; init creates
  // the object and finalize deletes it.
  Sharing::Plug* plug;
};

G_DEFINE_TYPE(SharingPlug, sharing_plug, SETTARA_TYPE_PLUG)

namespace {

GtkWidget* plug_get_widget(SettaraPlug* self) {
  return Settara::guarded("get_widget", [&]() -> GtkWidget* {
    // Plug builds its widgets on the first call and returns the same stack afterwards.
    return Settara::ref_widget(SHARING_PLUG(self)->plug->get_widget());
  });
}

// Showing and hiding need no work, as the plug's handlers stay connected until it is destroyed.
void plug_nothing(SettaraPlug*) {}

}  // namespace

static void sharing_plug_finalize(GObject* object) {
  // Goes before the parent's finalize, while the instance is still whole; ~Plug disconnects its
  // handlers.
  delete SHARING_PLUG(object)->plug;
  G_OBJECT_CLASS(sharing_plug_parent_class)->finalize(object);
}

static void sharing_plug_class_init(SharingPlugClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = sharing_plug_finalize;
  auto* plug_class = SETTARA_PLUG_CLASS(klass);
  plug_class->get_widget = plug_get_widget;
  plug_class->shown = plug_nothing;
  plug_class->hidden = plug_nothing;
  plug_class->search = Settara::search_nothing;
  plug_class->search_finish = Settara::search_finish;
  plug_class->search_callback = Settara::search_callback_ignored;
}

// Cheap, since no widget is made until get_widget.
static void sharing_plug_init(SharingPlug* self) { self->plug = new Sharing::Plug(); }

SettaraPlug* get_plug(GModule* module) {
  g_return_val_if_fail(module != nullptr, nullptr);
  HLOG_DEBUG("Activating Sharing plug");
  // Has to precede g_object_new, whose arguments already call _() for the translated name and
  // description.
  Settara::init_module(GETTEXT_PACKAGE, SHARING_LOCALEDIR);
  return SETTARA_PLUG(g_object_new(SHARING_TYPE_PLUG, "category", SETTARA_PLUG_CATEGORY_NETWORK, "code-name",
                                   "halcyra-sharing", "display-name", _("Sharing"), "description",
                                   _("Configure file and media sharing"), "icon",
                                   "preferences-system-sharing", nullptr));
}
