#include "files/src/connect-server-dialog.h"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <glibmm/uriutils.h>
#include <gtk/gtk.h>
#include <gtkmm/image.h>
#include <gtkmm/sizegroup.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <optional>

#include "common/log.h"
#include "files/src/view/view-container.h"
#include "files/src/view/window.h"

namespace Vindle {

namespace {

constexpr int RESPONSE_CONNECT = 0;

struct TypeColumns : Gtk::TreeModel::ColumnRecord {
  Gtk::TreeModelColumn<int> row;
  Gtk::TreeModelColumn<Glib::ustring> name;
  TypeColumns() {
    add(row);
    add(name);
  }
};

const TypeColumns& type_columns() {
  static const TypeColumns columns;
  return columns;
}

std::string escaped(const std::string& text, const char* keep) {
  gchar* e = g_uri_escape_string(text.c_str(), keep, FALSE);
  std::string out = e ? e : "";
  g_free(e);
  return out;
}

// A bracketed IPv6 literal keeps its brackets and colons; any other server text is one host name, in
// which nothing may end the host or start a port, a path or a query.
std::string escaped_host(const std::string& server) {
  if (server.size() > 2 && server.front() == '[' && server.back() == ']' &&
      server.find_first_not_of("0123456789abcdefABCDEF:.", 1) == server.size() - 1)
    return server;
  return escaped(server, "!$&'()*+,;=");
}

// The mount's questions for credentials go to the dialog; its other questions come up over it. The
// toolkit's own password dialog is not used: the dialog's fields answer instead.
Glib::RefPtr<Gio::MountOperation> make_operation(ConnectServerDialog& dialog, std::shared_ptr<bool> alive) {
  auto operation = Glib::wrap(gtk_mount_operation_new(GTK_WINDOW(dialog.gobj())));
  dialog.set_modal(false);
  Gio::MountOperation* raw = operation.get();
  operation->signal_reply().connect([&dialog, alive](Gio::MountOperationResult) {
    if (*alive) dialog.set_modal(true);
  });
  operation->signal_ask_password().connect(
      [&dialog, alive, raw](const Glib::ustring&, const Glib::ustring& user, const Glib::ustring& domain,
                            Gio::AskPasswordFlags flags) {
        g_signal_stop_emission_by_name(raw->gobj(), "ask-password");
        raw->reference();
        Glib::RefPtr<Gio::MountOperation> self(raw);
        if (*alive)
          dialog.fill_details(self, user, domain, flags);
        else
          self->reply(Gio::MOUNT_OPERATION_ABORTED);
      },
      // Before the toolkit's own handler, which would show its password dialog.
      false);
  return operation;
}

}  // namespace

const std::vector<ConnectServerDialog::Method>& ConnectServerDialog::methods() {
  static const std::vector<Method> table = {
      {"sftp", 12, 22, N_("SSH")},
      {"ftp", 12, 21, N_("FTP (with login)")},
      {"ftp", 37, 21, N_("Public FTP")},
      {"afp", 12, 548, N_("AFP (Apple Filing Protocol)")},
      {"smb", 26, 0, N_("Windows share")},
      {"dav", 12, 80, N_("WebDAV (HTTP)")},
      {"davs", 12, 443, N_("Secure WebDAV (HTTPS)")},
  };
  return table;
}

std::string ConnectServerDialog::build_uri(size_t row, const Fields& fields) {
  const Method& method = methods().at(row);
  const std::string scheme = method.scheme;
  std::string server = fields.server;
  if (server.compare(0, scheme.size() + 3, scheme + "://") == 0) server.erase(0, scheme.size() + 3);
  std::string user;
  if (method.flags & IS_ANONYMOUS) {
    user = "anonymous";
  } else {
    user = escaped(fields.user, "!$&'()*+,;=:");
    // The domain and the user are one part ("DOMAIN;user"): the domain may end neither.
    if (!fields.domain.empty()) user = escaped(fields.domain, "!$&'()*+,=") + ";" + user;
  }
  std::string path = scheme == "smb" ? "/" + fields.share : std::string();
  if (fields.folder.empty() || fields.folder[0] == '/')
    path += fields.folder;
  else
    path += "/" + fields.folder;
  path = escaped(path, "!$&'()*+,;=:@/");
  std::string port;
  if (fields.port != 0 && fields.port != method.default_port) port = std::to_string(fields.port);
  return scheme + "://" + user + (user.empty() ? "" : "@") + escaped_host(server) +
         (port.empty() ? "" : ":") + port + path;
}

ConnectServerDialog* ConnectServerDialog::create(View::Window& window) {
  return new ConnectServerDialog(window);
}

ConnectServerDialog::ConnectServerDialog(View::Window& window)
    : window_(window), port_spin_(Gtk::Adjustment::create(0, 0, 65535, 1, 10, 0), 1, 0) {
  set_title(_("Connect to Server"));
  set_deletable(false);
  set_resizable(false);
  set_modal(true);
  set_transient_for(window);
  set_screen(window.get_screen());
  auto* content = get_content_area();
  content->set_margin_start(12);
  content->set_margin_end(12);
  content->set_margin_bottom(6);
  content->set_spacing(6);

  content->pack_start(info_bar_, false, false, 6);
  info_bar_.set_message_type(Gtk::MESSAGE_INFO);
  info_bar_.set_no_show_all(true);

  auto heading = [](const Glib::ustring& text) {
    auto* label = Gtk::manage(new Gtk::Label);
    label->set_markup("<b>" + Glib::Markup::escape_text(text) + "</b>");
    label->set_halign(Gtk::ALIGN_START);
    return label;
  };
  content->pack_start(*heading(_("Server Details")), false, false, 0);
  server_grid_.set_row_spacing(6);
  server_grid_.set_column_spacing(3);
  server_grid_.set_margin_start(12);
  content->pack_start(server_grid_, false, false, 0);

  types_ = Gtk::ListStore::create(type_columns());
  type_combo_.set_model(types_);
  auto* name_cell = Gtk::manage(new Gtk::CellRendererText);
  type_combo_.pack_start(*name_cell, true);
  type_combo_.add_attribute(*name_cell, "text", type_columns().name);

  auto* server_row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  server_row->pack_start(server_entry_, true, true, 0);
  auto* port_label = Gtk::manage(new Gtk::Label(_("_Port:"), true));
  port_label->set_mnemonic_widget(port_spin_);
  server_row->pack_start(*port_label, false, false, 0);
  server_row->pack_start(port_spin_, false, false, 0);
  port_spin_.set_numeric(true);
  port_spin_.set_update_policy(Gtk::UPDATE_IF_VALID);
  labels_.emplace_back(&port_spin_, port_label);
  add_row(server_grid_, 0, _("_Server:"), *server_row);
  add_row(server_grid_, 1, _("_Type:"), type_combo_);
  add_row(server_grid_, 2, _("Sh_are:"), share_entry_);
  add_row(server_grid_, 3, _("_Folder:"), folder_entry_);
  folder_entry_.set_text("/");

  user_heading_.set_markup("<b>" + Glib::Markup::escape_text(_("User Details")) + "</b>");
  user_heading_.set_halign(Gtk::ALIGN_START);
  user_section_.pack_start(user_heading_, false, false, 0);
  user_grid_.set_row_spacing(6);
  user_grid_.set_column_spacing(3);
  user_grid_.set_margin_start(12);
  user_section_.pack_start(user_grid_, false, false, 0);
  content->pack_start(user_section_, false, false, 0);
  add_row(user_grid_, 0, _("_Domain name:"), domain_entry_);
  add_row(user_grid_, 1, _("_User name:"), user_entry_);
  add_row(user_grid_, 2, _("Pass_word:"), password_entry_);
  password_entry_.set_visibility(false);
  remember_check_.set_label(_("_Remember this password"));
  remember_check_.set_use_underline(true);
  user_grid_.attach(remember_check_, 1, 3);

  for (auto* entry :
       {&server_entry_, &share_entry_, &folder_entry_, &domain_entry_, &user_entry_, &password_entry_})
    entry->set_activates_default(true);
  port_spin_.set_activates_default(true);

  add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  connect_button_ = add_button(_("C_onnect"), RESPONSE_CONNECT);
  set_default_response(RESPONSE_CONNECT);
  connect_button_->set_sensitive(false);
  server_entry_.signal_changed().connect(
      [this] { connect_button_->set_sensitive(!server_entry_.get_text().empty()); });
  password_entry_.signal_changed().connect([this] {
    if (remember_follows_password_) remember_check_.set_sensitive(!password_entry_.get_text().empty());
  });

  std::vector<std::string> supported;
  for (auto* scheme = g_vfs_get_supported_uri_schemes(g_vfs_get_default()); scheme && *scheme; ++scheme)
    supported.emplace_back(*scheme);
  int active = -1;
  for (size_t i = 0; i < methods().size(); ++i) {
    if (std::find(supported.begin(), supported.end(), methods()[i].scheme) == supported.end()) continue;
    auto row = *types_->append();
    row[type_columns().row] = int(i);
    row[type_columns().name] = Glib::ustring(_(methods()[i].name));
    if ((methods()[i].flags & DEFAULT_METHOD) && active < 0) active = int(types_->children().size()) - 1;
  }
  if (!types_->children().empty()) type_combo_.set_active(active < 0 ? 0 : active);
  type_combo_.signal_changed().connect(sigc::mem_fun(*this, &ConnectServerDialog::setup_for_type));
  content->show_all();
  setup_for_type();
}

ConnectServerDialog::~ConnectServerDialog() {
  dying_ = true;
  *alive_ = false;
  for (auto& c : mark_connections_) c.disconnect();
  abandon();
}

void ConnectServerDialog::add_row(Gtk::Grid& grid, int row, const Glib::ustring& text, Gtk::Widget& field) {
  auto* label = Gtk::manage(new Gtk::Label(text, true));
  label->set_halign(Gtk::ALIGN_START);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->set_mnemonic_widget(field);
  field.set_hexpand(true);
  grid.attach(*label, 0, row);
  grid.attach(field, 1, row);
  labels_.emplace_back(&field, label);
}

void ConnectServerDialog::show_field(Gtk::Widget& field, bool shown) {
  field.set_visible(shown);
  for (auto& [widget, label] : labels_)
    if (widget == &field) label->set_visible(shown);
}

int ConnectServerDialog::selected_row() const {
  auto iter = type_combo_.get_active();
  if (!iter) return -1;
  return iter->get_value(type_columns().row);
}

Glib::ustring ConnectServerDialog::get_message() const {
  if (!message_box_ || !info_bar_.get_visible()) return {};
  for (auto* child : message_box_->get_children())
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) return label->get_text();
  return {};
}

