/*
 * Asks the user before destructive or far-reaching steps, reports errors, and removes media from
 * the library. Many of the questions go through run_message, which builds a modal dialog and runs
 * it; the others use the message helpers of AppWindow. Functions that return bool reduce the
 * response to yes or no, while those that return int leave its meaning to the caller. Apart from
 * remove_from_app and its wrapper, the functions only ask or report, and acting on the answer is
 * up to the caller.
 */
#include "photos/dialogs/dialogs.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/messagedialog.h>

#include "common/printf.h"
#include "photos/dialogs/progress-dialog.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/main/app-window-seam.h"
#include "photos/media/saved-search.h"
#include "photos/photo/photo.h"
#include "photos/tags/tag.h"
#include "photos/util/resources.h"
#include "photos/video/video-source-collection.h"
#include "photos/windows/alert-body-text.h"
#include "photos/windows/app-window.h"

namespace {

// A modal message dialog with the buttons in order, run through the seam.
int run_message(Gtk::Window* parent, const std::string& text, bool markup, Gtk::MessageType kind,
                Gtk::ButtonsType buttons, const std::vector<std::pair<std::string, int>>& extra,
                const std::string& title = "", std::optional<int> default_response = std::nullopt) {
  Gtk::MessageDialog dialog(text, markup, kind, buttons, true);
  if (parent) dialog.set_transient_for(*parent);
  // Buttons that come with the ButtonsType are already in place, so the extra ones follow them in
  // the order given.
  for (const auto& [label, response] : extra) dialog.add_button(label, response);
  if (!title.empty()) dialog.set_title(title);
  if (default_response) dialog.set_default_response(*default_response);
  return AppWindowSeam::run_dialog(dialog);
}

}  // namespace

bool Dialogs::confirm_delete_tag(const Tag& tag) {
  const int count = tag.get_sources_count();
  if (count == 0) return true;
  // The singular text takes the name alone and the plural takes the name, then the number, so the
  // arguments must keep this order.
  const std::string message =
      Halcyra::format(ngettext("This will remove the tag \"%s\" from one photo.  Continue?",
                               "This will remove the tag \"%s\" from %d photos.  Continue?", count),
                      tag.get_user_visible_name().c_str(), count);
  return AppWindow::negate_affirm_question(message, _("_Cancel"), _("_Delete"), std::string(_("Delete Tag")));
}

bool Dialogs::confirm_delete_saved_search(const SavedSearch& search) {
  const std::string message =
      Halcyra::format(_("This will remove the smart album \"%s\".  Continue?"), search.get_name().c_str());
  return AppWindow::negate_affirm_question(message, _("_Cancel"), _("_Delete"), std::string(_("Delete Album")));
}

bool Dialogs::confirm_warn_developer_changed(int number) {
  // The number only chooses between the two wordings, which have no place for it. The text carries
  // Pango markup, hence the true passed to run_message.
  const std::string text = Halcyra::format(
      "<span weight=\"bold\" size=\"larger\">%s</span>",
      ngettext("Switching developers will undo all changes you have made to this photo in Lumbra",
               "Switching developers will undo all changes you have made to these photos in Lumbra", number));
  // Only the switch button gives YES, so cancelling and closing the dialog both return false.
  return run_message(AppWindow::get_instance(), text, true, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE,
                     {{_("_Cancel"), Gtk::RESPONSE_CANCEL}, {_("_Switch Developer"), Gtk::RESPONSE_YES}}) ==
         Gtk::RESPONSE_YES;
}

bool revert_editable_dialog(Gtk::Window* owner, const std::vector<std::shared_ptr<Photo>>& photos) {
  int count = 0;
  // Adds 1 for each photo with an editable copy, so the question counts the external files at
  // stake: five photos, two of them with copies, ask about 2 files.
  for (const auto& photo : photos) count += photo->has_editable();
  if (count == 0) return false;
  const std::string message =
      Halcyra::format(ngettext("This will destroy all changes made to the external file.  Continue?",
                               "This will destroy all changes made to %d external files.  Continue?", count),
                      count);
  const std::string heading = count == 1 ? _("Revert External Edit?") : _("Revert External Edits?");
  const std::string button = count == 1 ? _("Re_vert External Edit") : _("Re_vert External Edits");
  return run_message(owner, build_alert_body_text(heading, message, true), true, Gtk::MESSAGE_WARNING,
                     Gtk::BUTTONS_NONE, {{_("_Cancel"), Gtk::RESPONSE_CANCEL}, {button, Gtk::RESPONSE_YES}}) ==
         Gtk::RESPONSE_YES;
}

