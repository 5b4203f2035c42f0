#pragma once
// The plug-ins page of the preferences window: its widgets from the program's "lumbra.ui", the
// plug-in list placed in them, and the About button, sensitive while a pluggable is selected, that
// shows the pluggable's description in an about dialog. Main thread only.
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/viewport.h>

#include <memory>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/plugins/manifest-list-view.h"

namespace Plugins {

class ManifestWidgetMediator {
 public:
  ManifestWidgetMediator();
  ~ManifestWidgetMediator();
  ManifestWidgetMediator(const ManifestWidgetMediator&) = delete;
  ManifestWidgetMediator& operator=(const ManifestWidgetMediator&) = delete;

  // The whole page; null when the UI file lacks it.
  Gtk::Widget* get_widget();
  ManifestListView& get_list_view() { return list_; }
  Gtk::Button* get_about_button();

  // An authors text split at its commas, each name stripped, empty ones dropped.
  static std::vector<std::string> split_authors(const std::string& authors);

  void on_about();

 private:
  void set_about_button_sensitivity();

  Glib::RefPtr<Gtk::Builder> builder_;
  ManifestListView list_;
  Gtk::Viewport viewport_{Glib::RefPtr<Gtk::Adjustment>(), Glib::RefPtr<Gtk::Adjustment>()};
  Halcyra::Connections connections_;
};

}  // namespace Plugins
