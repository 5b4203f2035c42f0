#pragma once
// The connect-to-server dialog: the user picks a server type and types the server's details; the
// dialog builds the location's URI, mounts it through GIO, answers the mount's questions for
// credentials from its fields or by asking in place, and opens the mounted location in the current tab
// of its window. It lives until it is done or cancelled, then deletes itself.
#include <giomm/cancellable.h>
#include <giomm/mountoperation.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/combobox.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/spinbutton.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vindle {

namespace View {
class Window;
}

class ConnectServerDialog : public Gtk::Dialog {
 public:
  // One server type: scheme, flag bits (below), default port, display name.
  struct Method {
    const char* scheme;
    int flags;
    int default_port;
    const char* name;
  };
  static constexpr int DEFAULT_METHOD = 1, SHOW_SHARE = 2, SHOW_PORT = 4, SHOW_USER = 8, SHOW_DOMAIN = 16,
                       IS_ANONYMOUS = 32;
  static const std::vector<Method>& methods();

  // What the fields hold, for building the URI.
  struct Fields {
    std::string server, share, folder, domain, user;
    int port = 0;
  };
  // The location's URI for the type at `row` and the fields; every text is escaped for its part of the
  // URI, so none can change the host or the path.
  static std::string build_uri(size_t row, const Fields& fields);

  // Made modal over `window`; the caller shows it.
  static ConnectServerDialog* create(View::Window& window);
  ~ConnectServerDialog() override;

  // Supplies the credentials a mount asks for (GIO's ask-password flags); false when it must wait for the
  // user, who answers with Continue.
  void fill_details(const Glib::RefPtr<Gio::MountOperation>& operation, const Glib::ustring& default_user,
                    const Glib::ustring& default_domain, Gio::AskPasswordFlags flags);

  // The type combo, the server and port fields and the info bar's text, for tests.
  Gtk::ComboBox& get_type_combo() { return type_combo_; }
  Gtk::Entry& get_server_entry() { return server_entry_; }
  Gtk::SpinButton& get_port_spin() { return port_spin_; }
  Glib::ustring get_message() const;

 protected:
  void on_response(int response_id) override;

 private:
  explicit ConnectServerDialog(View::Window& window);
  void setup_for_type();
  void connect_to_server();
  void on_mounted(const std::optional<Glib::Error>& error, const Glib::RefPtr<Gio::File>& location);
  void display_location(const Glib::RefPtr<Gio::File>& location);
  void present_error(const Glib::Error& error);
  void show_message(Gtk::MessageType type, const char* icon, const Glib::ustring& text, bool spinner = false);
  void mark(Gtk::Entry& entry);
  void abandon();
  void finish_pending(bool handled);
  void destroy_later();
  int selected_row() const;
  void add_row(Gtk::Grid& grid, int row, const Glib::ustring& label, Gtk::Widget& field);
  void show_field(Gtk::Widget& field, bool shown);

  View::Window& window_;
  Gtk::InfoBar info_bar_;
  // The info bar's message, replaced whole by each new one; goes before the bar does.
  std::unique_ptr<Gtk::Box> message_box_;
  Gtk::Grid server_grid_;
  Gtk::Box user_section_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Label user_heading_;
  Gtk::Grid user_grid_;
  Gtk::Entry server_entry_, share_entry_, folder_entry_, domain_entry_, user_entry_, password_entry_;
  Gtk::SpinButton port_spin_;
  Gtk::CheckButton remember_check_;
  Gtk::Button* connect_button_ = nullptr;
  Glib::RefPtr<Gtk::ListStore> types_;
  Gtk::ComboBox type_combo_;
  std::vector<Gtk::Entry*> marked_;
  std::vector<sigc::connection> mark_connections_;
  // A question of the mount waiting for the user: its operation and what is still needed.
  Glib::RefPtr<Gio::MountOperation> pending_operation_;
  int pending_needs_ = 0;
  bool password_sent_ = false;
  bool destroy_when_done_ = false;
  bool remember_follows_password_ = true;
  bool dying_ = false;
  Glib::RefPtr<Gio::Cancellable> mount_cancellable_;
  // Cleared when the dialog goes, for the mount's callbacks that may come after.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Each field's label, shown only while its field is.
  std::vector<std::pair<Gtk::Widget*, Gtk::Label*>> labels_;
};

}  // namespace Vindle
