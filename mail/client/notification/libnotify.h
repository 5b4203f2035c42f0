#pragma once
// Desktop notifications of new mail through the application (one for a single new e-mail with its
// sender and subject, a summary for several), the outbox's error notification, the report of a
// click on a new-mail notification, and desktop sound events.
#include <giomm/application.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <string>

#include "common/connections.h"
#include "mail/engine/api/email-field.h"
#include "mail/engine/common/base-object.h"

class NewMessagesMonitor;

namespace Mirel {
class Email;
class Folder;
}  // namespace Mirel

class Libnotify : public Mirel::BaseObject {
 public:
  static constexpr Mirel::EmailField REQUIRED_FIELDS = Mirel::EmailField::ORIGINATORS | Mirel::EmailField::SUBJECT;
  static constexpr const char* ARRIVED_ID = "email.arrived";
  static constexpr const char* ERROR_ID = "email.error";
  static constexpr const char* DEFAULT_ACTION = "app.go-to-notification";

  // Notifications go out through `application`, which outlives the notifier.
  Libnotify(std::shared_ptr<NewMessagesMonitor> monitor, Gio::Application& application);
  ~Libnotify() override;

  // Plays the desktop sound event; nothing waits for it.
  static void play_sound(const std::string& event_id);
  // Where sounds go instead of the sound server, or none for it again: for tests.
  static void set_sound_player(std::function<void(const std::string&)> player);

  // Shown once until cleared.
  void set_error_notification(const std::string& summary, const std::string& body);
  void clear_error_notification();
  // The default action of a new-mail notification: "invoked" with what the last one announced.
  void notification_clicked();

  const std::shared_ptr<Mirel::Folder>& get_notified_folder() const { return notified_folder_; }
  const std::shared_ptr<Mirel::Email>& get_notified_email() const { return notified_email_; }

  // The folder and e-mail of the single-message notification clicked; none after a summary.
  sigc::signal<void(const std::shared_ptr<Mirel::Folder>&, const std::shared_ptr<Mirel::Email>&)>& signal_invoked() {
    return invoked_;
  }

 private:
  void on_new_messages_arrived(const std::shared_ptr<Mirel::Folder>& folder, int total, int added);
  void notify_one_message(const std::shared_ptr<Mirel::Folder>& folder, const std::shared_ptr<Mirel::Email>& email);
  void notify_new_mail(const std::shared_ptr<Mirel::Folder>& folder, int added);
  void issue(const std::string& title, const std::string& body, const Glib::RefPtr<Gio::Icon>& icon);

  std::shared_ptr<NewMessagesMonitor> monitor_;
  Gio::Application& application_;
  bool error_shown_ = false;
  std::shared_ptr<Mirel::Folder> notified_folder_;
  std::shared_ptr<Mirel::Email> notified_email_;
  sigc::signal<void(const std::shared_ptr<Mirel::Folder>&, const std::shared_ptr<Mirel::Email>&)> invoked_;
  Halcyra::Connections connections_;
};
