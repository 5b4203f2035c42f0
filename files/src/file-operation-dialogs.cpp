#include "files/src/file-operation-dialogs.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/messagedialog.h>

#include <string>

#include "common/gtk/dialog-response.h"
#include "common/task.h"
#include "platform/files-core/core/vindle-file-operations.h"
#include "platform/files-core/gtk/eel-stock-dialogs.h"

namespace Vindle::FileOperationDialogs {
namespace {

namespace Ops = FileOperations;

std::function<Gtk::Window*()>& parent_source() {
  static std::function<Gtk::Window*()> source;
  return source;
}

Gtk::Window* parent() { return parent_source() ? parent_source()() : nullptr; }

// The name the user knows a location by, without asking the file system (this runs on the main loop).
std::string shown_name(const Glib::RefPtr<Gio::File>& file) {
  if (!file) return {};
  const std::string base = file->get_basename();
  if (base.empty() || base == "/") return file->get_parse_name();
  gchar* name = g_filename_display_name(base.c_str());
  std::string out = name;
  g_free(name);
  return out;
}

// A question with its own buttons, over the window in front; the seam of the message dialogs sees it
// first, as it sees the error dialogs.
void prepare(Gtk::MessageDialog& dialog, const Glib::ustring& title) {
  if (auto* window = parent()) dialog.set_transient_for(*window);
  dialog.set_title(title);
  Eel::signal_message_dialog_shown().emit(dialog);
}

Halcyra::Task<bool> confirm(Ops::Confirmation question) {
  Gtk::MessageDialog dialog(question.primary, false, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE, true);
  dialog.set_secondary_text(question.secondary);
  dialog.add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  Gtk::Button* go = dialog.add_button(question.action, Gtk::RESPONSE_ACCEPT);
  go->get_style_context()->add_class("destructive-action");
  // Return alone must not destroy anything.
  dialog.set_default_response(Gtk::RESPONSE_CANCEL);
  prepare(dialog, question.action);
  auto answer = Halcyra::Gtk::dialog_response(dialog);
  const int response = co_await answer;
  co_return response == Gtk::RESPONSE_ACCEPT;
}

enum ConflictResponse { SKIP = 1, REPLACE = 2, KEEP_BOTH = 3 };

Halcyra::Task<Ops::ConflictAnswer> ask_conflict(Ops::Conflict conflict) {
  const std::string name = shown_name(conflict.destination);
  const std::string folder = shown_name(conflict.destination ? conflict.destination->get_parent() : Glib::RefPtr<Gio::File>());
  const std::string primary = (conflict.destination_is_folder ? "A folder named “" : "A file named “") + name +
                              "” already exists in “" + folder + "”.";
  Gtk::MessageDialog dialog(primary, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
  dialog.set_secondary_text(conflict.destination_is_folder
                                ? _("Replacing it removes everything in it. Keep both to copy under a new name.")
                                : _("Replacing it overwrites its contents. Keep both to copy under a new name."));
  Gtk::CheckButton all(_("_Apply this action to all files"), true);
  dialog.get_message_area()->pack_start(all, false, false, 0);
  all.show();
  dialog.add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  dialog.add_button(_("_Skip"), SKIP);
  dialog.add_button(_("_Keep Both"), KEEP_BOTH);
  dialog.add_button(_("_Replace"), REPLACE);
  dialog.set_default_response(SKIP);
  prepare(dialog, _("File Conflict"));
  auto answer = Halcyra::Gtk::dialog_response(dialog);
  const int response = co_await answer;
  const bool for_all = all.get_active();
  switch (response) {
    case SKIP: co_return Ops::ConflictAnswer{Ops::ConflictChoice::SKIP, {}, for_all};
    case REPLACE: co_return Ops::ConflictAnswer{Ops::ConflictChoice::REPLACE, {}, for_all};
    case KEEP_BOTH: co_return Ops::ConflictAnswer{Ops::ConflictChoice::KEEP_BOTH, {}, for_all};
    default: co_return Ops::ConflictAnswer{Ops::ConflictChoice::CANCEL, {}, false};
  }
}

}  // namespace

void install(std::function<Gtk::Window*()> source) {
  parent_source() = std::move(source);
  Ops::set_confirm_handler(&confirm);
  Ops::set_conflict_handler(&ask_conflict);
  Ops::set_error_handler(
      [](const std::string& primary, const std::string& secondary) { Eel::show_error_dialog(primary, secondary, parent()); });
}

void uninstall() {
  Ops::set_confirm_handler({});
  Ops::set_conflict_handler({});
  Ops::set_error_handler({});
  parent_source() = {};
}

}  // namespace Vindle::FileOperationDialogs
