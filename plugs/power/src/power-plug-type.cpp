// The plug's C face: the PowerPlug type under the host's plug class, and the module entry. C++
// stays behind it: no exception crosses into the host.
#include <glib/gi18n-lib.h>

#include <memory>
#include <stdexcept>

#include "common/log.h"
#include "power-plug.h"
#include "settara-plug-support.h"

// C linkage keeps the name get_plug unmangled, so the host can look it up in the loaded module.
G_BEGIN_DECLS
#define POWER_TYPE_PLUG (power_plug_get_type())
G_DECLARE_FINAL_TYPE(PowerPlug, power_plug, POWER, PLUG, SettaraPlug)
G_MODULE_EXPORT SettaraPlug* get_plug(GModule* module);
G_END_DECLS

struct _PowerPlug {
  // Has to stay the first member: GObject casts rely on the parent structure lying at the start.
  SettaraPlug parent_instance;
  // A pointer, because GObject hands out zeroed memory and runs no C++ constructors;
  // power_plug_init creates the shared_ptr and power_plug_finalize deletes it.
  std::shared_ptr<Power::Plug>* plug;
};

G_DEFINE_TYPE(PowerPlug, power_plug, SETTARA_TYPE_PLUG)

namespace {

// Throws when creation left no plug, so it has to be called inside guarded; an exception must not
// reach the host's C code.
Power::Plug& of(SettaraPlug* self) {
  auto& plug = *POWER_PLUG(self)->plug;
  if (!plug) throw std::runtime_error("the plug was not constructed");
  return *plug;
}

GtkWidget* plug_get_widget(SettaraPlug* self) {
  return Settara::guarded("get_widget",
                          [&]() -> GtkWidget* { return Settara::ref_widget(of(self).get_widget()); });
}

void plug_shown(SettaraPlug* self) {
  Settara::guarded("shown", [&] { of(self).shown(); });
}

void plug_hidden(SettaraPlug*) {}

}  // namespace

static void power_plug_finalize(GObject* object) {
  // Drops this object's share only. The plug that built the page lives on, since the page holds a
  // share too.
  delete POWER_PLUG(object)->plug;
  G_OBJECT_CLASS(power_plug_parent_class)->finalize(object);
}

static void power_plug_class_init(PowerPlugClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = power_plug_finalize;
  auto* plug_class = SETTARA_PLUG_CLASS(klass);
  plug_class->get_widget = plug_get_widget;
  plug_class->shown = plug_shown;
  plug_class->hidden = plug_hidden;
  // The power page offers no search entries.
  plug_class->search = Settara::search_nothing;
  plug_class->search_finish = Settara::search_finish;
  plug_class->search_callback = Settara::search_callback_ignored;
}

static void power_plug_init(PowerPlug* self) {
  self->plug = new std::shared_ptr<Power::Plug>(
      Settara::guarded("construction", [] { return Power::Plug::create(); }));
}

SettaraPlug* get_plug(GModule* module) {
  g_return_val_if_fail(module != nullptr, nullptr);
  HLOG_DEBUG("Activating Power plug");
  // Comes before g_object_new, whose arguments already look up translations through _().
  Settara::init_module(GETTEXT_PACKAGE, POWER_LOCALEDIR);
  return SETTARA_PLUG(g_object_new(POWER_TYPE_PLUG, "category", SETTARA_PLUG_CATEGORY_HARDWARE, "code-name",
                                   "system-halcyra-power", "display-name", _("Power"), "description",
                                   _("Configure display brightness, power buttons, and sleep behavior"),
                                   "icon", "preferences-system-power", nullptr));
}
