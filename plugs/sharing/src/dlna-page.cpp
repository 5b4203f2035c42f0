/*
 * Fills one row per media type from the server's configuration and writes changes in a row back,
 * saving at once. The page switch takes another path: it saves the configuration first, then has
 * the startup manager start or stop the server in a spawned task. The initial page state comes
 * from the autostart entry, not from whether the server is running.
 */
#include "dlna-page.h"

#include <gio/gio.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>

#include "common/log.h"

namespace Sharing::Widgets {

namespace {

// The media server's folder placeholders, as the user's folders.
std::string expand_placeholder(const std::string& folder) {
  const char* special = nullptr;
  if (folder == "@MUSIC@")
    special = g_get_user_special_dir(G_USER_DIRECTORY_MUSIC);
  else if (folder == "@VIDEOS@")
    special = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS);
  else if (folder == "@PICTURES@")
    special = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  else
    return folder;
  // GLib returns null for a special folder that is not set, and a std::string must not be built
  // from null. An ordinary path such as "/srv/music" has already been returned unchanged above.
  return special ? special : "";
}

}  // namespace

DLNAPage::MediaRow::MediaRow(std::string id, const Glib::ustring& name)
    : media_id(std::move(id)),
      label(Glib::ustring::compose(_("%1:"), name)),
      chooser(Glib::ustring::compose(_("Select the folder containing your %1"), name),
              Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER) {}

DLNAPage::DLNAPage()
    : SettingsPage(
          "dlna", _("Media Library"), "applications-multimedia",
          _("While enabled, the following media libraries are shared to compatible devices in your network."),
          _("While disabled, the selected media libraries are unshared, and it won't stream files from your "
            "computer to other devices.")),
      startup_manager_(std::make_shared<Backend::RygelStartupManager>()) {
  add_media_entry("music", _("Music"));
  add_media_entry("videos", _("Videos"));
  add_media_entry("pictures", _("Photos"));
  // The rows exist even then: an invalid configuration reports each type as off and without a
  // folder.
  if (!config_file_.is_valid())
    set_status_note(Glib::ustring::compose(
        _("The media server's configuration file %1 could not be read. It is left as it is, and changes "
          "here are not saved."),
        config_file_.path()));
  update_state(startup_manager_->get_service_enabled() ? ServiceState::ENABLED : ServiceState::DISABLED);
  // Connected after the initial update_state, so setting up the switch cannot save the file or
  // start the server.
  connections_ += signal_switch_state_changed().connect([this](bool state) { switch_state_changed(state); });
}

DLNAPage::~DLNAPage() = default;

void DLNAPage::add_media_entry(const std::string& media_id, const Glib::ustring& name) {
  auto row = std::make_unique<MediaRow>(media_id, name);
  bool enabled = config_file_.get_media_type_enabled(media_id);
  std::string folder = config_file_.get_media_type_folder(media_id);
  row->label.set_halign(Gtk::ALIGN_END);
  row->chooser.set_hexpand(true);
  row->chooser.set_sensitive(enabled);
  row->media_switch.set_valign(Gtk::ALIGN_CENTER);
  row->media_switch.set_state(enabled);
  // The number of rows so far is the next grid line: 0 for music, 1 for videos, 2 for pictures.
  // The row must therefore be added to rows_ after this.
  int line = static_cast<int>(rows_.size());
  content_grid.attach(row->label, 0, line);
  content_grid.attach(row->chooser, 1, line);
  content_grid.attach(row->media_switch, 2, line);

  if (!folder.empty()) {
    GError* error = nullptr;
    GFile* file = g_file_new_for_path(expand_placeholder(folder).c_str());
    if (!gtk_file_chooser_select_file(GTK_FILE_CHOOSER(row->chooser.gobj()), file, &error)) {
      HLOG_WARNING("The folder path %s is invalid: %s", folder.c_str(), error ? error->message : "");
      g_clear_error(&error);
    }
    g_object_unref(file);
  }

  // The pointer stays valid after the move into rows_ and when the vector grows, since only the
  // unique_ptr moves, not the MediaRow.
  MediaRow* r = row.get();
  // Emitted when the user picks a folder, not for the selection made above, so a placeholder stays
  // in the file until then.
  connections_ += r->chooser.signal_file_set().connect([this, r] {
    config_file_.set_media_type_folder(r->media_id, r->chooser.get_filename());
    config_file_.save();
  });
  connections_ += r->media_switch.signal_state_set().connect(
      [this, r](bool state) {
        r->chooser.set_sensitive(state);
        config_file_.set_media_type_enabled(r->media_id, state);
        config_file_.save();
        // Returning false lets the switch's default handler run and set the new state; true would
        // stop it.
        return false;
      },
      false);
  rows_.push_back(std::move(row));
}

void DLNAPage::switch_state_changed(bool state) {
  if (!config_file_.save()) {
    // Neither the server nor the page changes; the switch goes back once its own change is done.
    connections_ += Glib::signal_idle().connect([this] {
      update_state(get_service_state());
      // Ends the idle source after one run.
      return false;
    });
    return;
  }
  // Manager and state are passed as parameters because a coroutine copies those into its frame,
  // while captures would be lost with the temporary lambda. The shared pointer keeps the manager
  // alive if the page goes first.
  Halcyra::spawn(
      [](std::shared_ptr<Backend::RygelStartupManager> manager, bool enable) -> Halcyra::Task<void> {
        co_await manager->set_service_enabled(enable);
      }(startup_manager_, state),
      "media server start or stop");
  // Does not wait for the task; a failed shutdown is logged by the manager and leaves the page
  // state as chosen.
  update_state(state ? ServiceState::ENABLED : ServiceState::DISABLED);
}

}  // namespace Sharing::Widgets
