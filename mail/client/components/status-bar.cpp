/*
 * Keeps at most one entry per message on the status bar's stack, however many activations are
 * open. A message belongs to one of two contexts, whose ids the constructor obtains and later
 * pushes and removals look up. Activating pushes the text afresh and raises the count;
 * deactivating lowers it and takes the entry off when the count was one. An entry therefore exists
 * just while its message's count is above zero.
 */
#include "mail/client/components/status-bar.h"

#include <glib/gi18n.h>
#include <gtkmm/label.h>

#include "common/log.h"
#include "mail/client/util/util-international.h"

StatusBar::StatusBar() {
  context_ids_[Context::OUTBOX] = get_context_id("STATUS_BAR_CONTEXT_OUTBOX");
  // The bar is as narrow as the folder list above it: a message wraps there rather than losing its end.
  if (auto* area = dynamic_cast<Gtk::Container*>(get_message_area()))
    for (Gtk::Widget* child : area->get_children())
      if (auto* label = dynamic_cast<Gtk::Label*>(child)) {
        label->set_ellipsize(Pango::ELLIPSIZE_NONE);
        label->set_line_wrap(true);
        // Breaks inside a word when that word alone is wider than the bar.
        label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
        label->set_xalign(0);
      }
  context_ids_[Context::SERVER] = get_context_id("STATUS_BAR_CONTEXT_SERVER");
}

std::string StatusBar::message_get_text(Message message) {
  const char* domain = International::TEXT_DOMAIN;
  switch (message) {
    case Message::OUTBOX_SENDING: return g_dgettext(domain, "Sending...");
    case Message::OUTBOX_SEND_FAILURE: return g_dgettext(domain, "Error sending email");
    case Message::OUTBOX_SAVE_SENT_MAIL_FAILED: return g_dgettext(domain, "Error saving sent mail");
    case Message::SERVER_UNREACHABLE:
      return g_dgettext(domain, "Cannot reach the mail server");
    case Message::CHANGES_SENT:
      return g_dgettext(domain, "Changes sent to the mail server");
  }
  HLOG_FATAL("StatusBar: unknown message %d", int(message));
}

StatusBar::Context StatusBar::message_get_context(Message message) {
  return message == Message::SERVER_UNREACHABLE || message == Message::CHANGES_SENT ? Context::SERVER
                                                                                    : Context::OUTBOX;
}

bool StatusBar::is_message_active(Message message) const { return message_ids_.count(message) != 0; }

int StatusBar::get_count(Message message) const {
  const auto it = counts_.find(message);
  return it == counts_.end() ? 0 : it->second;
}

void StatusBar::activate_message(Message message) {
  const guint context = context_ids_.at(message_get_context(message));
  // The old entry goes first, so the push puts the message on top without leaving a second copy
  // below, and message_ids_ holds the one id to remove later.
  if (const auto it = message_ids_.find(message); it != message_ids_.end()) {
    remove_message(it->second, context);
    message_ids_.erase(it);
  }
  message_ids_[message] = push(message_get_text(message), context);
  counts_[message] = get_count(message) + 1;
}

void StatusBar::deactivate_message(Message message) {
  const auto it = message_ids_.find(message);
  // A surplus deactivation ends here, so the count does not fall below zero.
  if (it == message_ids_.end()) return;
  // After two activations the first call only lowers the count to 1; the second removes the entry.
  if (get_count(message) == 1) {
    remove_message(it->second, context_ids_.at(message_get_context(message)));
    message_ids_.erase(it);
  }
  counts_[message] = get_count(message) - 1;
}
