#pragma once
// The disk properties dialog of a mounted volume, or of the root file system when there is no mount.
// The file-system information is asked asynchronously: the rows below the location follow when it
// arrives.
#include <giomm/mount.h>
#include <gtkmm/image.h>

#include "files/src/properties/abstract-properties-dialog.h"

namespace Vindle::View {

class VolumePropertiesWindow : public AbstractPropertiesDialog {
 public:
  // Presents itself; the caller drops the pointer.
  static VolumePropertiesWindow* create(const Glib::RefPtr<Gio::Mount>& mount, Gtk::Window& parent);

  // Whether the file-system information has arrived (or failed) and its rows are in place.
  bool get_info_ready() const { return info_ready_; }

 private:
  VolumePropertiesWindow(const Glib::RefPtr<Gio::Mount>& mount, Gtk::Window& parent);
  void on_info(const Glib::RefPtr<Gio::FileInfo>& info);

  Glib::RefPtr<Gio::File> root_;
  Gtk::Image icon_;
  Glib::RefPtr<Gio::Cancellable> cancellable_ = Gio::Cancellable::create();
  bool info_ready_ = false;
};

}  // namespace Vindle::View
