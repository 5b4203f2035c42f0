// The "Open with:" row: the application the view would use, the others it offers, and a row that
// asks for any other; choosing one makes it the default for every content type of the selection.
#include <glib/gi18n-lib.h>
#include <giomm/themedicon.h>
#include <gtkmm/cellrendererpixbuf.h>
#include <gtkmm/cellrenderertext.h>

#include "common/log.h"
#include "files/libwidgets/mime-actions.h"
#include "files/src/properties/properties-window.h"

namespace Vindle::View {
namespace {

class AppColumns : public Gtk::TreeModel::ColumnRecord {
 public:
  AppColumns() {
    add(app);
    add(name);
    add(icon);
  }
  Gtk::TreeModelColumn<Glib::RefPtr<Gio::AppInfo>> app;
  Gtk::TreeModelColumn<Glib::ustring> name;
  Gtk::TreeModelColumn<Glib::RefPtr<Gio::Icon>> icon;
};
const AppColumns& app_columns() {
  static const AppColumns columns;
  return columns;
}

Glib::RefPtr<Gio::Icon> ensure_icon(const Glib::RefPtr<Gio::AppInfo>& app) {
  auto icon = app->get_icon();
  return icon ? icon : Glib::RefPtr<Gio::Icon>(Gio::ThemedIcon::create("application-x-executable"));
}

void set_app_row(const Gtk::TreeModel::Row& row, const Glib::RefPtr<Gio::AppInfo>& app) {
  row[app_columns().app] = app;
  row[app_columns().name] = app->get_name();
  row[app_columns().icon] = ensure_icon(app);
}

}  // namespace

void PropertiesWindow::create_open_with_choice(int row) {
  const auto& c = app_columns();
  store_apps_ = Gtk::ListStore::create(c);
  // The view keeps its list from the last menu it showed; the dialog asks for its own selection.
  for (const auto& app : MimeActions::get_applications_for_files(files_)) set_app_row(*store_apps_->append(), app);
  (*store_apps_->append())[c.name] = _("Other Application…");
  set_app_row(*store_apps_->prepend(), view_.get_default_app());

  open_with_ = make<Gtk::ComboBox>(Glib::RefPtr<Gtk::TreeModel>(store_apps_));
  open_with_->set_active(0);
  open_with_->set_valign(Gtk::ALIGN_CENTER);
  auto* pixbuf = make<Gtk::CellRendererPixbuf>();
  open_with_->pack_start(*pixbuf, false);
  open_with_->add_attribute(pixbuf->property_gicon(), c.icon);
  auto* text = make<Gtk::CellRendererText>();
  open_with_->pack_start(*text, true);
  open_with_->add_attribute(text->property_text(), c.name);
  auto* key = make<KeyLabel>(_("Open with:"));
  info_grid.attach(*key, 0, row, 1, 1);
  info_grid.attach_next_to(*open_with_, *key, Gtk::POS_RIGHT, 1, 1);
  open_with_->signal_changed().connect(sigc::mem_fun(*this, &PropertiesWindow::on_open_with_changed));
}

void PropertiesWindow::on_open_with_changed() {
  auto active = open_with_->get_active();
  if (!active) return;
  Glib::RefPtr<Gio::AppInfo> app = (*active)[app_columns().app];
  if (app) {
    for (const auto& type : mimes_) {
      try {
        app->set_as_default_for_type(type);
      } catch (const Glib::Error& error) {
        HLOG_CRITICAL("Couldn't set as default: %s", error.what().c_str());
        return;
      }
    }
    return;
  }
  // The chooser answers later; a window closed meanwhile takes nothing from it.
  Halcyra::spawn(
      [](PropertiesWindow* self, std::weak_ptr<bool> alive, Glib::RefPtr<Gio::File> location) -> Halcyra::Task<void> {
        auto chosen = co_await MimeActions::choose_app_for_glib_file(location, self);
        if (alive.expired() || !*alive.lock() || !chosen) co_return;
        set_app_row(*self->store_apps_->prepend(), chosen);
        self->open_with_->set_active(0);
      }(this, alive_, goffile_->get_location()),
      "open with other application");
}

}  // namespace Vindle::View
