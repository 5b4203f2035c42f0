/*
 * Builds the main window's header bar and keeps it in step with the window actions and the
 * selected account. The constructor looks the actions up by name and links the buttons to them,
 * after which clicks, sensitivity and changing tooltips come from the actions. Search text leaves
 * through one signal, fed by the entry's own change signal and by the Enter key. Selecting an
 * account rewires the index upgrade monitor, whose start and finish signals swap the search entry
 * and the progress bar. The destructor takes back the raw handlers left on the actions.
 */
#include "mail/client/components/main-toolbar.h"

#include <atkmm/object.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/separator.h>

#include <algorithm>

#include "common/log.h"
#include "common/printf.h"
#include "mail/client/application/application.h"
#include "mail/client/application/configuration.h"
#include "mail/client/application/controller.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/progress-monitor.h"

namespace {

constexpr const char* kUiDirectory = "/io/orvane/halcyra-mail/ui";

// The window action `name`, or none while the controller has not made it.
GtkAction* window_action(const char* name) {
  // The result is borrowed from the action group, so callers must not unref it. It is also null
  // for a name the group does not hold.
  auto* app = Mirel::Application::get_instance();
  return app && app->get_actions() ? gtk_action_group_get_action(app->get_actions(), name) : nullptr;
}

// The button stands for the action (activation and sensitivity) but keeps its own look.
void proxy(Gtk::Widget& button, const char* action_name) {
  if (GtkAction* action = window_action(action_name)) {
    // Turned off before the action is set, or linking would first sync the action's label and icon
    // onto the button. Setting a related action replaces the earlier one, which lets the trash
    // button change over to delete.
    gtk_activatable_set_use_action_appearance(GTK_ACTIVATABLE(button.gobj()), FALSE);
    gtk_activatable_set_related_action(GTK_ACTIVATABLE(button.gobj()), action);
  }
}

// Empty when the action or its tooltip is missing, as a std::string must not be built from null.
std::string action_tooltip(const char* action_name) {
  GtkAction* action = window_action(action_name);
  const char* tooltip = action ? gtk_action_get_tooltip(action) : nullptr;
  return tooltip ? tooltip : "";
}

// The tooltip's words without the keys that follow them: "Reply (Ctrl+R, R)" reads "Reply".
std::string tooltip_words(const std::string& tooltip) {
  std::string words = tooltip;
  if (!words.empty() && words.back() == ')') {
    // Searching from the end cuts just the last bracket: "Move (all) (Ctrl+M)" becomes "Move
    // (all)". Text that ends in ")" without a " (" stays whole.
    const auto open = words.rfind(" (");
    if (open != std::string::npos) words.erase(open);
  }
  return words;
}

void set_tooltip(Gtk::Widget& button, const std::string& tooltip) {
  button.set_tooltip_text(tooltip);
  // The icon alone says nothing to a screen reader.
  button.get_accessible()->set_name(tooltip_words(tooltip));
}

// This sets the accessible name too, so a button that wants a different one must set it after this
// call.
void decorate(Gtk::Button& button, const char* icon, const std::string& tooltip) {
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  set_tooltip(button, tooltip);
}

// The actions whose tooltips change with what they would act on ("Undo move", "Archive conversations").
constexpr const char* kChangingTooltips[] = {"MirelUndo", "MirelArchiveMessage", "MirelTrashMessage",
                                             "MirelDeleteMessage"};

// The button's tooltip, and so its name, follow the action's while the button stands for that action.
void follow_tooltip(Gtk::Widget& button, const char* action_name) {
  GtkAction* action = window_action(action_name);
  // Without the action nothing is connected, and a later call would be needed to follow it.
  if (!action) return;
  // The button goes in as a bare pointer that the handler does not keep alive. The destructor
  // finds the handler again by that same pointer.
  g_signal_connect(action, "notify::tooltip",
                   G_CALLBACK(+[](GtkAction* action, GParamSpec*, gpointer button) {
                     // The trash button listens to two actions, trash and delete. While it stands
                     // for one, a tooltip change on the other must not overwrite its text.
                     if (gtk_activatable_get_related_action(GTK_ACTIVATABLE(button)) != action) return;
                     const char* tooltip = gtk_action_get_tooltip(action);
                     set_tooltip(*Glib::wrap(GTK_WIDGET(button)), tooltip ? tooltip : "");
                   }),
                   button.gobj());
}

}  // namespace

