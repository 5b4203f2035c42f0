// The controller's window actions: the table of them with their keys, and their sensitivity,
// visibility, labels and tooltips kept in step with the selected folder and conversations. The
// actions are the toolkit's old-style ones (see application-actions.cpp).
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>

#include "common/log.h"
#include "mail/client/application/application.h"
#include "mail/client/application/controller.h"
#include "mail/client/components/main-window.h"
#include "mail/client/util/util-gtk.h"
#include "mail/engine/api/folder-support-archive.h"
#include "mail/engine/api/folder-support-move.h"
#include "mail/engine/api/folder-support-remove.h"
#include "mail/engine/api/folder-properties.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/app/conversation-monitor/conversation.h"
#include "mail/engine/app/email-store/email-store.h"

namespace Mirel {

namespace {
// A path inside the built-in resources, not in the file system.
constexpr const char* kUiDirectory = "/io/orvane/halcyra-mail/ui";

// Looks the action up by name at each call. The application and its actions must exist, so
// add_actions() has to run before the other methods here that touch an action.
GtkAction* window_action(const char* name) { return Application::get_instance()->get_action(name); }

// The actions whose toolbar buttons show their label beside the icon.
constexpr const char* kImportant[] = {"MirelNewMessage",     "MirelReplyToMessage", "MirelReplyAllMessage",
                                      "MirelForwardMessage", "MirelArchiveMessage", "MirelTrashMessage",
                                      "MirelDeleteMessage"};
}  // namespace

// Works in a fixed order: the table's actions first, then the gear button, and only then the steps
// that look actions up by name or refer to them, such as the important marks, the second keys and
// the accelerator file. The application's action group and UI manager must already exist.
void Controller::add_actions() {
  auto* app = Application::get_instance();
  // One row of the table. An empty `accelerator` and a null `also` or `tooltip` mean none. `also`
  // is a second key for the same action: Delete and BackSpace both run "MirelTrashMessage". A row
  // without `activate` is for a button that has no handler of its own.
  struct Entry {
    const char* name;
    const char* icon;
    const char* label;
    const char* accelerator;
    const char* tooltip;
    const char* also;
    std::function<void()> activate;
  };
  // Wraps an argument-less viewer method as a handler. The window is tested when the action runs,
  // not when the table is built, so the table does not depend on a window being there. The
  // handlers hold a raw `this`, so the controller must outlive their use.
  auto viewer = [this](void (ConversationViewer::*step)()) {
    return [this, step] {
      if (main_window_) (main_window_->get_conversation_viewer().*step)();
    };
  };
  // The numbers given to create_reply_forward_widget() tell reply (1), reply to all (2) and
  // forward (3) apart. on_archive_or_delete() gets (true, false) for archive, (false, true) for
  // trash and (false, false) for delete. These pairs must stay in step with the methods they call.
  const Entry entries[] = {
      {"MirelAccounts", "", _("A_ccounts"), "<Ctrl>M", nullptr, "<Ctrl>M", [this] { on_accounts(); }},
      {"MirelPreferences", "", _("_Preferences"), "<Ctrl>E", nullptr, "<Ctrl>E", [this] { on_preferences(); }},
      {"MirelQuit", "", _("_Quit"), "<Ctrl>Q", nullptr, "<Ctrl>Q", [] { Application::get_instance()->exit(0); }},
      {"MirelMarkAsMenuButton", "", _("_Mark as..."), "", _("Mark conversation"), nullptr,
       [this] { on_show_mark_menu(); }},
      {"MirelMarkAsRead", "mail-mark-read", _("Mark as _Read"), "<Ctrl><Shift>I", nullptr, nullptr,
       [this] { mark_selection(EmailFlags::get_UNREAD(), false, false); }},
      {"MirelMarkAsUnread", "mail-mark-unread", _("Mark as _Unread"), "<Ctrl><Shift>U", nullptr, nullptr,
       [this] { mark_selection(EmailFlags::get_UNREAD(), true, true); }},
      {"MirelMarkAsStarred", "star-symbolic", _("_Star"), "S", nullptr, nullptr,
       [this] { mark_selection(EmailFlags::get_FLAGGED(), true, true); }},
      {"MirelMarkAsUnStarred", "non-starred", _("U_nstar"), "D", nullptr, nullptr,
       [this] { mark_selection(EmailFlags::get_FLAGGED(), false, false); }},
      {"MirelMarkAsSpam", "", _("Mark as S_pam"), "<Ctrl>J", nullptr, "exclam",
       [this] { Halcyra::spawn(mark_as_spam_async(), "mark as spam"); }},
      {"MirelCopyMenuButton", "", _("_Label"), "", _("Add label"), nullptr, nullptr},
      {"MirelMoveMenuButton", "", _("_Move"), "", nullptr, nullptr, nullptr},
      {"MirelNewMessage", "", "", "<Ctrl>N", nullptr, "N", [this] { on_new_message(); }},
      {"MirelReplyToMessage", "", "", "<Ctrl>R", nullptr, "R",
       [this] { create_reply_forward_widget(1, main_window_ ? main_window_->get_conversation_viewer().get_last_message() : nullptr); }},
      {"MirelReplyAllMessage", "", "", "<Ctrl><Shift>R", nullptr, "<Shift>R",
       [this] { create_reply_forward_widget(2, main_window_ ? main_window_->get_conversation_viewer().get_last_message() : nullptr); }},
      {"MirelForwardMessage", "", "", "<Ctrl><Shift>F", nullptr, nullptr,
       [this] { create_reply_forward_widget(3, main_window_ ? main_window_->get_conversation_viewer().get_last_message() : nullptr); }},
      {"MirelFindInConversation", "", "", "<Ctrl>F", nullptr, "slash", viewer(&ConversationViewer::show_find_bar)},
      {"MirelFindNextInConversation", "", "", "<Ctrl>G", nullptr, nullptr,
       [this] {
         // `true` searches forward; the row for the previous match passes `false`.
         if (main_window_) main_window_->get_conversation_viewer().find(true);
       }},
      {"MirelFindPreviousInConversation", "", "", "<Shift><Ctrl>G", nullptr, nullptr,
       [this] {
         if (main_window_) main_window_->get_conversation_viewer().find(false);
       }},
      {"MirelArchiveMessage", "mail-archive-symbolic", "", "A", _("Archive conversation (A)"), nullptr,
       [this] { on_archive_or_delete(true, false); }},
      {"MirelTrashMessage", "user-trash-symbolic", "", "Delete", _("Move conversation to Trash (Delete, Backspace)"),
       "BackSpace", [this] { on_archive_or_delete(false, true); }},
      {"MirelDeleteMessage", "edit-delete-symbolic", _("Delete Conversation"), "<Shift>Delete",
       _("Delete Conversation (Shift+Delete)"), "<Shift>BackSpace", [this] { on_archive_or_delete(false, false); }},
      {"MirelEmptySpam", "", _("Empty _Spam…"), "", nullptr, nullptr,
       [this] { Halcyra::spawn(empty_trash_or_spam_async(SpecialFolderType::SPAM), "empty spam"); }},
      {"MirelEmptyTrash", "", _("Empty _Trash…"), "", nullptr, nullptr,
       [this] { Halcyra::spawn(empty_trash_or_spam_async(SpecialFolderType::TRASH), "empty trash"); }},
      {"MirelUndo", "edit-undo-symbolic", "", "<Ctrl>Z", nullptr, nullptr, [this] { on_revoke(); }},
      {"MirelZoomIn", "", "", "<Ctrl>equal", nullptr, "equal", viewer(&ConversationViewer::zoom_in)},
      {"MirelZoomOut", "", "", "<Ctrl>minus", nullptr, "minus", viewer(&ConversationViewer::zoom_out)},
      {"MirelZoomNormal", "", "", "<Ctrl>0", nullptr, "0", viewer(&ConversationViewer::zoom_normal)},
      {"MirelSearch", "", "", "", nullptr, "<Ctrl>S",
       [this] {
         if (main_window_) main_window_->get_main_toolbar().set_search_entry_has_focus();
       }},
      {"MirelConversationList", "", "", "", nullptr, "<Ctrl>B",
       [this] {
         if (main_window_) main_window_->get_conversation_list_view().grab_focus();
       }},
  };
  GtkUIManager* ui = app->get_ui_manager();
  for (const Entry& e : entries) {
    // The copy and move menu buttons have no handler. They get a lambda that does nothing, since
    // calling an empty std::function would throw.
    app->add_window_action(e.name, e.label, e.icon, e.accelerator, e.activate ? e.activate : [] {});
    GtkAction* action = window_action(e.name);
    if (e.tooltip) gtk_action_set_tooltip(action, e.tooltip);
    // Every accelerator of the table works in the main window, whether or not a menu shows its action.
    if (*e.accelerator) {
      // The group must be set before connecting, because GTK installs the accelerator only for an
      // action that has both a path and a group.
      gtk_action_set_accel_group(action, gtk_ui_manager_get_accel_group(ui));
      gtk_action_connect_accelerator(action);
    }
  }
  // Made by hand because it is a toggle action, which add_window_action() does not offer. The
  // group takes its own reference, so the one from creation is dropped.
  GtkToggleAction* gear = gtk_toggle_action_new("MirelGearMenuButton", nullptr, nullptr, nullptr);
  gtk_action_group_add_action_with_accel(app->get_actions(), GTK_ACTION(gear), "F10");
  g_object_unref(gear);
  // Each name in kImportant must also be a row of the table, or the lookup fails.
  for (const char* name : kImportant) gtk_action_set_is_important(window_action(name), TRUE);
  // A separate pass, so that all the actions exist before any second key refers to one.
  for (const Entry& e : entries)
    if (e.also) GtkUtil::add_accelerator(ui, app->get_actions(), e.also, e.name);
  GError* error = nullptr;
  // A failure is logged and the program goes on with the accelerators connected above.
  if (!gtk_ui_manager_add_ui_from_resource(ui, (std::string(kUiDirectory) + "/accelerators.ui").c_str(), &error)) {
    HLOG_CRITICAL("%s", error->message);
    g_error_free(error);
  }
  // Nothing can be undone yet; update_revokable_action() switches this on later.
  gtk_action_set_sensitive(window_action("MirelUndo"), FALSE);
  gtk_action_set_tooltip(window_action("MirelUndo"), _("Undo (Ctrl+Z)"));
}

void Controller::set_action_sensitive(const char* name, bool sensitive) {
  gtk_action_set_sensitive(window_action(name), sensitive);
}

// The number of selected conversations picks the wording by the plural rules of the language. In
// English 1 gives "Mark conversation", and both 0 and 2 give "Mark conversations". Call it after
// the selection changes, as the enable methods do.
void Controller::update_tooltips() {
  const unsigned long count = selected_conversations_.size();
  gtk_action_set_tooltip(window_action("MirelMarkAsMenuButton"),
                         ngettext("Mark conversation", "Mark conversations", count));
  gtk_action_set_tooltip(window_action("MirelCopyMenuButton"),
                         ngettext("Add label to conversation", "Add label to conversations", count));
  gtk_action_set_tooltip(window_action("MirelMoveMenuButton"),
                         ngettext("Move conversation", "Move conversations", count));
  gtk_action_set_tooltip(window_action("MirelArchiveMessage"),
                         ngettext("Archive conversation (A)", "Archive conversations (A)", count));
  gtk_action_set_tooltip(window_action("MirelTrashMessage"),
                         ngettext("Move conversation to Trash (Delete, Backspace)",
                                  "Move conversations to Trash (Delete, Backspace)", count));
  gtk_action_set_tooltip(window_action("MirelDeleteMessage"),
                         ngettext("Delete Conversation (Shift+Delete)", "Delete Conversations (Shift+Delete)", count));
}

bool Controller::current_folder_supports_trash() const {
  // The null test comes first because the later terms dereference the folder. Trashing is a move
  // to another folder, so the folder must support moving, must not be the Trash itself and must
  // not exist only locally.
  return current_folder_ && current_folder_->get_special_folder_type() != SpecialFolderType::TRASH &&
         !current_folder_->get_properties()->get_is_local_only() && current_account_ &&
         dynamic_cast<FolderSupportMove*>(current_folder_.get());
}

namespace {
// The setter comes in as a member pointer, so this free function can call it whatever its access
// is.
void set_folder_dependent(Controller& controller, const std::shared_ptr<Folder>& folder, bool supports_trash,
                          bool sensitive, void (Controller::*set)(const char*, bool)) {
  // With no folder this is null, and a dynamic_cast of null gives null, so move, archive and
  // delete all go insensitive.
  Folder* f = folder.get();
  (controller.*set)("MirelMoveMenuButton", sensitive && dynamic_cast<FolderSupportMove*>(f));
  (controller.*set)("MirelArchiveMessage", sensitive && dynamic_cast<FolderSupportArchive*>(f));
  (controller.*set)("MirelTrashMessage", sensitive && supports_trash);
  (controller.*set)("MirelDeleteMessage", sensitive && dynamic_cast<FolderSupportRemove*>(f));
}
}  // namespace

// Takes effect in two steps: the reply and folder buttons change at once, the mark and label
// buttons only when the store has answered. In a drafts folder replying and forwarding stay off
// even with `sensitive` true, while move, archive and delete still follow what the folder
// supports.
void Controller::enable_message_buttons(bool sensitive) {
  update_tooltips();
  const bool drafts = current_folder_ && current_folder_->get_special_folder_type() == SpecialFolderType::DRAFTS;
  for (const char* name : {"MirelReplyToMessage", "MirelReplyAllMessage", "MirelForwardMessage"})
    set_action_sensitive(name, sensitive && !drafts);
  set_folder_dependent(*this, current_folder_, current_folder_supports_trash(), sensitive,
                       &Controller::set_action_sensitive);
  enable_context_dependent_buttons(sensitive);
}

void Controller::enable_multiple_message_buttons() {
  update_tooltips();
  // These three act on a single message, so they are off for a multiple selection whatever the
  // folder is.
  for (const char* name : {"MirelReplyToMessage", "MirelReplyAllMessage", "MirelForwardMessage"})
    set_action_sensitive(name, false);
  set_folder_dependent(*this, current_folder_, current_folder_supports_trash(), true, &Controller::set_action_sensitive);
  enable_context_dependent_buttons(true);
}

// Forward keeps its state.
void Controller::disable_reply_buttons() {
  set_action_sensitive("MirelReplyToMessage", false);
  set_action_sensitive("MirelReplyAllMessage", false);
}

void Controller::enable_context_dependent_buttons(bool sensitive) {
  // Puts the new cancellable in place, then cancels the previous check, so only the latest request
  // may set the buttons. The member must never be null, as the old value is dereferenced without a
  // test.
  std::exchange(button_state_cancellable_, Gio::Cancellable::create())->cancel();
  Halcyra::spawn(check_supported_operations_async(sensitive, button_state_cancellable_), "supported operations");
}

// Asks the store which operations the selected emails support and then sets the mark and label
// buttons. The cancellable is taken by value, so the coroutine keeps its own one after the member
// has been replaced.
Halcyra::Task<void> Controller::check_supported_operations_async(bool sensitive,
                                                                 Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Stays empty without a folder, without a store for its account or after a failed query, and
  // both buttons are then switched off.
  std::set<App::FolderSupport> supported;
  if (current_folder_) {
    auto found = account_email_stores_.find(current_folder_->get_account());
    if (found != account_email_stores_.end()) {
      // Copied out of the map, since the iterator may no longer be valid once the coroutine
      // resumes.
      auto store = found->second;
      Folder::IdList ids;
      for (const auto& conversation : selected_conversations_)
        for (const auto& id : conversation->get_email_ids()) ids.push_back(id);
      try {
        auto answer = co_await store->get_supported_operations_async(std::move(ids), cancellable);
        // Collects the union over all emails: if one of three supports MARK, the mark button is
        // enabled.
        if (answer)
          for (const auto& [id, kinds] : *answer) supported.insert(kinds.begin(), kinds.end());
      } catch (const Glib::Error& e) {
        // A cancelled check ends quietly, because a newer one is responsible for the buttons.
        // Other errors are logged and lead on with an empty set.
        if (cancellable->is_cancelled()) co_return;
        HLOG_DEBUG("Error checking for what operations are supported in the selected conversations: %s",
                   e.what().c_str());
      }
    }
  }
  // Cancellation can also arrive without an exception. Without this test a late answer for the old
  // selection could overwrite the state of the new one.
  if (cancellable->is_cancelled()) co_return;
  set_action_sensitive("MirelMarkAsMenuButton", sensitive && supported.count(App::FolderSupport::MARK));
  set_action_sensitive("MirelCopyMenuButton", sensitive && supported.count(App::FolderSupport::COPY));
}

void Controller::update_ui() {
  update_tooltips();
  // Repeats the last known state of the Shift key, so the toolbar follows a new folder or account
  // without a key press.
  on_shift_key(shift_held_);
}

void Controller::on_shift_key(bool pressed) {
  // Stored before the early return, so a press made while no folder is selected still counts at
  // the next update_ui().
  shift_held_ = pressed;
  if (!main_window_ || !current_account_ || !current_folder_) return;
  const bool removable = dynamic_cast<FolderSupportRemove*>(current_folder_.get());
  // Chooses between the trash and the delete button. A folder that supports both trashing and
  // removing gives true normally and false with Shift held. The Trash folder, if it supports
  // removing, gives false either way, and a folder that cannot remove gives true either way.
  const bool trash = pressed ? !removable : current_folder_supports_trash() || !removable;
  main_window_->get_main_toolbar().update_trash_archive_buttons(trash, current_account_->get_can_support_archive());
}

// Prepares the mark menu for the current selection. A mixed selection shows both halves of a pair,
// for example star and unstar, and an empty one hides all four items.
void Controller::on_show_mark_menu() {
  bool unread = false, read = false, starred = false, unstarred = false;
  for (const auto& conversation : selected_conversations_) {
    unread = unread || conversation->is_unread();
    // Only the latest email decides whether "mark as unread" is offered. A conversation with an
    // older unread email and a read latest one therefore offers both directions. An email without
    // flags does not count as read.
    if (auto latest = conversation->get_latest_sent_email(App::ConversationLocation::IN_FOLDER_OUT_OF_FOLDER))
      if (latest->get_email_flags() && !latest->get_email_flags()->is_unread()) read = true;
    if (conversation->is_flagged())
      starred = true;
    else
      unstarred = true;
  }
  gtk_action_set_visible(window_action("MirelMarkAsRead"), unread);
  gtk_action_set_visible(window_action("MirelMarkAsUnread"), read);
  gtk_action_set_visible(window_action("MirelMarkAsStarred"), unstarred);
  gtk_action_set_visible(window_action("MirelMarkAsUnStarred"), starred);
  GtkAction* spam = window_action("MirelMarkAsSpam");
  // Without a folder the type is NONE, which takes the last branch and leaves the item enabled.
  const auto type = current_folder_ ? current_folder_->get_special_folder_type() : SpecialFolderType::NONE;
  if (type == SpecialFolderType::DRAFTS || type == SpecialFolderType::OUTBOX) {
    gtk_action_set_sensitive(spam, FALSE);
    // The label is set in each branch, because the action keeps its text between openings and may
    // still say "not spam" from an earlier folder.
    gtk_action_set_label(spam, _("Mark as S_pam"));
  } else if (type == SpecialFolderType::SPAM) {
    gtk_action_set_sensitive(spam, TRUE);
    gtk_action_set_label(spam, _("Mark as not S_pam"));
  } else {
    gtk_action_set_sensitive(spam, TRUE);
    gtk_action_set_label(spam, _("Mark as S_pam"));
  }
}

void Controller::update_revokable_action() {
  // The null test guards the two calls after it. Undo is off while an undo is already in process,
  // so it cannot be started twice from this action.
  set_action_sensitive("MirelUndo", current_revokable_ && current_revokable_->get_valid() &&
                                        !current_revokable_->get_in_process());
}

}  // namespace Mirel
