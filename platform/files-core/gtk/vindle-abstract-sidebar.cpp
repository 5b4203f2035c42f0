/*
 * Builds the tree store behind the places sidebar and appends its rows. One shared column record
 * defines the store's layout; add_place writes through it and hands back an iterator, so a caller
 * can go on to change the new row.
 */
#include "platform/files-core/gtk/vindle-abstract-sidebar.h"

namespace Vindle {

// The binding gives its column of volumes the type of drives, so that no volume could be stored in
// it: this one has the type of volumes.
AbstractSidebar::Columns::VolumeColumn::VolumeColumn() : Gtk::TreeModelColumnBase(G_TYPE_VOLUME) {}

// Each add() gives the column the next index, so this order fixes the numbers. Moving a line would
// break code that uses a bare index, such as the 3 for the volume in add_place.
AbstractSidebar::Columns::Columns() {
  add(name);
  add(uri);
  add(drive);
  add(volume);
  add(mount);
  add(row_type);
  add(icon);
  add(index);
  add(eject);
  add(no_eject);
  add(is_bookmark);
  add(is_category);
  add(not_category);
  add(tooltip);
  add(eject_icon);
  add(show_spinner);
  add(show_eject);
  add(spinner_pulse);
  add(free_space);
  add(disk_size);
  add(action);
}

// Column objects carry the indexes they were given, so the store and its users share this one
// record, built on first use.
const AbstractSidebar::Columns& AbstractSidebar::columns() {
  static const Columns c;
  return c;
}

AbstractSidebar::AbstractSidebar(Gtk::Window* window)
    : window_(window), store_(Gtk::TreeStore::create(columns())), content_box_(Gtk::ORIENTATION_VERTICAL, 0) {
  add(content_box_);
  content_box_.show();
}

AbstractSidebar::~AbstractSidebar() = default;

Gtk::TreeModel::iterator AbstractSidebar::add_place(PlaceType type, const Gtk::TreeModel::iterator* parent,
                                                    const std::string& name, const Glib::RefPtr<Gio::Icon>& icon,
                                                    const std::string& uri, const Glib::RefPtr<Gio::Drive>& drive,
                                                    const Glib::RefPtr<Gio::Volume>& volume,
                                                    const Glib::RefPtr<Gio::Mount>& mount, unsigned index,
                                                    const std::string& tooltip) {
  const Columns& c = columns();
  // A null pointer and an iterator that points at no row both give a top-level row.
  auto it = parent && *parent ? store_->append((*parent)->children()) : store_->append();
  auto row = *it;
  row[c.name] = name;
  row[c.uri] = uri;
  row[c.drive] = drive;
  // Writes column 3, the volume, through the C call because VolumeColumn has no typed accessor; -1
  // ends the argument list.
  gtk_tree_store_set(store_->gobj(), it.gobj(), 3, volume ? volume->gobj() : nullptr, -1);
  row[c.mount] = mount;
  row[c.row_type] = static_cast<int>(type);
  row[c.icon] = icon;
  row[c.index] = index;
  row[c.eject] = false;
  row[c.no_eject] = true;
  row[c.is_bookmark] = type == PlaceType::BOOKMARK;
  // These two flags are kept opposite: STORAGE_CATEGORY (4) stores true and false, DEVICE (1)
  // false and true.
  row[c.is_category] = is_category(type);
  row[c.not_category] = !is_category(type);
  row[c.tooltip] = tooltip;
  row[c.show_spinner] = false;
  row[c.show_eject] = false;
  row[c.spinner_pulse] = 0;
  row[c.free_space] = 0;
  row[c.disk_size] = 0;
  row[c.action] = nullptr;
  return it;
}

}  // namespace Vindle
