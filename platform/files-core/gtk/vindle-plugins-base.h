#pragma once
// What a file-manager plug-in can do: add items to context menus and the sidebar, and follow
// windows and the folders they load. Every hook does nothing unless overridden.
//
// A plug-in module exports `extern "C" Vindle::Plugins::Base* module_init()`, returning a new
// plug-in object that the manager then owns; it is built against this library.
#include <gtkmm/menu.h>
#include <gtkmm/window.h>

#include <vector>

#include "platform/files-core/core/gof-file.h"

namespace GOF {
class AbstractSlot;
}

namespace Vindle {
class AbstractSidebar;

namespace Plugins {

class Base {
 public:
  virtual ~Base() = default;

  // A context menu is about to pop up for `files` (the folder's own file for its background).
  virtual void context_menu(Gtk::Menu& /*menu*/, const std::vector<Glib::RefPtr<GOF::File>>& /*files*/) {}
  // A window was opened.
  virtual void interface_loaded(Gtk::Window& /*window*/) {}
  // A tab of `window` finished loading the folder of `directory`, shown by `view`.
  virtual void directory_loaded(Gtk::Window& /*window*/, GOF::AbstractSlot& /*view*/,
                                const Glib::RefPtr<GOF::File>& /*directory*/) {}
  // The sidebar was filled; the plug-in may add its own rows.
  virtual void update_sidebar(AbstractSidebar& /*sidebar*/) {}
};

using ModuleInit = Base* (*)();

}  // namespace Plugins
}  // namespace Vindle
