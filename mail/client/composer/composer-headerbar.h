#pragma once
// The composer's header bar: detach, attach, include-original-attachments, the recipient summary of a
// compact reply, delete-draft and send, each button standing for an action of the composer's group.
// Inline it sits in the composer's header area; a composer window makes it its title bar.
#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>

#include <string>

#include "mail/client/composer/composer-widget.h"

typedef struct _GtkActionGroup GtkActionGroup;

class ComposerHeaderbar : public Gtk::HeaderBar {
 public:
  explicit ComposerHeaderbar(GtkActionGroup* actions);

  ComposerWidget::ComposerState get_state() const { return state_; }
  void set_state(ComposerWidget::ComposerState state);
  bool get_show_pending_attachments() const { return show_pending_attachments_; }
  void set_show_pending_attachments(bool value);
  bool get_send_enabled() const { return send_enabled_; }
  void set_send_enabled(bool value);
  void set_recipients(const std::string& label, const std::string& tooltip);

  Gtk::Button& get_recipients_button() { return recipients_button_; }
  Gtk::Label& get_recipients_label() { return recipients_label_; }
  Gtk::Button& get_detach_button() { return detach_button_; }
  Gtk::Button& get_send_button() { return send_button_; }
  Gtk::Button& get_discard_button() { return discard_button_; }
  Gtk::Button& get_attach_button() { return attach_button_; }
  Gtk::Button& get_pending_attachments_button() { return pending_button_; }

  sigc::signal<void()>& signal_state_changed() { return state_changed_; }

 private:
  void apply();

  ComposerWidget::ComposerState state_ = ComposerWidget::ComposerState::DETACHED;
  bool show_pending_attachments_ = false;
  bool send_enabled_ = false;
  Gtk::Button detach_button_, attach_button_, pending_button_, recipients_button_, discard_button_, send_button_;
  Gtk::Label recipients_label_;
  sigc::signal<void()> state_changed_;
};