bool remove_offline_dialog(Gtk::Window* owner, int count) {
  // With nothing to remove there is nothing to ask, and false keeps the caller from going on.
  if (count == 0) return false;
  const std::string message =
      Halcyra::format(ngettext("This will remove the photo from the library.  Continue?",
                               "This will remove %d photos from the library.  Continue?", count),
                      count);
  return run_message(owner, message, false, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE,
                     {{_("_Cancel"), Gtk::RESPONSE_CANCEL}, {_("_Remove"), Gtk::RESPONSE_OK}},
                     count == 1 ? _("Remove Photo From Library") : _("Remove Photos From Library")) ==
         Gtk::RESPONSE_OK;
}

int remove_from_library_dialog(Gtk::Window* owner, const std::string& title, const std::string& user_message,
                               int count) {
  // The stock button gives CANCEL, NO stands for removing the items from the library alone, and
  // YES for deleting their files too. NO is therefore not a refusal here, and the caller must tell
  // the three apart.
  return run_message(owner, build_alert_body_text(title, user_message, true), true, Gtk::MESSAGE_WARNING,
                     Gtk::BUTTONS_CANCEL,
                     {{_("Only _Remove"), Gtk::RESPONSE_NO},
                      {ngettext("_Delete File", "_Delete Files", count), Gtk::RESPONSE_YES}});
}

int remove_from_filesystem_dialog(Gtk::Window* owner, const std::string& title, const std::string& user_message) {
  // NO is the default response, so pressing Enter keeps the files. Closing the dialog gives
  // neither NO nor YES, so a caller has to test for YES before it deletes.
  return run_message(owner, build_alert_body_text(title, user_message, true), true, Gtk::MESSAGE_QUESTION,
                     Gtk::BUTTONS_NONE, {{_("_Keep"), Gtk::RESPONSE_NO}, {_("_Delete"), Gtk::RESPONSE_YES}}, "",
                     Gtk::RESPONSE_NO);
}

int copy_files_dialog() {
  return run_message(AppWindow::get_instance(),
                     _("Lumbra can copy the photos into your library folder or it can import them without copying."),
                     false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_CANCEL,
                     {{_("Co_py Photos"), Gtk::RESPONSE_ACCEPT}, {_("_Import in Place"), Gtk::RESPONSE_REJECT}},
                     _("Import to Library"));
}

void open_external_editor_error_dialog(const Glib::Error& error, const Photo& photo) {
  // Error codes are numbered within their domain, so a code is compared only together with it. A
  // refusal can come from GIO or from GLib's file functions.
  const bool denied = (error.domain() == G_IO_ERROR && error.code() == G_IO_ERROR_PERMISSION_DENIED) ||
                      (error.domain() == G_FILE_ERROR && error.code() == G_FILE_ERROR_PERM);
  if (denied) {
    // The message names the folder that holds the master file; a file without a parent gives an
    // empty name.
    auto parent = photo.get_master_file()->get_parent();
    AppWindow::error_message(Halcyra::format(
        _("Lumbra couldn't create a file for editing this photo because you do not have permission to write to %s."),
        parent ? parent->get_path().c_str() : ""));
  } else {
    AppWindow::error_message(Resources::launch_editor_failed(error.what()));
  }
}

