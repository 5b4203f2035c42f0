#include "mail/client/folder-list/folder-list-folder-entry.h"

#include "common/log.h"

#include "common/printf.h"
#include "mail/client/folder-list/folder-list-tree.h"
#include "mail/client/util/util-international.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/folder.h"

namespace FolderList {

using Mirel::SpecialFolderType;

void AbstractFolderEntry::grafted(Sidebar::Tree& tree) { folder_list_ = dynamic_cast<Tree*>(&tree); }

void AbstractFolderEntry::pruned(Sidebar::Tree& tree) {
  if (folder_list_ == &tree) folder_list_ = nullptr;
}

FolderEntry::FolderEntry(std::shared_ptr<Mirel::Folder> folder) : AbstractFolderEntry(std::move(folder)) {
  auto counts_changed = [this] {
    signal_sidebar_count_changed().emit(get_count());
    signal_sidebar_tooltip_changed().emit(get_sidebar_tooltip());
  };
  const auto& properties = get_folder()->get_properties();
  connections_ += properties->signal_email_total_changed().connect(counts_changed);
  connections_ += properties->signal_email_unread_changed().connect(counts_changed);
  connections_ += get_folder()->signal_display_name_changed().connect(
      [this] { signal_sidebar_name_changed().emit(get_folder()->get_display_name()); });
}

std::string FolderEntry::get_sidebar_name() const { return get_folder()->get_display_name(); }

std::optional<std::string> FolderEntry::get_sidebar_tooltip() const {
  const auto& properties = get_folder()->get_properties();
  const int total = properties->get_email_total(), unread = properties->get_email_unread();
  std::string text = Halcyra::format(
      g_dngettext(International::TEXT_DOMAIN, "%d message", "%d messages", gulong(total < 0 ? 0 : total)), total);
  if (unread != 0) {
    const std::string part = Halcyra::format(
        g_dngettext(International::TEXT_DOMAIN, "%d unread", "%d unread", gulong(unread < 0 ? 0 : unread)), unread);
    text = Halcyra::format(g_dgettext(International::TEXT_DOMAIN, "%s, %s"), text.c_str(), part.c_str());
  }
  return text;
}

std::optional<std::string> FolderEntry::get_sidebar_icon() const {
  switch (get_folder()->get_special_folder_type()) {
    case SpecialFolderType::NONE: return "folder-tag";
    case SpecialFolderType::INBOX: return "mail-inbox";
    case SpecialFolderType::DRAFTS: return "folder-documents";
    case SpecialFolderType::SENT: return "mail-sent";
    case SpecialFolderType::FLAGGED: return "starred";
    case SpecialFolderType::IMPORTANT: return "mail-mark-important";
    case SpecialFolderType::ALL_MAIL:
    case SpecialFolderType::ARCHIVE: return "mail-archive";
    case SpecialFolderType::SPAM: return "edit-flag";
    case SpecialFolderType::TRASH:
      return get_folder()->get_properties()->get_email_total() != 0 ? "user-trash-full" : "user-trash";
    case SpecialFolderType::OUTBOX: return "mail-outbox";
    case SpecialFolderType::SEARCH: break;
  }
  return std::nullopt;
}

int FolderEntry::get_count() const {
  const auto& properties = get_folder()->get_properties();
  switch (get_folder()->get_special_folder_type()) {
    case SpecialFolderType::NONE:
    case SpecialFolderType::INBOX:
    case SpecialFolderType::SPAM: return properties->get_email_unread();
    case SpecialFolderType::DRAFTS:
    case SpecialFolderType::OUTBOX: return properties->get_email_total();
    default: return 0;
  }
}

void FolderEntry::set_has_new(bool has_new) {
  if (has_new_ == has_new) return;
  has_new_ = has_new;
  signal_is_emphasized_changed().emit(has_new);
}

std::string account_name(const Mirel::AccountInformation& information) {
  auto nickname = information.get_nickname().value_or("");
  return nickname.empty() ? information.get_email().value_or("") : nickname;
}

bool is_copy_drag(GdkDragContext* context) {
  GdkDevice* device = gdk_drag_context_get_device(context);
  // The receiving side of a drag may not know its window; the modifiers are the pointer's anywhere.
  GdkWindow* window = gdk_drag_context_get_dest_window(context);
  if (!window) window = gdk_get_default_root_window();
  if (!device || !window) return false;
  GdkModifierType state = GdkModifierType(0);
  gdk_window_get_device_position(window, device, nullptr, nullptr, &state);
  return (state & GDK_CONTROL_MASK) != 0;
}

bool FolderEntry::internal_drop_received(GdkDragContext* context, const Gtk::SelectionData& data) {
  if (!data.gobj()) {
    HLOG_CRITICAL("selection_data != NULL");
    return false;
  }
  // What is dragged is the conversation list's selection; the data itself is not read. The action is
  // the one agreed while the pointer moved with Control held or not: the data arrives after the
  // button's release, when the key may be up already.
  const GdkDragAction action = gdk_drag_context_get_selected_action(context);
  const bool copy = action == GDK_ACTION_COPY || (action != GDK_ACTION_MOVE && is_copy_drag(context));
  if (Tree* list = get_folder_list()) {
    if (copy) list->signal_copy_conversation().emit(get_folder());
    else list->signal_move_conversation().emit(get_folder());
  }
  return true;
}

InboxFolderEntry::InboxFolderEntry(std::shared_ptr<Mirel::Folder> inbox) : FolderEntry(std::move(inbox)) {
  if (auto account = get_folder()->get_account()) information_ = account->get_information();
  if (information_)
    connections_ += information_->signal_notify().connect([this](const std::string& name) {
      if (name == "nickname") signal_sidebar_name_changed().emit(get_sidebar_name());
    });
}

std::string InboxFolderEntry::get_sidebar_name() const { return information_ ? account_name(*information_) : ""; }

std::shared_ptr<Mirel::AccountInformation> InboxFolderEntry::get_account_information() const { return information_; }

}  // namespace FolderList