void ConnectServerDialog::setup_for_type() {
  info_bar_.hide();
  connect_button_->set_label(_("C_onnect"));
  connect_button_->set_use_underline(true);
  abandon();
  remember_follows_password_ = true;
  remember_check_.set_sensitive(!password_entry_.get_text().empty());
  for (auto& c : mark_connections_) c.disconnect();
  mark_connections_.clear();
  for (auto* entry : marked_) entry->unset_icon(Gtk::ENTRY_ICON_SECONDARY);
  marked_.clear();
  password_sent_ = false;
  const int row = selected_row();
  if (row < 0) {
    show_message(Gtk::MESSAGE_ERROR, "gtk-dialog-error",
                 _("Can't load the supported server method list.\nPlease check your gvfs installation."));
    connect_button_->set_sensitive(false);
    server_grid_.set_sensitive(false);
    return;
  }
  const Method& method = methods()[size_t(row)];
  show_field(share_entry_, method.flags & SHOW_SHARE);
  port_spin_.set_sensitive(method.flags & SHOW_PORT);
  port_spin_.set_value(method.default_port);
  show_field(user_entry_, method.flags & SHOW_USER);
  show_field(password_entry_, method.flags & SHOW_USER);
  remember_check_.set_visible(method.flags & SHOW_USER);
  show_field(domain_entry_, method.flags & SHOW_DOMAIN);
  user_section_.set_visible(method.flags & (SHOW_USER | SHOW_DOMAIN));
  connect_button_->set_sensitive(!server_entry_.get_text().empty());
}

