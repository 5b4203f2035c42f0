// A plug-in module for the plug-in manager's tests: each hook leaves a mark the test can see.
#include <gmodule.h>

#include "platform/files-core/gtk/gof-abstract-slot.h"
#include "platform/files-core/gtk/vindle-abstract-sidebar.h"
#include "platform/files-core/gtk/vindle-plugins-base.h"

namespace {

class TestPlugin : public Vindle::Plugins::Base {
 public:
  void context_menu(Gtk::Menu& menu, const std::vector<Glib::RefPtr<GOF::File>>& files) override {
    auto* item = Gtk::make_managed<Gtk::MenuItem>("Module item for " + std::to_string(files.size()) + " files");
    item->show();
    menu.append(*item);
  }
  void interface_loaded(Gtk::Window& window) override { window.set_title("seen by the module"); }
  void directory_loaded(Gtk::Window& window, GOF::AbstractSlot& view, const Glib::RefPtr<GOF::File>& directory) override {
    window.set_title("loaded " + directory->get_uri() + " in column " + std::to_string(view.column_index));
  }
  void update_sidebar(Vindle::AbstractSidebar& sidebar) override {
    sidebar.add_place(Vindle::PlaceType::PLUGIN_ITEM, nullptr, "Module place", {}, "file:///module", {}, {}, {}, 0,
                      "added by the module");
  }
};

}  // namespace

extern "C" G_MODULE_EXPORT Vindle::Plugins::Base* module_init() { return new TestPlugin; }
