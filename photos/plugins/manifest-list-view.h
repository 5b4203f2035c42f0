#pragma once
// The plug-ins page's tree: every registered extension (publishing services, slideshow transitions)
// with its activated pluggables below it, each with a check box that enables or disables it. A click
// 30 to 60 pixels into a pluggable's cell switches it, as does the activation of its row (a screen
// reader's toggle of the box, Enter); the list is built once and afterwards changes only through
// those. Main thread only.
#include <giomm/icon.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/cellrenderertoggle.h>
#include <gtkmm/cellrendererpixbuf.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>

#include <optional>
#include <string>
#include <vector>

namespace Plugins {

class ManifestListView : public Gtk::TreeView {
 public:
  // The band of a row's cell, from its left edge, where a click switches the pluggable.
  static constexpr int ICON_X_START = 30;
  static constexpr int ICON_X_END = 60;

  ManifestListView();

  // The identifiers of the selected pluggable rows, in tree order (extension rows carry none).
  std::vector<std::string> get_selected_ids() const;
  std::optional<std::string> get_id_at_path(const Gtk::TreePath& path) const;

  Glib::RefPtr<Gtk::TreeStore> get_store() const { return store_; }

  struct Columns : Gtk::TreeModelColumnRecord {
    Columns() {
      add(enabled);
      add(can_enable);
      add(icon);
      add(name);
      add(id);
    }
    Gtk::TreeModelColumn<bool> enabled;
    Gtk::TreeModelColumn<bool> can_enable;
    Gtk::TreeModelColumn<Glib::RefPtr<Gio::Icon>> icon;
    Gtk::TreeModelColumn<Glib::ustring> name;
    // Empty on extension rows.
    Gtk::TreeModelColumn<Glib::ustring> id;
  };
  const Columns columns;

 protected:
  bool on_button_press_event(GdkEventButton* event) override;

 private:
  void fill();
  // Switches the pluggable of the row; false for a row without one.
  bool toggle(const Gtk::TreePath& path);

  Glib::RefPtr<Gtk::TreeStore> store_;
  Gtk::TreeViewColumn column_;
  Gtk::CellRendererToggle check_;
  Gtk::CellRendererPixbuf icon_;
  Gtk::CellRendererText text_;
};

}  // namespace Plugins