void ConnectServerDialog::show_message(Gtk::MessageType type, const char* icon, const Glib::ustring& text,
                                       bool spinner) {
  auto* area = dynamic_cast<Gtk::Container*>(info_bar_.get_content_area());
  if (message_box_) area->remove(*message_box_);
  message_box_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  if (spinner) {
    auto* s = Gtk::manage(new Gtk::Spinner);
    s->set_size_request(16, 16);
    s->start();
    message_box_->pack_start(*s, false, false, 0);
  } else {
    message_box_->pack_start(*Gtk::manage(new Gtk::Image(Gtk::StockID(icon), Gtk::ICON_SIZE_SMALL_TOOLBAR)),
                             false, false, 0);
  }
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_line_wrap(true);
  label->set_halign(Gtk::ALIGN_START);
  message_box_->pack_start(*label, true, true, 0);
  area->add(*message_box_);
  message_box_->show_all();
  info_bar_.set_message_type(type);
  info_bar_.show();
}

void ConnectServerDialog::mark(Gtk::Entry& entry) {
  entry.grab_focus();
  if (std::find(marked_.begin(), marked_.end(), &entry) != marked_.end()) return;
  entry.set_icon_from_stock(Gtk::StockID("gtk-dialog-warning"), Gtk::ENTRY_ICON_SECONDARY);
  marked_.push_back(&entry);
  auto connection = std::make_shared<sigc::connection>();
  *connection = entry.signal_changed().connect([this, &entry, connection] {
    entry.unset_icon(Gtk::ENTRY_ICON_SECONDARY);
    marked_.erase(std::remove(marked_.begin(), marked_.end(), &entry), marked_.end());
    connection->disconnect();
  });
  mark_connections_.push_back(*connection);
}

