/*
 * Gives the folder enums their text names and supplies the default display name, text form and
 * role-change notice of Folder. These defaults read their data through the virtual getters, so
 * they follow whatever the implementation currently reports.
 */
#include "mail/engine/api/folder.h"

#include "mail/engine/api/account.h"

namespace Mirel {

std::string to_string(FolderOpenState state) {
  switch (state) {
    case FolderOpenState::CLOSED:
      return "closed";
    case FolderOpenState::OPENING:
      return "opening";
    case FolderOpenState::REMOTE:
      return "remote";
    case FolderOpenState::LOCAL:
      return "local";
    case FolderOpenState::BOTH:
      return "both";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "closed";
}

std::string to_string(FolderOpenFailed failed) {
  switch (failed) {
    case FolderOpenFailed::LOCAL_FAILED:
      return "local-failed";
    case FolderOpenFailed::REMOTE_FAILED:
      return "remote-failed";
    case FolderOpenFailed::CANCELLED:
      return "cancelled";
  }
  return "local-failed";
}

std::string to_string(FolderCloseReason reason) {
  switch (reason) {
    case FolderCloseReason::LOCAL_CLOSE:
      return "local-close";
    case FolderCloseReason::LOCAL_ERROR:
      return "local-error";
    case FolderCloseReason::REMOTE_CLOSE:
      return "remote-close";
    case FolderCloseReason::REMOTE_ERROR:
      return "remote-error";
    case FolderCloseReason::FOLDER_CLOSED:
      return "folder-closed";
  }
  return "local-close";
}

bool is_error(FolderCloseReason reason) {
  return reason == FolderCloseReason::LOCAL_ERROR || reason == FolderCloseReason::REMOTE_ERROR;
}

std::string Folder::get_display_name() const {
  auto type = get_special_folder_type();
  // The Mirel:: prefix is needed because the member function of the same name hides the free one.
  if (type != SpecialFolderType::NONE) return Mirel::get_display_name(type);
  auto path = get_path();
  return path ? path->get_basename() : std::string();
}

std::string Folder::to_string() const {
  auto account = get_account();
  auto path = get_path();
  // A missing account or path leaves its side empty but keeps the colon, as in ":INBOX".
  return (account ? account->to_string() : std::string()) + ":" + (path ? path->to_string() : std::string());
}

void Folder::notify_special_folder_type_changed(SpecialFolderType old_type, SpecialFolderType new_type) {
  special_folder_type_changed_.emit(old_type, new_type);
  // This asks the getter, not new_type, so an implementation must update its type before calling
  // here.
  if (get_special_folder_type() != SpecialFolderType::NONE) notify_display_name_changed();
}

}  // namespace Mirel
