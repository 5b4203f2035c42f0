#pragma once
// The dialog of one authentication request: the identity to authenticate as, the password, and
// retries until the authority is satisfied or the user (or the authority) cancels.
#include <giomm/cancellable.h>
#include <gtkmm/combobox.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include "agent-session.h"
#include "common/connections.h"

namespace Ag::Widgets {

class PolkitDialog : public Gtk::Dialog {
 public:
  PolkitDialog(const std::string& message, const std::string& icon_name, const std::string& cookie,
               GList* identities, const Glib::RefPtr<Gio::Cancellable>& cancellable,
               AgentSessionFactory sessions);
  ~PolkitDialog() override;

  sigc::signal<void()>& signal_done() { return done_; }

  void authenticate();
  // The user gives up (Cancel, Escape, closing the window).
  void cancel();
  // Whether the request ended because the user gave up, once "done" was emitted.
  bool was_dismissed() const { return dismissed_; }
  void show_error(const std::string& text);

  // For the window tests.
  Gtk::ComboBox& get_identity_combo() { return identity_combo_; }
  Gtk::Entry& get_password_entry() { return password_entry_; }
  Gtk::Label& get_feedback_label() { return feedback_label_; }
  Gtk::Revealer& get_feedback_revealer() { return feedback_revealer_; }
  Gtk::Label& get_password_label() { return password_label_; }
  bool is_shaking() const { return shake_timer_ != 0; }

 protected:
  void on_show() override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_key_release_event(GdkEventKey* event) override;
  bool on_delete_event(GdkEventAny* event) override;

 private:
  struct Columns : Gtk::TreeModelColumnRecord {
    Columns() {
      add(text);
      add(identity);
    }
    Gtk::TreeModelColumn<Glib::ustring> text;
    Gtk::TreeModelColumn<gpointer> identity;
  };

  void on_identity_changed();
  void select_session();
  void deselect_session();
  void on_request(const std::string& text, bool echo_on);
  void on_completed(bool gained);
  void on_authority_cancelled();
  void end_by_cancel(bool by_user);
  void finish();
  static gboolean on_shake(gpointer self);

  Glib::RefPtr<Gio::Cancellable> cancellable_;
  gulong cancelled_handler_ = 0;
  std::string cookie_;
  AgentSessionFactory sessions_;
  std::unique_ptr<AgentSession> session_;
  Halcyra::Connections session_connections_;
  PolkitIdentity* identity_ = nullptr;
  bool canceling_ = false;
  bool finished_ = false;
  bool dismissed_ = false;

  Columns columns_;
  Glib::RefPtr<Gtk::ListStore> model_;
  Gtk::Label heading_, message_, password_label_, feedback_label_, identity_label_;
  Gtk::Entry password_entry_;
  Gtk::Revealer feedback_revealer_;
  Gtk::ComboBox identity_combo_;
  Gtk::CellRendererText identity_cell_;
  Gtk::Grid credentials_, main_grid_;
  Gtk::Overlay picture_;
  Gtk::Image password_image_, request_image_;

  // The shake: ten moves, one per timer tick, from the main loop (never a nested loop).
  guint shake_timer_ = 0;
  int shake_step_ = 0;
  int shake_x_ = 0, shake_y_ = 0;

  sigc::signal<void()> done_;
};

}  // namespace Ag::Widgets