void ConnectServerDialog::connect_to_server() {
  const int row = selected_row();
  if (row < 0) return;
  Fields fields;
  fields.server = server_entry_.get_text();
  fields.share = share_entry_.get_text();
  fields.folder = folder_entry_.get_text();
  fields.domain = domain_entry_.get_text();
  fields.user = user_entry_.get_text();
  fields.port = port_spin_.get_value_as_int();
  const std::string uri = build_uri(size_t(row), fields);
  show_message(Gtk::MESSAGE_INFO, nullptr, _("Connecting..."), true);
  connect_button_->set_sensitive(false);
  mount_cancellable_ = Gio::Cancellable::create();
  auto location = Gio::File::create_for_uri(uri);
  auto operation = make_operation(*this, alive_);
  location->mount_enclosing_volume(
      operation,
      [this, alive = alive_, location](Glib::RefPtr<Gio::AsyncResult>& result) {
        // Take the result in any case, so an error is not reported as lost.
        Glib::RefPtr<Gio::File> file = location;
        std::optional<Glib::Error> error;
        try {
          file->mount_enclosing_volume_finish(result);
        } catch (const Glib::Error& e) {
          error = e;
        }
        if (*alive) on_mounted(error, location);
      },
      mount_cancellable_, Gio::MOUNT_MOUNT_NONE);
}

