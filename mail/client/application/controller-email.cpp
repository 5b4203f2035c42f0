// The controller's email actions: marking, labelling, moving, spam, archive, trash and delete for
// good, emptying the trash or spam folder, the one undoable operation, links and attachments.
#include <giomm/file.h>
#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/filechooserdialog.h>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/client/application/application.h"
#include "mail/client/application/configuration.h"
#include "mail/client/application/controller.h"
#include "mail/client/components/main-window.h"
#include "mail/client/conversation-viewer/conversation-widget.h"
#include "mail/client/conversation-viewer/link-opener.h"
#include "mail/client/dialogs/alert-dialog.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/client/dialogs/open-attachment-dialog.h"
#include "mail/client/util/util-error.h"
#include "mail/engine/api/attachment.h"
#include "mail/engine/api/folder-support-archive.h"
#include "mail/engine/api/folder-support-empty.h"
#include "mail/engine/api/folder-support-move.h"
#include "mail/engine/api/folder-support-remove.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/revokable.h"
#include "mail/engine/app/conversation-monitor/conversation.h"
#include "mail/engine/app/email-store/email-store.h"

namespace Mirel {

// With latest_only each conversation gives at most one id, that of its latest sent email in or out
// of the folder, and none if it has no such email. Otherwise it gives all its ids. Two
// conversations of three and two emails thus yield five ids, or at most two with latest_only.
template <class Conversations>
Folder::IdList Controller::get_conversation_collection_email_ids(const Conversations& conversations,
                                                                 bool latest_only) {
  Folder::IdList ids;
  for (const auto& conversation : conversations) {
    if (latest_only) {
      if (auto latest = conversation->get_latest_sent_email(App::ConversationLocation::IN_FOLDER_OUT_OF_FOLDER))
        ids.push_back(latest->get_id());
    } else {
      for (const auto& id : conversation->get_email_ids()) ids.push_back(id);
    }
  }
  return ids;
}

// The list view hands over its conversations as a list.
template Folder::IdList Controller::get_conversation_collection_email_ids(
    const std::vector<std::shared_ptr<App::Conversation>>& conversations, bool latest_only);

Folder::IdList Controller::get_selected_email_ids(bool latest_only) const {
  return get_conversation_collection_email_ids(selected_conversations_, latest_only);
}

// Either flag set may be null, meaning nothing to add or nothing to remove. An empty id list, no
// current folder or an account without a store makes the call do nothing.
void Controller::mark_email(Folder::IdList ids, std::shared_ptr<EmailFlags> add, std::shared_ptr<EmailFlags> remove) {
  if (ids.empty() || !current_folder_) return;
  auto found = account_email_stores_.find(current_folder_->get_account());
  if (found == account_email_stores_.end()) return;
  // The lambda takes everything as parameters and captures nothing: a coroutine copies its
  // parameters into its frame, whereas captures would live in the closure, a temporary gone at the
  // end of this statement while the task may still be running. The other spawned lambdas here
  // follow the same rule.
  Halcyra::spawn(
      [](std::shared_ptr<App::EmailStore> store, Folder::IdList ids, std::shared_ptr<EmailFlags> add,
         std::shared_ptr<EmailFlags> remove, Glib::RefPtr<Gio::Cancellable> cancellable) -> Halcyra::Task<void> {
        co_await store->mark_email_async(std::move(ids), add, remove, cancellable);
      }(found->second, std::move(ids), std::move(add), std::move(remove), folder_cancellable_),
      "mark email");
}

void Controller::mark_selection(const NamedFlag& flag, bool add, bool latest_only) {
  auto ids = get_selected_email_ids(latest_only);
  auto flags = EmailFlags::create_with(flag);
  // Must come before the ids are moved into mark_email below. It touches the shown cards at once,
  // without waiting for the store.
  if (flag == EmailFlags::get_UNREAD() && add) flag_conversation_unread(ids, true);
  if (add)
    mark_email(std::move(ids), flags, nullptr);
  else
    mark_email(std::move(ids), nullptr, flags);
}

void Controller::flag_conversation_unread(const Folder::IdList& ids, bool unread) {
  if (!main_window_) return;
  for (Gtk::Widget* child : main_window_->get_conversation_viewer().get_conversation_list_box().get_children()) {
    // The list box also receives composer cards, so children that are not a ConversationWidget, or
    // have no email yet, are passed over.
    auto* card = dynamic_cast<ConversationWidget*>(child);
    if (!card || !card->get_email()) continue;
    // Ids are compared by value through equal_to, since two different objects may name the same
    // email.
    for (const auto& id : ids)
      if (id->equal_to(*card->get_email()->get_id())) card->set_forced_unread(unread);
  }
}

// Goes through the account's store rather than the folder, and saves no revokable: a copy leaves
// the current undo as it was.
void Controller::on_copy_conversation(const std::shared_ptr<Folder>& destination) {
  auto ids = get_selected_email_ids(false);
  if (ids.empty() || !current_folder_) return;
  auto found = account_email_stores_.find(current_folder_->get_account());
  if (found == account_email_stores_.end()) return;
  Halcyra::spawn(
      [](std::shared_ptr<App::EmailStore> store, Folder::IdList ids, std::shared_ptr<FolderPath> path,
         Glib::RefPtr<Gio::Cancellable> cancellable) -> Halcyra::Task<void> {
        co_await store->copy_email_async(std::move(ids), std::move(path), cancellable);
      }(found->second, std::move(ids), destination->get_path(), folder_cancellable_),
      "copy email");
}

void Controller::on_move_conversation(const std::shared_ptr<Folder>& destination) {
  // The cast also covers a missing folder, because dynamic_cast of a null pointer gives null.
  if (selected_conversations_.empty() || !dynamic_cast<FolderSupportMove*>(current_folder_.get())) return;
  auto ids = get_selected_email_ids(false);
  if (ids.empty()) return;
  Halcyra::spawn(move_conversation_async(current_folder_, std::move(ids), destination->get_path(), folder_cancellable_),
                 "move conversation");
}

// Takes the source folder as a shared pointer, which keeps it alive through the await even if
// another folder is selected meanwhile. The caller must have checked that it supports moving.
Halcyra::Task<void> Controller::move_conversation_async(std::shared_ptr<Folder> source, Folder::IdList ids,
                                                        std::shared_ptr<FolderPath> destination,
                                                        Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Counted now, because the ids are moved away before the failure message needs the number.
  const int count = int(ids.size());
  std::optional<Glib::Error> failure;
  try {
    // A cast to a reference throws std::bad_cast on a folder of the wrong kind, which the handler
    // for Glib::Error would not catch; on_move_conversation makes the check beforehand.
    auto revokable =
        co_await dynamic_cast<FolderSupportMove&>(*source).move_email_async(std::move(ids), destination, cancellable);
    save_revokable(revokable, std::string(_("Undo move (Ctrl+Z)")));
  } catch (const Glib::Error& e) {
    failure = e;
  }
  if (failure)
    HLOG_DEBUG("%s: Unable to move %d emails: %s", source->to_string().c_str(), count, failure->what().c_str());
}

// Works as a toggle: from any folder but spam the selection goes to spam, and from spam it goes
// back to the inbox. If the target folder cannot be had, destination stays null and nothing moves.
Halcyra::Task<void> Controller::mark_as_spam_async() {
  if (!current_account_ || !current_folder_) co_return;
  auto account = current_account_;
  std::shared_ptr<Folder> destination;
  if (current_folder_->get_special_folder_type() != SpecialFolderType::SPAM) {
    try {
      destination = co_await account->get_required_special_folder_async(SpecialFolderType::SPAM);
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Error getting spam folder: %s", e.what().c_str());
    }
  } else {
    try {
      destination = account->get_special_folder(SpecialFolderType::INBOX);
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Error getting inbox folder: %s", e.what().c_str());
    }
  }
  if (destination) on_move_conversation(destination);
}

// With archive set, trash is ignored; with both false the messages are deleted for good. The task
// holds the controller by shared pointer, and errors from archive_or_delete_selection_async, which
// catches none itself, end here in the log.
void Controller::on_archive_or_delete(bool archive, bool trash) {
  Halcyra::spawn(
      [](std::shared_ptr<Controller> self, bool archive, bool trash,
         Glib::RefPtr<Gio::Cancellable> cancellable) -> Halcyra::Task<void> {
        try {
          co_await self->archive_or_delete_selection_async(archive, trash, std::move(cancellable));
        } catch (const Glib::Error& e) {
          HLOG_DEBUG("Unable to archive/trash/delete messages: %s", e.what().c_str());
        }
      }(Application::get_instance()->get_controller(), archive, trash, folder_cancellable_),
      "archive or delete");
}

Halcyra::Task<void> Controller::archive_or_delete_selection_async(bool archive, bool trash,
                                                                  Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Called for its effect as well: it closes the inline composers that agree to it before the
  // conversation goes away.
  if (!can_switch_conversation_view() || !main_window_) co_return;
  const auto& shown = main_window_->get_conversation_viewer().get_current_conversation();
  // Stops a repeated key press from acting twice on a conversation that is still on screen while
  // its removal is under way.
  if (shown && shown == last_deleted_conversation_) {
    HLOG_DEBUG("Not archiving/trashing/deleting; viewed conversation is last deleted conversation");
    co_return;
  }
  // Recorded before the first await, so a second call arriving during the wait already finds it.
  // Only the first of several selected conversations is remembered.
  last_deleted_conversation_ = selected_conversations_.empty() ? nullptr : *selected_conversations_.begin();
  main_window_->get_conversation_list_view().grab_focus();
  // The ids and the folder are taken together before any await, so a later change of selection or
  // folder does not alter what is acted on.
  auto ids = get_selected_email_ids(false);
  auto folder = current_folder_;
  if (!folder) co_return;
  if (archive) {
    HLOG_DEBUG("Archiving selected messages");
    // A plain pointer into the folder object; the local shared pointer keeps it valid across the
    // await. The same holds for the two casts further down.
    if (auto* supports = dynamic_cast<FolderSupportArchive*>(folder.get())) {
      auto revokable = co_await supports->archive_email_async(std::move(ids), cancellable);
      save_revokable(revokable, std::string(_("Undo archive (Ctrl+Z)")));
    } else {
      HLOG_DEBUG("Folder %s doesn't support archive", folder->to_string().c_str());
    }
  } else if (trash) {
    HLOG_DEBUG("Trashing selected messages");
    auto* supports = dynamic_cast<FolderSupportMove*>(folder.get());
    if (current_folder_supports_trash() && supports) {
      auto account = current_account_;
      // A failure to get the trash folder leaves this coroutine as an exception, before any
      // message is moved.
      auto trash_folder = co_await account->get_required_special_folder_async(SpecialFolderType::TRASH, cancellable);
      auto trash_path = trash_folder->get_path();
      auto revokable = co_await supports->move_email_async(std::move(ids), std::move(trash_path), cancellable);
      save_revokable(revokable, std::string(_("Undo trash (Ctrl+Z)")));
    } else {
      HLOG_DEBUG("Folder %s doesn't support move or account %s doesn't have a trash folder",
                 folder->to_string().c_str(), current_account_ ? current_account_->to_string().c_str() : "(null)");
    }
  } else {
    HLOG_DEBUG("Deleting selected messages");
    // Removal saves no revokable, so there is nothing to undo afterwards; that is why this branch
    // alone asks first.
    if (auto* supports = dynamic_cast<FolderSupportRemove*>(folder.get())) {
      const bool confirmed = co_await confirm_delete_async(int(ids.size()));
      if (confirmed)
        co_await supports->remove_email_async(std::move(ids), cancellable);
      else
        last_deleted_conversation_.reset();
    } else {
      HLOG_DEBUG("Folder %s doesn't support remove", folder->to_string().c_str());
    }
  }
}

// Every answer but OK counts as no, and so does a missing main window, so nothing is deleted
// without a clear yes. The count only picks the singular or plural wording.
Halcyra::Task<bool> Controller::confirm_delete_async(int count) {
  if (!main_window_) co_return false;
  main_window_->present();
  auto dialog = confirmation_dialog_new(main_window_.get(),
                                        std::string(ngettext("Do you want to permanently delete this message?",
                                                             "Do you want to permanently delete these messages?",
                                                             gulong(count))),
                                        std::nullopt, _("Delete"));
  co_return co_await dialog->run_async() == GTK_RESPONSE_OK;
}

// Keeps at most one undoable operation. Saving a new one commits the previous one, and passing
// null just drops the current one and resets the action. Called on success of a move, archive or
// trash, and by the handlers connected below.
void Controller::save_revokable(std::shared_ptr<Revokable> revokable, std::optional<std::string> tooltip) {
  if (auto previous = std::exchange(current_revokable_, nullptr)) {
    // The old handlers go first. Otherwise the commit started below, on making the old operation
    // invalid, would call save_revokable with null and throw away the new one.
    revokable_handlers_.clear();
    // One that is committing (its own timer ran out) or was already committed ends by itself.
    if (previous->get_valid() && !previous->get_in_process())
      Halcyra::spawn(
          [](std::shared_ptr<Revokable> r) -> Halcyra::Task<void> { co_await r->commit_async(); }(previous),
          "commit revokable");
  }
  current_revokable_ = std::move(revokable);
  if (current_revokable_) {
    revokable_handlers_ += current_revokable_->signal_valid_changed().connect([this] {
      // Once the operation can no longer be undone, whether revoked, committed or expired, it is
      // dropped and the action returns to its plain state.
      if (current_revokable_ && !current_revokable_->get_valid()) save_revokable(nullptr, std::nullopt);
    });
    revokable_handlers_ +=
        current_revokable_->signal_in_process_changed().connect([this] { update_revokable_action(); });
    revokable_handlers_ += current_revokable_->signal_committed().connect([this](const std::shared_ptr<Revokable>& next) {
      // A commit may hand over a further revokable that undoes the committed result; without one
      // there is nothing to save.
      if (!next) return;
      // The follow-up keeps the action's tooltip; queued so the committed one finishes first.
      Glib::signal_idle().connect_once([this, next] {
        GtkAction* undo = Application::get_instance()->get_action("MirelUndo");
        const char* tip = gtk_action_get_tooltip(undo);
        // The tooltip is copied into a string of its own, because save_revokable sets the tooltip
        // of the same action and the pointer from GTK would not outlast that. A null tooltip leads
        // to the default text.
        save_revokable(next, tip ? std::optional<std::string>(tip) : std::nullopt);
      });
    });
  }
  GtkAction* undo = Application::get_instance()->get_action("MirelUndo");
  // The given tooltip counts only together with an operation; with none, or without a tooltip, the
  // general text is shown.
  const std::string text = current_revokable_ && tooltip ? *tooltip : std::string(_("Undo (Ctrl+Z)"));
  gtk_action_set_tooltip(undo, text.c_str());
  update_revokable_action();
}

// Does not clear current_revokable_ itself; the valid-changed handler from save_revokable does so
// when the operation turns invalid. After a failed revoke that leaves it valid, undo can be tried
// again. The task holds its own reference, so a replacement meanwhile does not destroy the
// operation.
void Controller::on_revoke() {
  if (!current_revokable_ || !current_revokable_->get_valid()) return;
  Halcyra::spawn(
      [](std::shared_ptr<Revokable> r) -> Halcyra::Task<void> {
        try {
          co_await r->revoke_async();
        } catch (const Glib::Error& e) {
          HLOG_DEBUG("Unable to revoke operation: %s", e.what().c_str());
        }
      }(current_revokable_),
      "revoke");
}

// Asks first, then opens the folder, empties it and closes it again. No revokable is saved, as the
// emptying cannot be undone.
Halcyra::Task<void> Controller::empty_trash_or_spam_async(SpecialFolderType type) {
  if (!current_account_) co_return;
  auto account = current_account_;
  std::shared_ptr<Folder> folder;
  try {
    folder = account->get_special_folder(type);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("%s: Unable to get special folder %s: %s", account->to_string().c_str(), to_string(type).c_str(),
               e.what().c_str());
  }
  if (!folder) co_return;
  // Points into the same object as folder, which must stay in scope until the emptying is done.
  auto* empty = dynamic_cast<FolderSupportEmpty*>(folder.get());
  if (!empty) {
    HLOG_DEBUG("%s: Special folder %s (%s) does not support emptying", account->to_string().c_str(),
               folder->get_path()->to_string().c_str(), to_string(type).c_str());
    co_return;
  }
  const std::string name = get_display_name(type);
  auto dialog = confirmation_dialog_new(
      main_window_.get(), Halcyra::format(_("Empty all email from your %s folder?"), name.c_str()),
      std::string(_("This removes the email from Mail and your email server.")) + "  <b>" + _("This cannot be undone.") +
          "</b>",
      Halcyra::format(_("Empty %s"), name.c_str()));
  // The secondary text carries bold tags, which would otherwise be shown as plain characters.
  dialog->use_secondary_markup(true);
  // Focus starts on Cancel, so that a hasty Enter does not empty the folder.
  dialog->set_focus_response(GTK_RESPONSE_CANCEL);
  if (co_await dialog->run_async() != GTK_RESPONSE_OK) co_return;
  auto cancellable = folder_cancellable_;
  std::optional<Glib::Error> failure;
  // Pairs each successful open with one close. If opening fails, nothing is closed; if opening
  // works and emptying fails, the folder is still closed before the error is shown.
  bool opened = false;
  try {
    co_await folder->open_async(FolderOpenFlags::NONE, cancellable);
    opened = true;
    co_await empty->empty_folder_async(cancellable);
  } catch (const Glib::Error& e) {
    // C++ does not allow co_await inside a catch handler, so the error is copied out, and the
    // closing and the dialog follow after the block.
    failure = e;
  }
  if (opened) {
    // A failure to close is dropped, so that only the result of the emptying is reported.
    try {
      co_await folder->close_async();
    } catch (const Glib::Error&) {
    }
  }
  // A cancelled operation ends quietly, without an error dialog.
  if (!failure || failure->matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) co_return;
  auto error = error_dialog_new(main_window_.get(), Halcyra::format(_("Error emptying %s"), name.c_str()),
                                describe_error(*failure));
  co_await error->run_async();
}

Halcyra::Task<bool> Controller::open_uri_async(std::string uri) {
  if (!main_window_) co_return false;
  // Given to the opener as a callback. The link is taken by value so that it lives in the
  // coroutine's frame while the dialog waits, and only OK counts as consent.
  LinkOpener::Question ask = [this](std::string link) -> Halcyra::Task<bool> {
    auto dialog = QuestionDialog::create(
        main_window_.get(), std::string(_("Open this link?")),
        Glib::ustring::compose(
            _("The message links to “%1”, which is not a web or mail address and may start another program."), link),
        std::string(_("_Open Link")), std::string(_("_Cancel")));
    co_return co_await dialog->run_async() == Gtk::RESPONSE_OK;
  };
  co_return co_await LinkOpener::open(GTK_WIDGET(main_window_->gobj()), std::move(uri), std::move(ask));
}

// Tries the desktop's default program first and falls back to saving the file, so an attachment
// that nothing can open is still of use. Without a configuration it opens without asking.
Halcyra::Task<void> Controller::open_attachment_async(std::shared_ptr<Attachment> attachment) {
  if (!main_window_ || !attachment->get_file()) co_return;
  const auto& config = Application::get_instance()->get_config();
  if (config && config->get_ask_open_attachment()) {
    // The dialog is a local of the coroutine and so lives in its frame for as long as the answer
    // is awaited.
    OpenAttachmentDialog dialog(main_window_.get(), *attachment, config);
    if (co_await Dialogs::run(dialog) != GTK_RESPONSE_OK) co_return;
  }
  // The file is ours, written from the message; the desktop opens it by its type.
  GError* error = nullptr;
  // On a false return GLib has set the error, so its message can be read below, and the caller
  // must free it.
  if (g_app_info_launch_default_for_uri(attachment->get_file()->get_uri().c_str(), nullptr, &error)) co_return;
  HLOG_DEBUG("Unable to open URL. %s", error->message);
  g_error_free(error);
  std::vector<std::shared_ptr<Attachment>> one{attachment};
  co_await save_attachments_async(std::move(one));
}

Halcyra::Task<bool> Controller::do_overwrite_confirmation_async(Glib::RefPtr<Gio::File> file) {
  // A file at the root has no parent; the folder name in the question is then empty.
  auto parent = file->get_parent();
  auto dialog = confirmation_dialog_new(
      main_window_.get(),
      Halcyra::format(_("A file named \"%s\" already exists.  Do you want to replace it?"),
                      file->get_basename().c_str()),
      Halcyra::format(_("The file already exists in \"%s\".  Replacing it will overwrite its contents."),
                      parent ? parent->get_basename().c_str() : ""),
      _("_Replace"));
  co_return co_await dialog->run_async() == GTK_RESPONSE_OK;
}

// One attachment is saved under a name the user picks; several go into a chosen folder under their
// own names. The list is taken by value, since it is filtered here and must last through the
// awaits.
Halcyra::Task<void> Controller::save_attachments_async(std::vector<std::shared_ptr<Attachment>> attachments) {
  // Filtered before counting, so the kind of chooser follows what can be saved: of two attachments
  // with one lacking its file, the other gets the ordinary save dialog.
  std::erase_if(attachments, [](const auto& a) { return !a || !a->get_file(); });
  if (attachments.empty() || !main_window_) co_return;
  const bool single = attachments.size() == 1;
  Gtk::FileChooserDialog chooser(*main_window_, "",
                                 single ? Gtk::FILE_CHOOSER_ACTION_SAVE : Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  chooser.add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  chooser.add_button(_("_Save"), Gtk::RESPONSE_ACCEPT);
  // The first time in the user's downloads folder (or home), never the program's working directory.
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  chooser.set_current_folder(!last_save_directory_.empty() ? last_save_directory_
                             : downloads && g_file_test(downloads, G_FILE_TEST_IS_DIR) ? std::string(downloads)
                                                                                          : Glib::get_home_dir());
  if (single) {
    chooser.set_current_name(attachments.front()->get_file()->get_basename());
  }
  // The chooser's own overwrite question would need its answer at once; ours is asked once it closed.
  chooser.set_do_overwrite_confirmation(false);
  chooser.set_create_folders(true);
  chooser.set_local_only(false);
  const int response = co_await Dialogs::run(chooser);
  // Empty if nothing with a local path was chosen; the check below then ends the save.
  const std::string chosen = chooser.get_filename();
  chooser.hide();
  if (response != Gtk::RESPONSE_ACCEPT || chosen.empty()) co_return;
  auto target = Gio::File::create_for_path(chosen);
  // (Each question is awaited in a statement of its own: the compiler mishandles temporaries of an
  // await inside a compound condition.)
  if (single && target->query_exists()) {
    const bool replace = co_await do_overwrite_confirmation_async(target);
    if (!replace) co_return;
  }
  // Remembered only after the choice is accepted and any replacement confirmed, so a cancelled
  // save leaves the old folder. Saving one file as /home/u/a.pdf stores /home/u, while for several
  // the chosen folder itself is stored.
  last_save_directory_ = single ? target->get_parent()->get_path() : chosen;
  HLOG_DEBUG("Saving attachments to %s", last_save_directory_.c_str());
  for (const auto& attachment : attachments) {
    auto source = attachment->get_file();
    // Two attachments with the same file name get the same destination; the second then finds the
    // first one's copy and asks before replacing it.
    auto destination = single ? target : target->get_child(source->get_basename());
    if (!single && destination->query_exists()) {
      const bool replace = co_await do_overwrite_confirmation_async(destination);
      // A refusal ends the whole run, not just this file: with three attachments and a no at the
      // second, the first stays saved and the third is not copied.
      if (!replace) break;
    }
    HLOG_DEBUG("Copying %s to %s...", source->get_path().c_str(), destination->get_path().c_str());
    // Each copy has its own handler, so one that fails is logged and the rest still go ahead.
    try {
      // Captures both files by value, so the references hold for as long as the start function
      // exists.
      Halcyra::GioAwaiter::CxxStart start = [source, destination](const Gio::SlotAsyncReady& ready) {
        // Overwriting is allowed here because the question about an existing file has already been
        // answered.
        source->copy_async(destination, ready, Gio::FILE_COPY_OVERWRITE);
      };
      auto result = co_await Halcyra::gio(std::move(start));
      // An error during the copy surfaces only here, as an exception; without this call a failed
      // copy would pass unnoticed.
      source->copy_finish(result);
    } catch (const Glib::Error& e) {
      HLOG_MESSAGE("Failed to copy attachment %s to destination: %s", source->get_path().c_str(), e.what().c_str());
    }
  }
}

}  // namespace Mirel
