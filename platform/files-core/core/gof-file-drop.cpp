// Which drops a file accepts.
#include <gio/gio.h>

#include <algorithm>

#include "platform/files-core/core/gof-file.h"
#include "platform/files-core/core/vindle-file-operations.h"

namespace GOF {
namespace {

using Vindle::DragAction;
constexpr int bit(DragAction a) { return static_cast<int>(a); }

std::string filesystem_id(const Glib::RefPtr<Gio::File>& f) {
  GFileInfo* info = g_file_query_info(f->gobj(), G_FILE_ATTRIBUTE_ID_FILESYSTEM,
                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  if (!info) return {};
  const char* id = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_ID_FILESYSTEM);
  std::string out = id ? id : "";
  g_object_unref(info);
  return out;
}

}  // namespace

int File::accepts_drop(const std::vector<Glib::RefPtr<Gio::File>>& files, int offered, int suggested,
                       int* actions) {
  if (actions) *actions = 0;
  if (files.empty()) return 0;
  auto target = get_target_location();
  const bool trash = target->has_uri_scheme("trash") || is_trashed();
  bool writable_folder = false;
  if (has_info()) {
    writable_folder = is_folder() && is_writable();
  } else if (GFileInfo* info = g_file_query_info(target->gobj(), "standard::type,access::can-write",
                                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr)) {
    // Only what the answer needs: the full query also sniffs the content type.
    writable_folder = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY &&
                      (!g_file_info_has_attribute(info, "access::can-write") ||
                       g_file_info_get_attribute_boolean(info, "access::can-write"));
    g_object_unref(info);
  }
  if (!trash && !writable_folder) return 0;
  bool all_here = true;
  for (const auto& f : files) {
    if (!f) return 0;
    if (f->equal(target) || target->has_prefix(f)) return 0;
    auto parent = f->get_parent();
    if (!parent || !parent->equal(target)) all_here = false;
  }
  if (all_here) return 0;
  if (trash) {
    // Items in the trash already have nowhere to go in it: "trash://" and "trash:///" name one place.
    if (std::all_of(files.begin(), files.end(), Vindle::FileOperations::is_in_trash)) return 0;
    if (!(offered & bit(DragAction::MOVE))) return 0;
    if (actions) *actions = bit(DragAction::MOVE);
    return bit(DragAction::MOVE);
  }
  int accepted = offered & (bit(DragAction::COPY) | bit(DragAction::MOVE) | bit(DragAction::LINK) |
                            bit(DragAction::ASK));
  if (actions) *actions = accepted;
  if (!accepted) return 0;
  // The source's choice stands when the user made one (ask, link, move); a plain copy becomes a
  // move within one file system, as users expect of a drag.
  if (suggested & accepted & (bit(DragAction::ASK) | bit(DragAction::LINK) | bit(DragAction::MOVE)))
    return suggested & accepted & bit(DragAction::ASK)    ? bit(DragAction::ASK)
           : suggested & accepted & bit(DragAction::LINK) ? bit(DragAction::LINK)
                                                          : bit(DragAction::MOVE);
  std::string here = filesystem_id(target);
  bool same = !here.empty() && here == filesystem_id(files[0]);
  if (same && (accepted & bit(DragAction::MOVE))) return bit(DragAction::MOVE);
  if (accepted & bit(DragAction::COPY)) return bit(DragAction::COPY);
  if (accepted & bit(DragAction::MOVE)) return bit(DragAction::MOVE);
  return accepted & bit(DragAction::LINK);
}

}  // namespace GOF