// Actions are looked up once, here. A button whose action does not exist yet stays unlinked,
// except the trash button, which is linked again at each update.
MainToolbar::MainToolbar() {
  set_show_close_button(true);
  // An empty custom title takes the place of the window title that the header bar would otherwise
  // draw in its middle.
  auto* title = Gtk::make_managed<Gtk::Label>("");
  set_custom_title(*title);
  title->show();

  decorate(compose_button_, "mail-message-new", _("Compose new message (Ctrl+N, N)"));
  proxy(compose_button_, "MirelNewMessage");
  compose_button_.set_halign(Gtk::ALIGN_START);

  search_entry_.set_width_chars(28);
  search_entry_.set_tooltip_text(_("Search all mail in account for keywords (Ctrl+S)"));
  search_entry_.set_valign(Gtk::ALIGN_CENTER);
  search_entry_.set_placeholder_text(_("Search Mail"));
  search_entry_.signal_search_changed().connect([this] { search_text_changed_.emit(search_entry_.get_text()); });
  // Connected with false to run before the entry's own key handling, which could consume the key
  // first.
  search_entry_.signal_key_press_event().connect(sigc::mem_fun(*this, &MainToolbar::on_search_key_press), false);

  search_upgrade_progress_bar_.set_margin_top(3);
  search_upgrade_progress_bar_.set_margin_bottom(3);
  search_upgrade_progress_bar_.set_show_text(true);
  // Keeps a show_all on the window from revealing the bar beside the entry; only the start of an
  // upgrade shows it.
  search_upgrade_progress_bar_.set_no_show_all(true);

  left_box_.pack_start(compose_button_, true, true);
  left_box_.pack_end(search_upgrade_progress_bar_, true, true);
  left_box_.pack_end(search_entry_, true, true);
  if (auto* app = Mirel::Application::get_instance(); app && app->get_config())
    set_left_pane_width(app->get_config()->get_messages_pane_position());

  grid_.set_column_spacing(6);
  int column = 0;
  // Each call takes the next column, so the order of the attach calls is the order of the buttons
  // on screen.
  auto attach = [&](Gtk::Widget& w) { grid_.attach(w, column++, 0); };
  struct Plain {
    Gtk::Button& button;
    const char* action;
    std::string tooltip;
    const char* icon;
  };
  for (const Plain& b : {Plain{reply_button_, "MirelReplyToMessage", _("Reply (Ctrl+R, R)"), "mail-reply-sender"},
                         Plain{reply_all_button_, "MirelReplyAllMessage", _("Reply all (Ctrl+Shift+R, Shift+R)"),
                               "mail-reply-all"},
                         Plain{forward_button_, "MirelForwardMessage", _("Forward (Ctrl+Shift+F)"), "mail-forward"}}) {
    decorate(b.button, b.icon, b.tooltip);
    proxy(b.button, b.action);
    attach(b.button);
  }
  attach(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL));
  decorate(archive_button_, "mail-archive", action_tooltip("MirelArchiveMessage"));
  proxy(archive_button_, "MirelArchiveMessage");
  attach(archive_button_);
  decorate(mark_button_, "edit-flag", _("Mark conversation"));
  // The menu buttons are named by what they hold.
  mark_button_.get_accessible()->set_name(_("Mark"));
  proxy(mark_button_, "MirelMarkAsMenuButton");
  // The menu is loaded only if its read action exists. A failed load is logged and leaves the
  // button without a popup.
  if (auto* app = Mirel::Application::get_instance(); app && app->get_ui_manager() && window_action("MirelMarkAsRead")) {
    GError* error = nullptr;
    gtk_ui_manager_add_ui_from_resource(app->get_ui_manager(),
                                        (std::string(kUiDirectory) + "/toolbar_mark_menu.ui").c_str(), &error);
    if (error) {
      HLOG_CRITICAL("%s", error->message);
      g_error_free(error);
    } else if (GtkWidget* menu = gtk_ui_manager_get_widget(app->get_ui_manager(), "/ui/ToolbarMarkMenu")) {
      gtk_menu_button_set_popup(mark_button_.gobj(), menu);
    }
  }
  attach(mark_button_);
  decorate(trash_button_, "edit-delete", action_tooltip("MirelTrashMessage"));
  proxy(trash_button_, "MirelTrashMessage");
  attach(trash_button_);
  attach(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL));
  decorate(move_button_, "mail-move", _("Move conversation"));
  move_button_.get_accessible()->set_name(_("Move"));
  move_button_.set_popup(move_folder_menu_);
  attach(move_button_);
  decorate(label_button_, "tag-new", _("Add label to conversation"));
  label_button_.get_accessible()->set_name(_("Label"));
  label_button_.set_popup(copy_folder_menu_);
  attach(label_button_);

  decorate(undo_button_, "edit-undo", action_tooltip("MirelUndo"));
  proxy(undo_button_, "MirelUndo");
  follow_tooltip(undo_button_, "MirelUndo");
  follow_tooltip(archive_button_, "MirelArchiveMessage");
  follow_tooltip(trash_button_, "MirelTrashMessage");
  // The second handler on this button; only the one for its current action has an effect.
  follow_tooltip(trash_button_, "MirelDeleteMessage");
  decorate(menu_button_, "open-menu", _("Menu"));
  if (auto* app = Mirel::Application::get_instance(); app && app->get_controller()) {
    if (const auto& menu = app->get_controller()->get_app_menu()) menu_button_.set_menu_model(menu);
  }

  pack_start(left_box_);
  pack_start(grid_);
  // Packing from the end starts at the outer edge, so undo lands to the left of the menu button.
  pack_end(menu_button_);
  pack_end(undo_button_);
}

