#pragma once
// The program's one-shot confirmations, questions and error reports, and the removal of media from
// the library with its progress. Each builds its dialog, runs it through the application window's
// dialog seam and answers; none keeps state. Responses are GTK's.
#include <giomm/file.h>

#include <memory>
#include <string>
#include <vector>

#include "photos/media/media-source.h"

namespace Glib {
class Error;
}
namespace Gtk {
class Window;
}
class DataObject;
class Photo;
class SavedSearch;
class Tag;

namespace Dialogs {
// True without asking when the tag is on no photo.
bool confirm_delete_tag(const Tag& tag);
bool confirm_delete_saved_search(const SavedSearch& search);
bool confirm_warn_developer_changed(int number);
}  // namespace Dialogs

// False without asking when no photo has an external editable copy.
bool revert_editable_dialog(Gtk::Window* owner, const std::vector<std::shared_ptr<Photo>>& photos);
bool remove_offline_dialog(Gtk::Window* owner, int count);
int remove_from_library_dialog(Gtk::Window* owner, const std::string& title, const std::string& user_message,
                               int count);
int remove_from_filesystem_dialog(Gtk::Window* owner, const std::string& title, const std::string& user_message);
// ACCEPT copies, REJECT imports in place, CANCEL or DELETE_EVENT for the button or a close.
int copy_files_dialog();

void open_external_editor_error_dialog(const Glib::Error& error, const Photo& photo);
// The photo's file that could not be exported and why (the error names the file it met: a damaged
// source, or a target that could not be written). With can_cancel: YES goes on with the other items,
// CANCEL stops; without it only reports (NONE).
int export_error_dialog(const Glib::RefPtr<Gio::File>& source, const Glib::Error& error, bool can_cancel);
// The message, the first three objects and a count of the others.
void multiple_object_error_dialog(const std::vector<std::shared_ptr<DataObject>>& objects,
                                  const std::string& message, const std::string& title);
// The text it shows (for the dialog above and its tests).
std::string multiple_object_error_text(const std::vector<std::shared_ptr<DataObject>>& objects,
                                       const std::string& message);

// Removes the media from the library (deleting their files when asked), with a progress dialog from
// 20 items on, and reports files that could not be deleted once at the end.
void remove_from_app(const MediaSourceList& sources, const std::string& dialog_title,
                     const std::string& progress_dialog_text, bool delete_backing);
void remove_photos_from_library(const MediaSourceList& photos);