void ConnectServerDialog::on_mounted(const std::optional<Glib::Error>& error,
                                     const Glib::RefPtr<Gio::File>& location) {
  mount_cancellable_.reset();
  if (!error || error->matches(G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
    display_location(location);
    destroy_later();
  } else if (destroy_when_done_) {
    destroy_later();
  } else {
    present_error(*error);
  }
}

// The current tab of the window opens the mounted location.
void ConnectServerDialog::display_location(const Glib::RefPtr<Gio::File>& location) {
  if (auto* tab = window_.get_current_tab())
    tab->user_path_change_request(location, true, true);
  else
    window_.add_tab(location, 4);
}

void ConnectServerDialog::present_error(const Glib::Error& error) {
  Glib::ustring text;
  Gtk::Entry* field = nullptr;
  if (error.matches(G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND)) {
    text = Glib::ustring::compose(_("The server at \"%1\" cannot be found."), server_entry_.get_text());
    field = &server_entry_;
  } else if (error.matches(G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
    text = Glib::ustring::compose(_("The folder \"%1\" cannot be opened on \"%2\"."),
                                  folder_entry_.get_text(), server_entry_.get_text());
    field = &folder_entry_;
  } else if (error.matches(G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED)) {
    info_bar_.hide();
    connect_button_->set_sensitive(!server_entry_.get_text().empty());
    return;
  } else {
    text = error.what();
  }
  show_message(Gtk::MESSAGE_WARNING, "gtk-dialog-warning", text);
  if (field) mark(*field);
  connect_button_->set_label(_("Try Again"));
  connect_button_->set_sensitive(true);
}

void ConnectServerDialog::abandon() {
  if (mount_cancellable_) {
    mount_cancellable_->cancel();
    mount_cancellable_.reset();
  } else if (pending_operation_) {
    finish_pending(false);
  }
}

void ConnectServerDialog::finish_pending(bool handled) {
  auto operation = std::move(pending_operation_);
  pending_operation_.reset();
  if (operation) operation->reply(handled ? Gio::MOUNT_OPERATION_HANDLED : Gio::MOUNT_OPERATION_ABORTED);
}

void ConnectServerDialog::fill_details(const Glib::RefPtr<Gio::MountOperation>& operation,
                                       const Glib::ustring& default_user, const Glib::ustring& default_domain,
                                       Gio::AskPasswordFlags flags) {
  if (!mount_cancellable_ || mount_cancellable_->is_cancelled()) {
    Glib::signal_idle().connect_once([operation] { operation->reply(Gio::MOUNT_OPERATION_ABORTED); });
    return;
  }
  int needs =
      int(flags) & (G_ASK_PASSWORD_NEED_PASSWORD | G_ASK_PASSWORD_NEED_USERNAME | G_ASK_PASSWORD_NEED_DOMAIN);
  if ((needs & G_ASK_PASSWORD_NEED_PASSWORD) && !password_entry_.get_text().empty() && !password_sent_) {
    operation->set_password(password_entry_.get_text());
    password_sent_ = true;
    needs &= ~G_ASK_PASSWORD_NEED_PASSWORD;
  }
  if ((needs & G_ASK_PASSWORD_NEED_USERNAME) && !user_entry_.get_text().empty() &&
      user_entry_.get_text() != default_user) {
    operation->set_username(user_entry_.get_text());
    needs &= ~G_ASK_PASSWORD_NEED_USERNAME;
  }
  if ((needs & G_ASK_PASSWORD_NEED_DOMAIN) && !domain_entry_.get_text().empty() &&
      domain_entry_.get_text() != default_domain) {
    operation->set_domain(domain_entry_.get_text());
    needs &= ~G_ASK_PASSWORD_NEED_DOMAIN;
  }
  if (needs == 0) {
    operation->reply(Gio::MOUNT_OPERATION_HANDLED);
    return;
  }
  pending_operation_ = operation;
  pending_needs_ = needs | (int(flags) & G_ASK_PASSWORD_SAVING_SUPPORTED);
  show_message(Gtk::MESSAGE_WARNING, "gtk-dialog-warning", _("Please verify your user details."));
  if (needs & G_ASK_PASSWORD_NEED_PASSWORD) mark(password_entry_);
  if (needs & G_ASK_PASSWORD_NEED_USERNAME) {
    if (!default_user.empty())
      user_entry_.set_text(default_user);
    else
      mark(user_entry_);
  }
  if (needs & G_ASK_PASSWORD_NEED_DOMAIN) {
    if (!default_domain.empty())
      domain_entry_.set_text(default_domain);
    else
      mark(domain_entry_);
  }
  connect_button_->set_label(_("Continue"));
  connect_button_->set_sensitive(true);
  if (!(int(flags) & G_ASK_PASSWORD_SAVING_SUPPORTED)) {
    remember_check_.set_active(false);
    remember_check_.set_sensitive(false);
    remember_follows_password_ = false;
  }
}

void ConnectServerDialog::on_response(int response_id) {
  if (response_id == RESPONSE_CONNECT) {
    if (pending_operation_) {
      if (pending_needs_ & G_ASK_PASSWORD_NEED_PASSWORD)
        pending_operation_->set_password(password_entry_.get_text());
      if (pending_needs_ & G_ASK_PASSWORD_NEED_USERNAME)
        pending_operation_->set_username(user_entry_.get_text());
      if (pending_needs_ & G_ASK_PASSWORD_NEED_DOMAIN)
        pending_operation_->set_domain(domain_entry_.get_text());
      if ((pending_needs_ & G_ASK_PASSWORD_SAVING_SUPPORTED) && remember_check_.get_active())
        pending_operation_->set_password_save(Gio::PASSWORD_SAVE_PERMANENTLY);
      show_message(Gtk::MESSAGE_INFO, nullptr, _("Connecting..."), true);
      connect_button_->set_sensitive(false);
      finish_pending(true);
    } else {
      connect_to_server();
    }
  } else if (response_id == Gtk::RESPONSE_CANCEL || response_id == Gtk::RESPONSE_DELETE_EVENT ||
             response_id == Gtk::RESPONSE_NONE) {
    if (mount_cancellable_) {
      mount_cancellable_->cancel();
      destroy_when_done_ = true;
      hide();
    } else if (pending_operation_) {
      finish_pending(false);
      destroy_when_done_ = true;
      hide();
    } else {
      destroy_later();
    }
  }
}

void ConnectServerDialog::destroy_later() {
  if (dying_) return;
  dying_ = true;
  hide();
  Glib::signal_idle().connect_once([this] { delete this; });
}

}  // namespace Vindle
