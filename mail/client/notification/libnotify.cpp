/*
 * Turns the monitor's arrival signal into desktop notifications and keeps what the latest one was
 * about, so that a click can report it. A single arrival goes to the one-message path, and more,
 * or one whose details are missing, go to the summary path. Both end in one sender that uses a
 * fixed id. Error notifications have their own id and a shown flag, and sounds bypass all of this
 * through a static player.
 */
#include "mail/client/notification/libnotify.h"

#include <canberra.h>
#include <giomm/notification.h>
#include <giomm/themedicon.h>

#include "common/log.h"
#include "common/printf.h"
#include "mail/client/notification/new-messages-monitor.h"
#include "mail/client/util/util-email.h"
#include "mail/client/util/util-international.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/folder.h"

namespace {
// An empty function, the initial state, means that sounds go to libcanberra.
std::function<void(const std::string&)>& sound_player() {
  static std::function<void(const std::string&)> player;
  return player;
}
}  // namespace

Libnotify::Libnotify(std::shared_ptr<NewMessagesMonitor> monitor, Gio::Application& application)
    : monitor_(std::move(monitor)), application_(application) {
  // Asked of the monitor so that its listings load sender and subject. An e-mail without them
  // falls back to the summary in notify_one_message.
  monitor_->add_required_fields(REQUIRED_FIELDS);
  connections_ += monitor_->signal_new_messages_arrived().connect(sigc::mem_fun(*this, &Libnotify::on_new_messages_arrived));
}

Libnotify::~Libnotify() = default;

void Libnotify::set_sound_player(std::function<void(const std::string&)> player) { sound_player() = std::move(player); }

void Libnotify::play_sound(const std::string& event_id) {
  if (sound_player()) {
    sound_player()(event_id);
    return;
  }
  // One context for the process, kept to its end.
  static ca_context* context = [] {
    ca_context* made = nullptr;
    // A failed creation is remembered as null: later calls stay silent and don't try again.
    if (ca_context_create(&made) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
    return made;
  }();
  // The null ends the variable list of property pairs that libcanberra reads.
  if (context) ca_context_play(context, 0, CA_PROP_EVENT_ID, event_id.c_str(), nullptr);
}

void Libnotify::on_new_messages_arrived(const std::shared_ptr<Mirel::Folder>& folder, int, int added) {
  // The monitor records its last message before it emits the arrival, so for one added e-mail the
  // pair read here is the one just counted.
  if (added == 1 && monitor_->get_last_new_message_folder() && monitor_->get_last_new_message())
    notify_one_message(monitor_->get_last_new_message_folder(), monitor_->get_last_new_message());
  else if (added > 0)
    notify_new_mail(folder, added);
}

void Libnotify::notify_new_mail(const std::shared_ptr<Mirel::Folder>& folder, int added) {
  // Cleared before the check below, so even a suppressed summary makes a later click report no
  // folder and no e-mail.
  notified_folder_.reset();
  notified_email_.reset();
  if (!monitor_->should_notify_new_messages(folder)) return;
  std::string body = Halcyra::format(
      g_dngettext(International::TEXT_DOMAIN, "%d new message", "%d new messages", gulong(added)), added);
  // The count lookup ends in HLOG_FATAL for an unregistered folder, hence the question first. With
  // 2 added and 5 counted the body reads "2 new messages, 5 new messages total"; with 2 and 2 it
  // stays "2 new messages".
  const int total = monitor_->is_watched(folder) ? monitor_->get_new_message_count(folder) : added;
  if (added < total)
    body = Halcyra::format(g_dngettext(International::TEXT_DOMAIN, "%s, %d new message total",
                                       "%s, %d new messages total", gulong(total)),
                           body.c_str(), total);
  auto account = folder->get_account();
  issue(account ? account->get_information()->get_email().value_or("") : "", body, {});
}

void Libnotify::notify_one_message(const std::shared_ptr<Mirel::Folder>& folder,
                                   const std::shared_ptr<Mirel::Email>& email) {
  notified_folder_ = folder;
  notified_email_ = email;
  if (!monitor_->should_notify_new_messages(folder)) return;
  auto originator = email->get_primary_originator();
  // Without a sender or the required fields there is nothing to title the notification with. The
  // summary that replaces it also clears the pair stored above.
  if (!originator || !Mirel::EmailFieldUtil::fulfills(email->get_fields(), REQUIRED_FIELDS)) {
    notify_new_mail(folder, 1);
    return;
  }
  // The sender's avatar would need an avatar service, which is off unless the user names one: the
  // generic mail icon stands in.
  issue(originator->get_short_address(), EmailUtil::strip_subject_prefixes(*email), {});
}

void Libnotify::issue(const std::string& title, const std::string& body, const Glib::RefPtr<Gio::Icon>& icon) {
  auto notification = Gio::Notification::create(title);
  notification->set_body(body);
  notification->set_icon(icon ? icon : Glib::RefPtr<Gio::Icon>(Gio::ThemedIcon::create("internet-mail")));
  notification->set_default_action(DEFAULT_ACTION);
  // The shared id makes a new arrival replace the previous notification, which is why a single
  // remembered folder and e-mail are enough for the click.
  application_.send_notification(ARRIVED_ID, notification);
}

void Libnotify::set_error_notification(const std::string& summary, const std::string& body) {
  // While one error is shown, further ones are dropped, even with a different text, until
  // clear_error_notification resets the flag.
  if (error_shown_) return;
  auto notification = Gio::Notification::create(summary);
  notification->set_body(body);
  application_.send_notification(ERROR_ID, notification);
  error_shown_ = true;
}

void Libnotify::clear_error_notification() {
  application_.withdraw_notification(ERROR_ID);
  error_shown_ = false;
}

void Libnotify::notification_clicked() { invoked_.emit(notified_folder_, notified_email_); }