// The actions belong to the application and can outlive the toolbar, so a handler left behind
// would be called with a dead button. All pairs are tried, and a pair that was never connected
// simply matches nothing.
MainToolbar::~MainToolbar() {
  for (const char* name : kChangingTooltips)
    if (GtkAction* action = window_action(name))
      for (Gtk::Widget* button :
           {static_cast<Gtk::Widget*>(&undo_button_), static_cast<Gtk::Widget*>(&archive_button_),
            static_cast<Gtk::Widget*>(&trash_button_)})
        g_signal_handlers_disconnect_matched(action, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                             button->gobj());
  upgrade_start_.disconnect();
  upgrade_finish_.disconnect();
}

// Showing everything brings back a search entry that an upgrade had hidden, so the swap is made
// again if one is running.
void MainToolbar::show_all_vfunc() {
  Gtk::HeaderBar::show_all_vfunc();
  if (search_upgrade_monitor_ && search_upgrade_monitor_->get_is_in_progress()) on_search_upgrade_start();
}

// Enter sends the text at once instead of waiting for the entry's delayed change signal, so the
// same text may be sent twice. Returning false lets the key travel on to the entry.
bool MainToolbar::on_search_key_press(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Escape)
    search_entry_.set_text("");
  else if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter)
    search_text_changed_.emit(search_entry_.get_text());
  return false;
}