int export_error_dialog(const Glib::RefPtr<Gio::File>& source, const Glib::Error& error, bool can_cancel) {
  // File names as the toolkit can show them: a name that is not UTF-8 comes as it is stored.
  gchar* reason = g_utf8_make_valid(error.what().c_str(), -1);
  std::string message = _("Unable to export the following photo due to a file error.\n\n") + source->get_parse_name() +
                        "\n\n" + reason;
  // g_utf8_make_valid returned a new string owned here; message holds its own copy by now.
  g_free(reason);
  if (!can_cancel) {
    AppWindow::error_message(message);
    return Gtk::RESPONSE_NONE;
  }
  message += _("\n\nWould you like to continue exporting?");
  const int response = AppWindow::cancel_affirm_question(message, _("Con_tinue"));
  // Any response but YES, closing the dialog included, becomes CANCEL, so the caller has just two
  // cases to handle.
  return response == Gtk::RESPONSE_YES ? Gtk::RESPONSE_YES : Gtk::RESPONSE_CANCEL;
}

std::string multiple_object_error_text(const std::vector<std::shared_ptr<DataObject>>& objects,
                                       const std::string& message) {
  std::string text = message + "\n";
  // Five objects give three names and a closing "And 2 others."; three or fewer give no closing
  // line. The line breaks leave an empty line between the message and the names.
  for (size_t i = 0; i < objects.size() && i < 3; ++i) text += "\n" + objects[i]->to_string();
  if (objects.size() > 3) {
    const int others = static_cast<int>(objects.size()) - 3;
    text += Halcyra::format(ngettext("\n\nAnd %d other.", "\n\nAnd %d others.", others), others);
  }
  return text;
}

void multiple_object_error_dialog(const std::vector<std::shared_ptr<DataObject>>& objects,
                                  const std::string& message, const std::string& title) {
  run_message(AppWindow::get_instance(), multiple_object_error_text(objects, message), false, Gtk::MESSAGE_ERROR,
              Gtk::BUTTONS_OK, {}, title);
}

void remove_from_app(const MediaSourceList& sources, const std::string& dialog_title,
                     const std::string& progress_dialog_text, bool delete_backing) {
  // Returns before the busy cursor is set, so an empty list changes nothing on screen.
  if (sources.empty()) return;
  MediaSourceList photos, videos;
  MediaSourceCollection::filter_media(sources, &photos, &videos);
  AppWindow* window = AppWindow::get_instance();
  if (window) window->set_busy_cursor();
  std::unique_ptr<ProgressDialog> progress;
  // For short lists the monitor stays as constructed, with no dialog behind it. Otherwise the
  // lambda holds progress by reference, so the dialog must outlive the calls below that take the
  // monitor.
  ProgressMonitor monitor;
  if (sources.size() > 19) {
    progress = std::make_unique<ProgressDialog>(window, progress_dialog_text);
    monitor = [&progress](uint64_t count, uint64_t total, bool do_event_loop) {
      return progress->monitor(count, total, do_event_loop);
    };
  }
  // Photos and videos live in separate collections, so each kind goes to its own. A collection
  // whose global() is null is passed over.
  if (!photos.empty() && LibraryPhoto::global()) LibraryPhoto::global()->remove_from_app(photos, delete_backing, monitor);
  if (!videos.empty() && VideoSourceCollection::global())
    VideoSourceCollection::global()->remove_from_app(videos, delete_backing, monitor);
  if (delete_backing) {
    // Files are deleted after their items have been taken out of the library. Both calls get this
    // same list, so photos and videos that could not be deleted share one message and one count.
    MediaSourceList not_deleted;
    MediaSourceCollection::delete_backing_files(photos, monitor, &not_deleted);
    MediaSourceCollection::delete_backing_files(videos, monitor, &not_deleted);
    if (!not_deleted.empty()) {
      const int count = static_cast<int>(not_deleted.size());
      AppWindow::error_message_with_title(
          dialog_title,
          Halcyra::format(ngettext("The photo or video cannot be deleted.", "%d photos/videos cannot be deleted.", count),
                          count),
          window, true);
    }
  }
  if (progress) progress->close();
  if (window) window->set_normal_cursor();
}

void remove_photos_from_library(const MediaSourceList& photos) {
  // Passing false for delete_backing leaves the files on disk and drops only the library entries.
  remove_from_app(photos, _("Remove From Library"),
                  photos.size() == 1 ? _("Removing Photo From Library") : _("Removing Photos From Library"), false);
}
