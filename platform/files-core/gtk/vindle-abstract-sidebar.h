#pragma once
// The base of the places sidebar: a scrolled window holding a content box, and the tree store of
// places the sidebar and the plug-ins fill. Rows are added through add_place(), which the sidebar
// overrides to draw its rows its own way.
#include <giomm/drive.h>
#include <giomm/icon.h>
#include <giomm/mount.h>
#include <giomm/volume.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treerowreference.h>
#include <gtkmm/treestore.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <string>

namespace Vindle {

class AbstractSidebar;

// The kind of a row; 3 to 6 are categories.
enum class PlaceType : int {
  PLACE = 0,
  DEVICE = 1,
  BOOKMARK = 2,
  PERSONAL_CATEGORY = 3,
  STORAGE_CATEGORY = 4,
  DEVICES_CATEGORY = 5,
  NETWORK_CATEGORY = 6,
  PLUGIN_ITEM = 7,
};
constexpr bool is_category(PlaceType type) {
  return type >= PlaceType::PERSONAL_CATEGORY && type <= PlaceType::NETWORK_CATEGORY;
}

// What a plug-in's row without a URI does when activated.
using PlaceAction = void (*)(AbstractSidebar* sidebar);

class AbstractSidebar : public Gtk::ScrolledWindow {
 public:
  // The store's columns, in this order.
  struct Columns : Gtk::TreeModelColumnRecord {
    Gtk::TreeModelColumn<Glib::ustring> name;                 // 0, the search column
    Gtk::TreeModelColumn<Glib::ustring> uri;                  // 1, empty when the row has none
    Gtk::TreeModelColumn<Glib::RefPtr<Gio::Drive>> drive;     // 2
    // GVolume; read and written through the C interface (see VolumeColumn).
    struct VolumeColumn : Gtk::TreeModelColumnBase {
      VolumeColumn();
    } volume;                                                 // 3
    Gtk::TreeModelColumn<Glib::RefPtr<Gio::Mount>> mount;     // 4
    Gtk::TreeModelColumn<int> row_type;                       // 5, a PlaceType
    Gtk::TreeModelColumn<Glib::RefPtr<Gio::Icon>> icon;       // 6
    Gtk::TreeModelColumn<guint> index;                        // 7
    Gtk::TreeModelColumn<bool> eject;                         // 8
    Gtk::TreeModelColumn<bool> no_eject;                      // 9
    Gtk::TreeModelColumn<bool> is_bookmark;                   // 10
    Gtk::TreeModelColumn<bool> is_category;                   // 11
    Gtk::TreeModelColumn<bool> not_category;                  // 12
    Gtk::TreeModelColumn<Glib::ustring> tooltip;              // 13, Pango markup
    Gtk::TreeModelColumn<Glib::RefPtr<Gio::Icon>> eject_icon; // 14
    Gtk::TreeModelColumn<bool> show_spinner;                  // 15
    Gtk::TreeModelColumn<bool> show_eject;                    // 16
    Gtk::TreeModelColumn<guint> spinner_pulse;                // 17
    Gtk::TreeModelColumn<guint64> free_space;                 // 18
    Gtk::TreeModelColumn<guint64> disk_size;                  // 19
    Gtk::TreeModelColumn<gpointer> action;                    // 20, a PlaceAction or null
    Columns();
  };
  static const Columns& columns();
  static constexpr int N_COLUMNS = 21;

  // `window` is the window the sidebar belongs to (not owned).
  explicit AbstractSidebar(Gtk::Window* window);
  ~AbstractSidebar() override;

  Gtk::Window* get_window() const { return window_; }
  const Glib::RefPtr<Gtk::TreeStore>& get_store() const { return store_; }
  Gtk::Box& get_content_box() { return content_box_; }
  // The Network category row, which the sidebar sets when it fills the store.
  Gtk::TreeRowReference network_category_reference;

  // Adds a row under `parent` (none: a top-level row) and returns it. The base appends the row with
  // every column filled from the arguments and its type; the sidebar overrides it.
  virtual Gtk::TreeModel::iterator add_place(PlaceType type, const Gtk::TreeModel::iterator* parent,
                                             const std::string& name, const Glib::RefPtr<Gio::Icon>& icon,
                                             const std::string& uri, const Glib::RefPtr<Gio::Drive>& drive,
                                             const Glib::RefPtr<Gio::Volume>& volume,
                                             const Glib::RefPtr<Gio::Mount>& mount, unsigned index,
                                             const std::string& tooltip);

 private:
  Gtk::Window* window_;
  Glib::RefPtr<Gtk::TreeStore> store_;
  Gtk::Box content_box_;
};

}  // namespace Vindle
