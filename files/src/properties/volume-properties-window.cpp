/*
 * Shows what is known of a mount at once and adds the rest when the file-system query answers. The
 * constructor takes root folder, name and icon from the mount, or from the root file system when
 * there is none, and shows the dialog before it starts the query. The answer comes through the
 * main loop to on_info, which adds the emblem, the format row and the storage bar. Hiding the
 * dialog cancels the query, and the shared cancellable then makes the callback leave the dialog
 * alone.
 */
#include "files/src/properties/volume-properties-window.h"

#include <glib/gi18n-lib.h>
#include <giomm/themedicon.h>

#include "common/gio-volumes.h"
#include "common/log.h"

namespace Vindle::View {

VolumePropertiesWindow* VolumePropertiesWindow::create(const Glib::RefPtr<Gio::Mount>& mount, Gtk::Window& parent) {
  return new VolumePropertiesWindow(mount, parent);
}

VolumePropertiesWindow::VolumePropertiesWindow(const Glib::RefPtr<Gio::Mount>& mount, Gtk::Window& parent)
    : AbstractPropertiesDialog(_("Disk Properties"), parent) {
  Glib::ustring name;
  Glib::RefPtr<Gio::Icon> icon;
  if (mount) {
    root_ = Halcyra::GioVolumes::root(mount);
    name = mount->get_name();
    icon = Halcyra::GioVolumes::icon(mount);
  } else {
    root_ = Gio::File::create_for_uri("file:///");
    name = _("File System");
    icon = Gio::ThemedIcon::create("drive-harddisk-system", true);
  }
  gtk_image_set_from_gicon(icon_.gobj(), icon->gobj(), GTK_ICON_SIZE_DIALOG);
  icon_.set_pixel_size(48);
  overlay_emblems(icon_, {});

  header_title = make<Gtk::Label>(name);
  static_cast<Gtk::Label*>(header_title)->set_halign(Gtk::ALIGN_START);
  create_header_title();

  auto* location_key = make<KeyLabel>(_("Location:"));
  info_grid.attach(*location_key, 0, 1, 1, 1);
  info_grid.attach_next_to(*make<ValueLabel>(link_markup(root_->get_uri(), root_->get_parse_name())), *location_key,
                           Gtk::POS_RIGHT, 1, 1);
  show_all();

  // The query answers through the main loop; a dialog closed meanwhile cancels it.
  auto cancellable = cancellable_;
  root_->query_filesystem_info_async(
      [this, cancellable](Glib::RefPtr<Gio::AsyncResult>& result) {
        // A cancelled query still calls back, perhaps after the dialog has gone, so this test on
        // the captured copy comes before anything is read through the dialog.
        if (cancellable->is_cancelled()) return;
        Glib::RefPtr<Gio::FileInfo> info;
        try {
          info = root_->query_filesystem_info_finish(result);
        } catch (const Glib::Error& error) {
          // A failed query goes on with a null info, which ends the wait without adding rows.
          HLOG_WARNING("error: %s", error.what().c_str());
        }
        on_info(info);
      },
      cancellable_, "filesystem::*");
  signal_hide().connect([cancellable] { cancellable->cancel(); });
}

void VolumePropertiesWindow::on_info(const Glib::RefPtr<Gio::FileInfo>& info) {
  info_ready_ = true;
  if (!info) return;
  if (info->get_attribute_boolean("filesystem::readonly")) {
    // The icon goes into an overlay with the emblem over it.
    layout.remove(icon_);
    overlay_emblems(icon_, {"emblem-readonly"});
  }
  if (info->has_attribute("filesystem::type")) {
    auto* key = make<KeyLabel>(_("Format:"));
    info_grid.attach(*key, 0, 2, 1, 1);
    info_grid.attach_next_to(*make<ValueLabel>(escape_markup(info->get_attribute_string("filesystem::type"))), *key,
                             Gtk::POS_RIGHT, 1, 1);
  }
  // The bar starts at row 3 even when the format is not known and row 2 stays empty.
  create_storage_bar(info, 3);
  show_all();
}

}  // namespace Vindle::View
