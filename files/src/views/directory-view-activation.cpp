// Activation and opening: folders in place, in tabs or windows, programs run (after a question, and
// never from a remote folder), files opened with their default or another application.
#include <gio/gdesktopappinfo.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/messagedialog.h>

#include "common/gtk/dialog-response.h"
#include "common/log.h"
#include "common/task.h"
#include "files/libwidgets/mime-actions.h"
#include "files/src/views/abstract-directory-view.h"
#include "platform/files-core/gtk/eel-gtk-extensions.h"
#include "platform/files-core/gtk/eel-stock-dialogs.h"

namespace FM {
namespace {

// In GLib a larger number means a lower priority, and 200 is the level of ordinary idle work, so
// the queued openings wait until pending input and redraws have been dealt with.
constexpr int IDLE_PRIORITY = 200;
// The limit is inclusive: nine selected items may still be opened one by one, while ten or more go
// through a default application or are not opened at all.
constexpr size_t MAX_SEPARATE_OPENINGS = 9;
enum RunAnswer { RUN_ANSWER_DISPLAY = 1, RUN_ANSWER_RUN = 2 };

bool is_this_application(const Glib::RefPtr<Gio::AppInfo>& app) {
  if (!app) return false;
  const std::string exe = app->get_executable();
  return exe == "halcyra-files" || exe == "halcyra-terminal";
}

// Any one of the three tests is enough. What passes is shown by the file manager itself, in place,
// in a tab or in a window, and never reaches execute_file or open_file from activate_file.
bool counts_as_folder(const Glib::RefPtr<GOF::File>& file) {
  return file->is_folder() || file->get_ftype() == "inode/directory" || file->is_root_network_folder();
}

}  // namespace

// A row in the recent view only points at a file elsewhere, so it is replaced by the file behind
// its target URI, with its data refreshed. Outside that view the same object comes back unchanged.
Glib::RefPtr<GOF::File> AbstractDirectoryView::real_file(const Glib::RefPtr<GOF::File>& file) const {
  if (!in_recent_ || !file) return file;
  auto target = GOF::File::get_by_uri(file->get_display_target_uri());
  target->query_update();
  return target;
}

// With nothing selected the action applies to the folder being shown, so the list is empty only
// when there is no directory either.
FileList AbstractDirectoryView::get_files_for_action() {
  FileList files;
  if (selected_files.empty()) {
    if (auto dir = directory()) files.push_back(dir->get_file());
  } else if (in_recent_) {
    for (const auto& file : selected_files) files.push_back(real_file(file));
  } else {
    files = selected_files;
  }
  return files;
}

void AbstractDirectoryView::on_view_items_activated() { activate_selected_items(OPEN_DEFAULT, selected_files); }

void AbstractDirectoryView::preview_selected_items() { activate_selected_items(OPEN_DEFAULT, selected_files); }

void AbstractDirectoryView::activate_file(Glib::RefPtr<GOF::File> file, GdkScreen* screen, int flag, bool only_one) {
  if (updates_frozen_ || !file) return;
  // The target is resolved first, so that the folder, trash and executable tests below judge the
  // real file and not the recent entry. The default application is kept in a member because
  // execute_file reads it from there.
  file = real_file(file);
  default_app_ = Vindle::MimeActions::get_default_application_for_file(file);
  auto location = file->get_target_location();
  if (!screen) screen = Eel::gtk_widget_get_screen(this);
  // Folders are settled before the trash test, which is why a folder inside the trash can still be
  // entered while a file there is refused.
  if (counts_as_folder(file)) {
    if (flag == OPEN_NEW_TAB)
      window.add_tab(location, 3);
    else if (flag == OPEN_NEW_WINDOW)
      window.add_window(location, 3, -1, -1);
    else if (only_one)
      path_change_request_.emit(location, OPEN_DEFAULT, false);
    return;
  }
  if (in_trash_) {
    HLOG_WARNING("Cannot open file in trash");
    return;
  }
  if (!only_one) return;
  if (file->is_executable())
    execute_file(file, screen);
  else
    open_file(file, screen, default_app_);
}

void AbstractDirectoryView::activate_selected_items(int flag, const FileList& files) {
  if (updates_frozen_ || files.empty()) return;
  GdkScreen* screen = Eel::gtk_widget_get_screen(this);
  if (files.size() == 1) {
    activate_file(files.front(), screen, flag, true);
    return;
  }
  if (in_trash_) {
    HLOG_WARNING("Cannot open files in trash");
    return;
  }
  // The idle callbacks below may run after the view has been destroyed. They hold only a weak
  // reference to its life token and must test it before touching this.
  std::weak_ptr<bool> alive = alive_;
  // Three files with no known default application are queued as three openings, each asking for an
  // application. With another program as the default, or with ten files, the whole list goes to
  // that one application further down.
  if (files.size() <= MAX_SEPARATE_OPENINGS && (!default_app_ || is_this_application(default_app_))) {
    for (const auto& file : files) {
      Glib::signal_idle().connect_once(
          [this, alive, file, flag, screen] {
            if (alive.expired()) return;
            // Several folders cannot all replace the one location of this view, so a default
            // opening becomes a new tab for each. Other files go straight to open_file, so an
            // executable in a multiple selection is not run.
            if (counts_as_folder(file))
              activate_file(file, screen, flag == OPEN_DEFAULT ? OPEN_NEW_TAB : flag, true);
            else
              open_file(file, screen, {});
          },
          IDLE_PRIORITY);
    }
    return;
  }
  if (!default_app_) return;
  // A copy is captured because default_app_ may have been replaced by another activation before
  // the idle callback runs.
  auto app = default_app_;
  Glib::signal_idle().connect_once(
      [this, alive, app, files] {
        if (!alive.expired()) open_files_with(app, files);
      },
      IDLE_PRIORITY);
}

void AbstractDirectoryView::open_files_with(const Glib::RefPtr<Gio::AppInfo>& app, const FileList& files) {
  GdkScreen* screen = Eel::gtk_widget_get_screen(this);
  for (const auto& file : files) open_file(file, screen, app);
}

namespace {

// The choice of an application outlives neither the view nor its question.
Halcyra::Task<void> choose_and_open(Glib::RefPtr<GOF::File> file, Gtk::Widget* parent, std::weak_ptr<bool> alive,
                                    GdkScreen* screen) {
  auto location = file->get_location();
  auto app = co_await Vindle::MimeActions::choose_app_for_glib_file(location, parent);
  // Nothing chosen opens nothing.
  if (app && !alive.expired()) file->open_single(Eel::launch_context_for_screen(screen), app);
}

}  // namespace

// The file must pass can_open_file first, which tells the user when it does not. A null
// application is a valid argument and means that the user is asked to choose one, without blocking
// the caller.
void AbstractDirectoryView::open_file(const Glib::RefPtr<GOF::File>& file, GdkScreen* screen,
                                      const Glib::RefPtr<Gio::AppInfo>& app) {
  if (!can_open_file(file, true)) return;
  if (app) {
    file->open_single(Eel::launch_context_for_screen(screen), app);
    return;
  }
  Halcyra::spawn(choose_and_open(file, this, alive_, screen), "choose application");
}

bool AbstractDirectoryView::can_open_file(const Glib::RefPtr<GOF::File>& file, bool show_dialog) {
  if (!file) return false;
  std::string type = file->get_ftype();
  if (type.empty()) {
    gboolean uncertain = FALSE;
    // Only the name is available here, so no data is passed and the guess rests on the extension
    // alone. The returned string belongs to the caller and is freed after copying.
    char* guessed = g_content_type_guess(file->get_basename().c_str(), nullptr, 0, &uncertain);
    if (guessed) type = guessed;
    g_free(guessed);
    HLOG_DEBUG("Guessed content type to be %s from name - result_uncertain %s", type.c_str(),
               uncertain ? "true" : "false");
  }
  std::string reason;
  auto dir = directory();
  // The first matching reason wins, and an empty reason means the file can be opened. For
  // instance, "video/mp4" in a folder that opens files but cannot stream them is refused, while
  // "text/plain" there is accepted.
  if (type.empty()) {
    reason = _("Cannot identify file type to open");
  } else if (dir && !dir->get_can_open_files()) {
    reason = "Cannot open files with this protocol (" + dir->get_scheme() + ")";
  } else if (dir && !dir->get_can_stream_files() &&
             (type.find("video") != std::string::npos || type.find("audio") != std::string::npos)) {
    reason = "Cannot stream from this protocol (" + dir->get_scheme() + ")";
  }
  if (!reason.empty() && show_dialog) Eel::show_warning_dialog(_("Cannot open this file"), reason, window.get_toplevel());
  return reason.empty();
}

namespace {

// A program is run only from the local file system, and only when the user says so: a file that
// merely arrived in a folder (an attachment, a download, a share) does not start by a double click.
Halcyra::Task<void> ask_and_execute(Glib::RefPtr<GOF::File> file, Gtk::Window* parent, std::weak_ptr<bool> alive,
                                    GdkScreen* screen, Glib::RefPtr<Gio::AppInfo> app) {
  // File, application and life token are parameters by value, because the coroutine goes on after
  // its caller has returned and references would dangle by then.
  const std::string name = file->get_display_name().empty() ? file->get_basename() : file->get_display_name();
  Gtk::MessageDialog dialog(Glib::ustring::compose(_("Do you want to run “%1”, or display its contents?"), name),
                            false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
  dialog.set_secondary_text(Glib::ustring::compose(_("“%1” is an executable program."), name));
  if (parent) dialog.set_transient_for(*parent);
  dialog.add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  dialog.add_button(_("_Display"), RUN_ANSWER_DISPLAY);
  dialog.add_button(_("_Run"), RUN_ANSWER_RUN);
  // Pressing Enter at once answers Cancel, so running a program takes a deliberate choice.
  dialog.set_default_response(Gtk::RESPONSE_CANCEL);
  Eel::signal_message_dialog_shown().emit(dialog);
  const int answer = co_await Halcyra::Gtk::dialog_response(dialog, {});
  // The view may have been closed while the question was open; then no answer has any effect.
  // Cancel and closing the dialog match neither branch below and also do nothing.
  if (alive.expired()) co_return;
  if (answer == RUN_ANSWER_RUN)
    file->execute(Eel::launch_context_for_screen(screen));
  else if (answer == RUN_ANSWER_DISPLAY)
    file->open_single(Eel::launch_context_for_screen(screen), app);
}

}  // namespace

void AbstractDirectoryView::execute_file(const Glib::RefPtr<GOF::File>& file, GdkScreen* screen) {
  auto dir = directory();
  // The file's own location is tested as well as the folder's. In the recent view the folder says
  // nothing about where the target lies, so there only the file's location counts.
  const bool remote = !file->get_location()->is_native() || (dir && !in_recent_ && !dir->get_is_local());
  if (remote) {
    // A remote program is shown as a document, never run.
    open_file(file, screen, default_app_);
    return;
  }
  if (!can_open_file(file, true)) return;
  // This returns before the user has answered; the program starts, if at all, from the spawned
  // task.
  Halcyra::spawn(ask_and_execute(file, window.get_toplevel(), alive_, screen, default_app_), "run program");
}

}  // namespace FM