// A width of 300 requests 257 for the box. A width of 20 would give -23, which is raised to -1,
// GTK's value for no request. The getter returns the width as passed in.
void MainToolbar::set_left_pane_width(int width) {
  left_pane_width_ = width;
  // A divider kept further left than the toolbar's own buttons leaves the left part its natural width.
  left_box_.set_size_request(std::max(width - 43, -1), -1);
}

void MainToolbar::update_trash_archive_buttons(bool trash, bool archive) {
  const char* name = trash ? "MirelTrashMessage" : "MirelDeleteMessage";
  proxy(trash_button_, name);
  // Set by hand because changing the linked action does not notify a tooltip change. The icon
  // stays the same for both actions.
  set_tooltip(trash_button_, action_tooltip(name));
  archive_button_.set_visible(archive);
}

void MainToolbar::set_search_placeholder_text(const std::string& text) { search_entry_.set_placeholder_text(text); }

// Only a pointer to the header is kept, so it must live until it is removed. Remove one header
// before setting the next, as just the latest is remembered.
void MainToolbar::set_conversation_header(Gtk::HeaderBar& header) {
  grid_.hide();
  conversation_header_ = &header;
  pack_start(header);
}

void MainToolbar::remove_conversation_header() {
  // The pointer is cleared as the header is taken out, so a repeated call only shows the buttons
  // again.
  if (conversation_header_) remove(*std::exchange(conversation_header_, nullptr));
  grid_.show();
}

void MainToolbar::on_search_upgrade_start() {
  int minimum = 0, natural = 0;
  // Measured before hiding, since GTK gives a hidden widget no size. The bar then asks for the
  // entry's minimum width.
  search_entry_.get_preferred_width(minimum, natural);
  search_upgrade_progress_bar_.set_size_request(minimum, -1);
  search_entry_.hide();
  search_upgrade_progress_bar_.show();
}

void MainToolbar::on_search_upgrade_finish() {
  search_entry_.show();
  search_upgrade_progress_bar_.hide();
}

void MainToolbar::on_account_selected(const std::shared_ptr<Mirel::Account>& account) {
  // Puts the entry back first, in case the previous account was in the middle of an upgrade. With
  // no account, that is the state that remains.
  on_search_upgrade_finish();
  upgrade_start_.disconnect();
  upgrade_finish_.disconnect();
  search_upgrade_monitor_.reset();
  if (account) {
    search_upgrade_monitor_ = account->get_search_upgrade_monitor();
    search_upgrade_progress_bar_.set_progress_monitor(search_upgrade_monitor_);
    if (search_upgrade_monitor_) {
      upgrade_start_ =
          search_upgrade_monitor_->signal_start().connect(sigc::mem_fun(*this, &MainToolbar::on_search_upgrade_start));
      upgrade_finish_ = search_upgrade_monitor_->signal_finish().connect(
          sigc::mem_fun(*this, &MainToolbar::on_search_upgrade_finish));
      // An upgrade already running sent its start signal before the connection above, so its state
      // has to be asked for.
      if (search_upgrade_monitor_->get_is_in_progress()) on_search_upgrade_start();
    }
    const std::string nickname = account->get_information()->get_nickname().value_or("");
    search_upgrade_progress_bar_.set_text(Halcyra::format(_("Indexing %s account"), nickname.c_str()));
  }
  // Stored before the placeholder is updated, which reads it.
  account_ = account;
  update_placeholder();
}

void MainToolbar::update_placeholder() {
  auto* app = Mirel::Application::get_instance();
  // Without a controller the count is 0, not 1, so a selected account is still named. With two
  // accounts and the nickname "Work" the entry reads "Search Work"; a single account needs no
  // name.
  const int accounts = app && app->get_controller() ? app->get_controller()->get_num_accounts() : 0;
  if (!account_ || accounts == 1) {
    set_search_placeholder_text(_("Search Mail"));
  } else {
    const std::string nickname = account_->get_information()->get_nickname().value_or("");
    set_search_placeholder_text(Halcyra::format(_("Search %s"), nickname.c_str()));
  }
}
