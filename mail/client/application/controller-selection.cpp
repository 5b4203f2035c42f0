// The controller following the user through folders and conversations: the folder list and menus,
// the watched inboxes, the throttled folder selection with its conversation monitor, and search.
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>

#include <algorithm>

#include "common/log.h"
#include "common/time-scale.h"
#include "mail/client/application/application.h"
#include "mail/client/application/configuration.h"
#include "mail/client/application/controller.h"
#include "mail/client/components/main-window.h"
#include "mail/client/composer/composer-card.h"
#include "mail/client/composer/composer-widget.h"
#include "mail/client/conversation-list/conversation-list-store.h"
#include "mail/client/notification/new-messages-monitor.h"
#include "mail/engine/api/attachment.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/search-folder.h"
#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/nonblocking/mutex.h"

namespace Mirel {

namespace {
// A new conversation monitor's first window of conversations, and what "load more" adds.
constexpr int kWindowStep = 50;

// Compares by pointer with the recorded inboxes of all accounts, not with the folder's type. A
// null folder gives false, so the folder in use can be passed before one has been chosen.
bool is_inbox_of(const std::map<std::shared_ptr<Account>, std::shared_ptr<Folder>>& inboxes,
                 const std::shared_ptr<Folder>& folder) {
  return folder && std::any_of(inboxes.begin(), inboxes.end(), [&](const auto& entry) { return entry.second == folder; });
}
}  // namespace

// Either list may be absent. New folders are taken in two passes: the first fills the widgets and
// needs a window, the second registers inboxes and works without one. Removal then undoes both for
// the folders that went away.
void Controller::on_folders_available_unavailable(const std::shared_ptr<Account>& account,
                                                  const std::optional<Account::FolderList>& available,
                                                  const std::optional<Account::FolderList>& unavailable) {
  if (available && main_window_) {
    auto& folder_list = main_window_->get_folder_list();
    auto& toolbar = main_window_->get_main_toolbar();
    for (const auto& folder : Account::sort_by_path(*available)) {
      folder_list.add_folder(folder);
      folder_list.set_user_folders_root_name(account, _("Labels"));
      // The copy and move menus list the folders of the account in use alone. fill_folder_menus
      // may already have entered the same folder from the account's full list, hence the test
      // before each add.
      if (account == current_account_) {
        if (!toolbar.get_copy_folder_menu().has_folder(folder)) toolbar.get_copy_folder_menu().add_folder(folder);
        if (!toolbar.get_move_folder_menu().has_folder(folder)) toolbar.get_move_folder_menu().add_folder(folder);
      }
    }
  }
  if (available) {
    for (const auto& folder : *available) {
      // One inbox is kept per account. A second folder of that type is passed over until the
      // recorded one becomes unavailable and its entry is erased.
      if (folder->get_special_folder_type() != SpecialFolderType::INBOX || account_inboxes_.count(account)) continue;
      // The entry has to be in the map before get_initial_selection_folder is asked, because that
      // looks the inbox up here and would otherwise answer null.
      account_inboxes_[account] = folder;
      // An inbox announced before connect_account_async has stored the account's cancellable gets
      // a null one. The count comes first because operator[] alone would insert an empty entry,
      // and cancel_inbox would then find it and call cancel through a null pointer.
      auto cancellable = inbox_cancellables_.count(account) ? inbox_cancellables_[account] : Glib::RefPtr<Gio::Cancellable>();
      if (auto select = get_initial_selection_folder(folder); select && main_window_) {
        auto& folder_list = main_window_->get_folder_list();
        // The account's inbox row is tried first; when the list has none to select, the folder's
        // own row is taken.
        if (!folder_list.select_inbox(select->get_account())) folder_list.select_folder(select);
        // A row that already had the cursor announces nothing: select it straight.
        if (requested_folder_ != select) on_folder_selected(select);
      }
      // The open runs as a task of its own, so the loop does not wait for it. The lambda captures
      // nothing and takes its data as parameters: those are kept in the coroutine's frame, while
      // captures would go with the lambda object at the end of this statement.
      Halcyra::spawn(
          [](std::shared_ptr<Folder> inbox, Glib::RefPtr<Gio::Cancellable> c) -> Halcyra::Task<void> {
            co_await inbox->open_async(FolderOpenFlags::NONE, c);
          }(folder, cancellable),
          "open inbox");
      if (new_messages_monitor_ && !new_messages_monitor_->is_watched(folder))
        new_messages_monitor_->add_folder(folder, cancellable);
    }
  }
  if (unavailable) {
    for (const auto& folder : *unavailable) {
      if (main_window_ && main_window_->get_folder_list().get_account_branch(account))
        main_window_->get_folder_list().remove_folder(folder);
      if (main_window_ && account == current_account_) {
        auto& toolbar = main_window_->get_main_toolbar();
        if (toolbar.get_copy_folder_menu().has_folder(folder)) toolbar.get_copy_folder_menu().remove_folder(folder);
        if (toolbar.get_move_folder_menu().has_folder(folder)) toolbar.get_move_folder_menu().remove_folder(folder);
      }
      // Other folders of the account leave the inbox entry alone. Erasing it lets an inbox
      // announced later pass the one-per-account test above and be opened and watched again.
      auto found = account_inboxes_.find(account);
      if (found != account_inboxes_.end() && found->second == folder) {
        account_inboxes_.erase(found);
        if (new_messages_monitor_ && new_messages_monitor_->is_watched(folder)) new_messages_monitor_->remove_folder(folder);
      }
    }
  }
}

// Answers null when the user's view should be left as it is. Until on_engine_opened has set the
// first account, an account's own inbox is the answer. After that, with first account A, the inbox
// of B gives null even if it arrives first, and the inbox of A is returned while no folder is
// current or pending.
std::shared_ptr<Folder> Controller::get_initial_selection_folder(const std::shared_ptr<Folder>& inbox) const {
  const auto account = inbox->get_account();
  if (!first_account_) {
    auto found = account_inboxes_.find(account);
    return found == account_inboxes_.end() ? nullptr : found->second;
  }
  // Only the first account's inbox, and only while nothing is chosen yet. (The tree's own selection
  // is no guide: it puts its cursor on a row as rows arrive.)
  if (account != first_account_ || current_folder_ || folder_to_select_) return nullptr;
  auto found = account_inboxes_.find(first_account_);
  return found == account_inboxes_.end() ? nullptr : found->second;
}

// Throttles switches so that running through the folder list does not load each folder passed. The
// first selection starts at once; a second within the interval is stored and arms the timer; a
// third replaces the stored folder and leaves the timer alone, so the last one chosen is loaded.
void Controller::on_folder_selected(const std::shared_ptr<Folder>& folder) {
  HLOG_DEBUG("Folder %s selected", folder ? folder->to_string().c_str() : "(null)");
  // A null folder means that nothing is selected. Forgetting the current folder also lets the same
  // folder be chosen again, since do_select_folder_async returns early for the folder that is
  // current.
  if (!folder) {
    requested_folder_.reset();
    current_folder_.reset();
    // The monitor keeps running; only the list lets go of its rows.
    if (main_window_) main_window_->get_conversation_list_store()->set_conversation_monitor(nullptr);
    folder_selected_.emit(nullptr);
    return;
  }
  // The two fields differ in how long they last: this one is emptied when the switch starts, while
  // requested_folder_ keeps the last folder asked for, so that the inbox code can tell whether a
  // selection has already been announced.
  folder_to_select_ = folder;
  requested_folder_ = folder;
  if (g_get_monotonic_time() >= next_folder_select_time_) {
    start_folder_selection();
    next_folder_select_time_ = g_get_monotonic_time() + folder_select_interval_us;
  } else if (!folder_select_timer_.connected()) {
    // The clock counts microseconds and the timer milliseconds: 99,500 left gives 99. The clock is
    // read again here and may have passed the limit since the test above, so a negative rest is
    // raised to 0 before it is cast to an unsigned value.
    const gint64 left_ms = std::max<gint64>((next_folder_select_time_ - g_get_monotonic_time()) / 1000, 0);
    folder_select_timer_ = Glib::signal_timeout().connect(
        [this] {
          on_select_folder_timeout();
          return false;
        },
        Halcyra::scaled_ms(uint64_t(left_ms)));
  }
}

// Taking the folder out of the field means that one selection starts one switch. During shutdown
// the folder is dropped as well, so no new switch gets in the way of close_async.
void Controller::start_folder_selection() {
  auto folder = std::exchange(folder_to_select_, nullptr);
  if (!folder || closing_) return;
  // The task owns a reference to the controller until the switch ends. Errors, a cancelled claim
  // among them, stop here and leave a log line.
  Halcyra::spawn(
      [](std::shared_ptr<Controller> self, std::shared_ptr<Folder> f) -> Halcyra::Task<void> {
        try {
          co_await self->do_select_folder_async(std::move(f));
        } catch (const Glib::Error& e) {
          HLOG_DEBUG("Unable to select folder: %s", e.what().c_str());
        }
      }(Application::get_instance()->get_controller(), std::move(folder)),
      "select folder");
}

// Setting the time to 0 makes the next selection start at once, since any clock value passes the
// test. The pattern is thus immediate, delayed, immediate, and not an even spacing of all
// switches.
void Controller::on_select_folder_timeout() {
  folder_select_timer_.disconnect();
  next_folder_select_time_ = 0;
  start_folder_selection();
}

// Switches run one at a time under a mutex, because stopping the old monitor and starting the new
// one both suspend. The order is: stop the old monitor, change folder and account, announce them,
// then create and start the new monitor. Handlers of the signals sent in between can already read
// the new current folder.
Halcyra::Task<void> Controller::do_select_folder_async(std::shared_ptr<Folder> folder) {
  if (folder == current_folder_) co_return;
  HLOG_DEBUG("Switching to %s...", folder->to_string().c_str());
  // disconnect_account_async cancels this object when the account in use is closed, which reaches
  // the claim below and a monitor started with it.
  folder_cancellable_ = Gio::Cancellable::create();
  if (!folder_select_mutex_) folder_select_mutex_ = Nonblocking::Mutex::create();
  auto mutex = folder_select_mutex_;
  int token = co_await mutex->claim_async(folder_cancellable_);
  // Gives the mutex back on each way out, an exception from a later await included; without that,
  // further switches and close_async would wait for good. It is built after the claim, so a claim
  // that throws releases nothing. Errors are caught because an exception leaving a destructor ends
  // the program.
  struct Release {
    std::shared_ptr<Nonblocking::Mutex> mutex;
    int& token;
    ~Release() {
      try {
        mutex->release(token);
      } catch (const Glib::Error& e) {
        HLOG_DEBUG("Unable to release folder selection lock: %s", e.what().c_str());
      }
    }
  } release{mutex, token};
  // Leaving an inbox, the new monitor lives as long as its account's inbox work.
  auto cancellable = folder_cancellable_;
  // The inbox test looks at the folder being left, so it must come before current_folder_ is
  // changed, while the cancellable comes from the new folder's account. Going from the inbox of A
  // to a folder of B takes B's entry, and cancel_inbox for B then reaches the monitor.
  if (auto found = inbox_cancellables_.find(folder->get_account());
      is_inbox_of(account_inboxes_, current_folder_) && found != inbox_cancellables_.end())
    cancellable = found->second;
  save_revokable(nullptr, std::nullopt);
  // The handlers go first, so signals sent while the old monitor stops no longer cause loading or
  // a new count. The local pointer keeps the monitor alive over the await, and the null set
  // afterwards tells listeners that there is none for now.
  if (auto previous = current_conversations_) {
    monitor_handlers_.clear();
    co_await previous->stop_monitoring_async();
    set_current_conversations(nullptr);
  }
  // Takes back the disabling done by fill_folder_menus for the folder being left. Within one
  // account the menu items are kept, so the old folder would otherwise stay greyed out.
  if (main_window_ && current_folder_) {
    main_window_->get_main_toolbar().get_copy_folder_menu().enable_disable_folder(current_folder_, true);
    main_window_->get_main_toolbar().get_move_folder_menu().enable_disable_folder(current_folder_, true);
  }
  current_folder_ = folder;
  // The viewer keeps showing the conversation left until the new folder's first rows are in; what the
  // actions act on is no longer there.
  selected_conversations_.clear();
  // Also true for the first folder chosen, when no account is current yet. That is the moment when
  // work held back for want of an account, queued mailto links and an early search, can go ahead.
  if (folder->get_account() != current_account_) {
    current_account_ = folder->get_account();
    account_selected_.emit(current_account_);
    // The queue is emptied before the loop, so a link queued again by compose_mailto goes into the
    // new queue and does not disturb the one being walked.
    for (const auto& mailto : std::exchange(queued_mailtos_, {})) compose_mailto(mailto);
    if (std::exchange(search_waits_for_account_, false)) on_search_text_changed();
  }
  folder_selected_.emit(folder);
  // Kept for do_search, which returns to this folder when the search text is emptied. A search
  // folder recorded here would lead back to itself.
  if (!dynamic_cast<SearchFolder*>(folder.get())) previous_non_search_folder_ = folder;
  fill_folder_menus();
  update_ui();
  auto monitor = App::ConversationMonitor::create(folder, FolderOpenFlags::NO_DELAY,
                                                  ConversationListStore::REQUIRED_FIELDS, kWindowStep);
  // Set before monitoring starts, so listeners know the monitor when its first conversations
  // arrive, and on_load_more and the count handlers below find it in current_conversations_.
  set_current_conversations(monitor);
  if (is_inbox_of(account_inboxes_, folder)) clear_new_messages("do_select_folder (inbox)", nullptr);
  monitor_handlers_ += monitor->signal_scan_error().connect(
      [](const Glib::Error& e) { HLOG_DEBUG("Scan error: %s", e.what().c_str()); });
  // Two handlers share this signal and run in the order connected: more is asked for first if the
  // list is short, then the count is announced.
  monitor_handlers_ += monitor->signal_seed_completed().connect([this] { on_seed_completed(); });
  monitor_handlers_ += monitor->signal_seed_completed().connect([this] { on_conversation_count_changed(); });
  monitor_handlers_ += monitor->signal_scan_completed().connect([this] { on_conversation_count_changed(); });
  monitor_handlers_ +=
      monitor->signal_conversations_added().connect([this](const auto&) { on_conversation_count_changed(); });
  monitor_handlers_ +=
      monitor->signal_conversation_removed().connect([this](const auto&) { on_conversation_count_changed(); });
  // The mutex is still held during this await, so the next switch begins once the start has
  // finished or failed.
  if (!monitor->get_is_monitoring()) co_await monitor->start_monitoring_async(cancellable);
  HLOG_DEBUG("Switched to %s", folder->to_string().c_str());
}

// Fills both menus with the folders of the current folder's account and disables the current
// folder, which is no target for its own mail. It reads current_folder_, so the switch must have
// set it already.
void Controller::fill_folder_menus() {
  if (!main_window_ || !current_folder_) return;
  auto& toolbar = main_window_->get_main_toolbar();
  auto account = current_folder_->get_account();
  auto folders = account ? account->list_folders() : Account::FolderList();
  // Filled from the same folders, the menus would come out as they are: each item made again is laid
  // out again, at every switch within an account.
  bool same = account && account == menus_account_.lock() && folders.size() == menus_folders_.size();
  // Compares folder by folder in order, by pointer. The record holds weak pointers, so it keeps no
  // folder alive, and one that is gone locks to null and counts as different. Two equal lists of
  // 12 folders keep the items; one folder exchanged makes both menus anew.
  for (size_t i = 0; same && i < folders.size(); ++i) same = folders[i] == menus_folders_[i].lock();
  for (FolderMenu* menu : {&toolbar.get_copy_folder_menu(), &toolbar.get_move_folder_menu()}) {
    if (!same) {
      menu->clear();
      for (const auto& folder : folders) menu->add_folder(folder);
    }
    menu->enable_disable_folder(current_folder_, false);
  }
  menus_account_ = account;
  menus_folders_.assign(folders.begin(), folders.end());
}

// Raises the monitor's minimum by one step each time, so 50 becomes 100 and then 150. Called when
// the list asks for more and when the first load leaves it too short.
void Controller::on_load_more() {
  HLOG_DEBUG("on_load_more");
  if (current_conversations_)
    current_conversations_->set_min_window_count(current_conversations_->get_min_window_count() + kWindowStep);
}

// Without a scrollbar the user cannot scroll to the end and so ask for more; the window is widened
// here instead, from 50 to 100 after a first load.
void Controller::on_seed_completed() {
  if (!main_window_ || main_window_->conversation_list_has_scrollbar()) return;
  HLOG_DEBUG("Not enough messages, loading more for folder %s",
             current_folder_ ? current_folder_->to_string().c_str() : "(null)");
  on_load_more();
}

void Controller::on_conversation_count_changed() {
  if (current_conversations_) conversation_count_changed_.emit(current_conversations_->get_conversation_count());
}

// The selection is stored before it is announced, so handlers that act on selected_conversations_
// see the new one. No conversation disables the message buttons, one enables them, and two or more
// enable the set for several.
void Controller::on_conversations_selected(const ConversationSet& conversations) {
  selected_conversations_ = conversations;
  conversations_selected_.emit(selected_conversations_, current_folder_);
  if (conversations.size() > 1)
    enable_multiple_message_buttons();
  else
    enable_message_buttons(conversations.size() == 1);
}

// Each change throws away the running timer and starts another, so the search begins once typing
// has paused for the delay. The text is read from the toolbar at that moment, which makes the text
// carried by the signal unnecessary.
void Controller::on_search_text_changed() {
  search_timer_.disconnect();
  search_timer_ = Glib::signal_timeout().connect(
      [this] {
        search_timer_.disconnect();
        if (main_window_) do_search(main_window_->get_main_toolbar().get_search_text());
        return false;
      },
      Halcyra::scaled_ms(search_delay_ms), Glib::PRIORITY_LOW);
}

void Controller::do_search(const std::string& text) {
  if (!main_window_) return;
  // The window shows before its first folder is chosen: what is typed meanwhile is searched then.
  if (!current_account_) {
    // Emptying the text again before an account is chosen withdraws the waiting search.
    search_waits_for_account_ = !text.empty();
    return;
  }
  std::shared_ptr<SearchFolder> search;
  try {
    search = std::dynamic_pointer_cast<SearchFolder>(current_account_->get_special_folder(SpecialFolderType::SEARCH));
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Could not get search folder: %s", e.what().c_str());
    return;
  }
  if (!search) {
    HLOG_DEBUG("Could not get search folder: %s", "none");
    return;
  }
  auto& folder_list = main_window_->get_folder_list();
  // The selection moves back before the search row is removed, and just when the search folder is
  // the one shown; a folder the user has chosen meanwhile stays selected.
  if (text.empty()) {
    if (previous_non_search_folder_ && current_folder_ == search) folder_list.select_folder(previous_non_search_folder_);
    folder_list.remove_search();
    search_text_changed_.emit("");
    search->clear();
    return;
  }
  // Cancels the search before this one. The new cancellable is in the field before the old one is
  // cancelled, so handlers run by the cancel find the fresh one. The field is dereferenced here
  // and must hold an object before the first search.
  std::exchange(search_cancellable_, Gio::Cancellable::create())->cancel();
  const auto& config = Application::get_instance()->get_config();
  search->search(text, config ? config->get_search_strategy() : SearchQueryStrategy::CONSERVATIVE, search_cancellable_);
  folder_list.set_search(search);
  search_text_changed_.emit(main_window_->get_main_toolbar().get_search_text());
}

// Needs the main window, which it uses unchecked. The signal connections are collected in
// widget_handlers_ for close_async to cut; the callbacks handed over through setters are no
// connections, so close_async clears them one by one.
void Controller::connect_viewer() {
  auto& folder_list = main_window_->get_folder_list();
  auto& list = main_window_->get_conversation_list_view();
  auto& viewer = main_window_->get_conversation_viewer();
  auto& toolbar = main_window_->get_main_toolbar();
  widget_handlers_.push_back(
      folder_list.signal_folder_selected().connect([this](const std::shared_ptr<Folder>& f) { on_folder_selected(f); }));
  folder_list.set_can_switch([this] { return can_switch_conversation_view(); });
  // The folder list and the toolbar menu lead to the same handler; the braced list requires both
  // signals to have the same type. The move signals below are joined in the same way.
  for (auto* signal : {&folder_list.signal_copy_conversation(), &toolbar.get_copy_folder_menu().signal_folder_selected()})
    widget_handlers_.push_back(signal->connect([this](const std::shared_ptr<Folder>& f) { on_copy_conversation(f); }));
  for (auto* signal : {&folder_list.signal_move_conversation(), &toolbar.get_move_folder_menu().signal_folder_selected()})
    widget_handlers_.push_back(signal->connect([this](const std::shared_ptr<Folder>& f) { on_move_conversation(f); }));
  widget_handlers_.push_back(
      toolbar.signal_search_text_changed().connect([this](const std::string&) { on_search_text_changed(); }));
  widget_handlers_.push_back(main_window_->signal_on_shift_key().connect([this](bool down) { on_shift_key(down); }));

  // A composer that goes back inline goes under the conversation shown.
  ComposerWidget::set_paned_handler([this](ComposerWidget& composer) {
    if (!main_window_) return;
    main_window_->get_conversation_viewer().get_conversation_list_box().add(*ComposerCard::create(composer));
    main_window_->get_conversation_viewer().on_start_stay_down();
  });
  list.set_any_inline_composers([this] { return any_inline_composers(); });
  list.set_can_switch_conversation_view([this] { return can_switch_conversation_view(); });
  widget_handlers_.push_back(list.signal_conversations_selected().connect(
      [this](const ConversationSet& selected) { on_conversations_selected(selected); }));
  widget_handlers_.push_back(list.signal_load_more().connect([this] { on_load_more(); }));
  widget_handlers_.push_back(list.signal_conversation_activated().connect(
      [this](const std::shared_ptr<App::Conversation>& c) { on_conversation_activated(c); }));
  widget_handlers_.push_back(list.signal_mark_conversations().connect(
      [this](const ConversationListView::ConversationList& conversations, const std::shared_ptr<EmailFlags>& add,
             const std::shared_ptr<EmailFlags>& remove, bool latest_only) {
        auto ids = get_conversation_collection_email_ids(conversations, latest_only);
        // Has to come before mark_email, which takes the ids by move. Only flags being added are
        // looked at here; a null add leaves this step out.
        if (add) flag_conversation_unread(ids, add->is_unread());
        mark_email(std::move(ids), add, remove);
      }));
  widget_handlers_.push_back(conversations_selected_.connect(
      [this](const ConversationSet& selected, const std::shared_ptr<Folder>& folder) {
        if (main_window_) main_window_->get_conversation_viewer().on_conversations_selected(selected, folder);
      }));

  widget_handlers_.push_back(viewer.signal_mark_messages().connect(
      [this](const ConversationViewer::IdList& ids, const ConversationViewer::FlagsPtr& add,
             const ConversationViewer::FlagsPtr& remove) { mark_email(ids, add, remove); }));
  // A mailto link opens a composer here, anything else goes to open_uri_async. Searching backwards
  // from position 0 can match at the very start alone, so this is a prefix test; lowering the case
  // lets "MailTo:" pass too, while the link itself is handed on unchanged.
  widget_handlers_.push_back(viewer.signal_link_selected().connect([this](const std::string& link) {
    if (Glib::ustring(link).lowercase().rfind("mailto:", 0) == 0) {
      compose_mailto(link);
      return;
    }
    Halcyra::spawn(
        [](std::shared_ptr<Controller> self, std::string uri) -> Halcyra::Task<void> {
          co_await self->open_uri_async(std::move(uri));
        }(Application::get_instance()->get_controller(), link),
        "open link");
  }));
  using EmailPtr = std::shared_ptr<Email>;
  widget_handlers_.push_back(
      viewer.signal_reply_to_message().connect([this](const EmailPtr& e) { create_reply_forward_widget(1, e); }));
  widget_handlers_.push_back(
      viewer.signal_reply_all_message().connect([this](const EmailPtr& e) { create_reply_forward_widget(2, e); }));
  widget_handlers_.push_back(
      viewer.signal_forward_message().connect([this](const EmailPtr& e) { create_reply_forward_widget(3, e); }));
  widget_handlers_.push_back(viewer.signal_edit_draft().connect(
      [this](const EmailPtr& e) { create_compose_widget(0, e, std::nullopt, std::nullopt, true); }));
  widget_handlers_.push_back(viewer.signal_open_attachment().connect([this](const std::shared_ptr<Attachment>& a) {
    Halcyra::spawn(open_attachment_async(a), "open attachment");
  }));
  widget_handlers_.push_back(
      viewer.signal_save_attachments().connect([this](const ConversationWidget::AttachmentList& attachments) {
        Halcyra::spawn(save_attachments_async({attachments.begin(), attachments.end()}), "save attachments");
      }));
}

}  // namespace Mirel
