#pragma once
// The main window's status bar: the outbox's state and whether the accounts' servers can be reached,
// counted per message so that overlapping activations and deactivations balance out.
#include <gtkmm/statusbar.h>

#include <map>
#include <string>

class StatusBar : public Gtk::Statusbar {
 public:
  enum class Message {
    OUTBOX_SENDING = 0,
    OUTBOX_SEND_FAILURE = 1,
    OUTBOX_SAVE_SENT_MAIL_FAILED = 2,
    SERVER_UNREACHABLE = 3,
    CHANGES_SENT = 4,
  };
  enum class Context { OUTBOX = 0, SERVER = 1 };

  StatusBar();

  static std::string message_get_text(Message message);
  static Context message_get_context(Message message);

  bool is_message_active(Message message) const;
  // Shows the message, or brings it back on top, and counts one activation.
  void activate_message(Message message);
  // Balances one activation; the last one removes the message.
  void deactivate_message(Message message);
  int get_count(Message message) const;

 private:
  std::map<Context, guint> context_ids_;
  std::map<Message, guint> message_ids_;
  std::map<Message, int> counts_;
};
