#include "mail/client/components/main-window.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>

#include <algorithm>
#include <utility>

#include "common/log.h"
#include "mail/client/application/application.h"
#include "mail/client/application/command-line.h"
#include "mail/client/application/configuration.h"
#include "mail/client/conversation-list/conversation-list-cell-renderer.h"
#include "mail/client/conversation-list/formatted-conversation-data.h"
#include "mail/client/dialogs/alert-dialog.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/aggregate-progress-monitor.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/app/email-store/email-store.h"

MainWindow::MainWindow(Mirel::Application& application)
    : application_(application), progress_monitor_(Mirel::AggregateProgressMonitor::create()) {
  // Set, not added: gtkmm lets go of an added window's application once it hides, and a main window
  // closed while the program watches for mail is hidden with the program still running.
  gtk_window_set_application(GTK_WINDOW(gobj()), application.gobj());
  add_events(Gdk::KEY_PRESS_MASK | Gdk::KEY_RELEASE_MASK | Gdk::FOCUS_CHANGE_MASK);
  const auto& config = application.get_config();
  if (config) {
    window_width_ = config->get_window_width();
    window_height_ = config->get_window_height();
    window_maximized_ = config->get_window_maximize();
    messages_paned_.store_in(config->get_settings(), "messages-pane-position");
    // The toolbar's left part lines up with the divider where it is, which may not be where it was kept.
    messages_paned_.property_position().signal_changed().connect(
        [this] { main_toolbar_.set_left_pane_width(messages_paned_.get_position()); });
    // The older single position becomes the side-by-side one; the messages divider moves by as much,
    // so the viewer keeps its width.
    if (config->get_folder_list_pane_position_horizontal() == -1) {
      const int old = config->get_folder_list_pane_position_old();
      config->set_folder_list_pane_position_horizontal(old);
      config->set_messages_pane_position(config->get_messages_pane_position() + old);
    }
    connections_.push_back(config->get_settings()->signal_changed("folder-list-pane-horizontal").connect(
        [this](const Glib::ustring&) { set_folder_pane_layout(); }));
  }
  if (GtkUIManager* ui = application.get_ui_manager())
    gtk_window_add_accel_group(GTK_WINDOW(gobj()), gtk_ui_manager_get_accel_group(ui));
  // The program's settings hold the list's keys; without them the schema is read by the application's id.
  auto settings = config ? config->get_settings() : Gio::Settings::create(Mirel::Application::kApplicationId);
  conversation_list_store_ = ConversationListStore::create(settings);
  if (config) conversation_list_store_->set_clock_format(config->get_clock_format());
  conversation_list_view_ = std::make_unique<ConversationListView>(conversation_list_store_, settings);
  // Letters are the window actions' keys, not a search through the rows.
  conversation_list_view_->set_enable_search(false);
  ConversationCardContext cards;
  cards.settings = settings;
  cards.inspector = Args::inspector;
  if (config) {
    cards.desktop_interface = config->get_desktop_interface()->gobj();
    cards.clock_format = config->get_clock_format();
  }
  cards.show_error = [this](const std::string& primary, const std::string& secondary) {
    Halcyra::spawn(
        [](std::unique_ptr<AlertDialog> dialog) -> Halcyra::Task<void> { co_await dialog->run_async(); }(
            error_dialog_new(this, primary, secondary)),
        "viewer error");
  };
  conversation_viewer_ = std::make_unique<ConversationViewer>(std::move(cards));
  spinner_.set_progress_monitor(progress_monitor_);
  progress_monitor_->add(conversation_list_store_->get_preview_monitor());
  folder_list_.set_actions(application.get_actions());
  folder_list_.get_accessible()->set_name(_("Folders"));
  set_icon_name("internet-mail");

  const auto& engine = Mirel::Engine::get_instance();
  connections_.push_back(
      engine->signal_account_available().connect(sigc::mem_fun(*this, &MainWindow::on_account_available)));
  connections_.push_back(
      engine->signal_account_unavailable().connect(sigc::mem_fun(*this, &MainWindow::on_account_unavailable)));

  build_layout();
  set_folder_pane_layout();
  // The window's first show measures each of its parts (their styles, icons and texts) in one turn of
  // the main loop, some tens of milliseconds; while the account opens they are measured ahead, one a
  // turn, and the show takes what they measured.
  measure_ahead_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &MainWindow::measure_next_part));
}

void MainWindow::call_when_measured(std::function<void()> then) {
  if (!measuring_) {
    then();
    return;
  }
  when_measured_ = std::move(then);
}

bool MainWindow::measure_next_part() {
  if (get_realized() || rows_measured_) {
    measuring_ = false;
    if (auto then = std::exchange(when_measured_, {})) then();
    return false;
  }
  // The title bar's buttons one a turn, then the bar: the first icons load the theme and the image
  // loaders, and the whole bar at once was the longest of these turns.
  std::vector<Gtk::Widget*> parts = main_toolbar_.get_children();
  parts.insert(parts.end(), {&main_toolbar_, &folder_box_, &conversation_list_scrolled_, conversation_viewer_.get()});
  if (measured_parts_ < parts.size()) {
    Gtk::Widget* part = parts[measured_parts_++];
    part->show_all();
    Gtk::Requisition minimum, natural;
    part->get_preferred_size(minimum, natural);
    return true;
  }
  // Then the rows' fonts, one a turn, and last their sizes: the list measures them again at its first
  // style, in the show's turn, and then finds them in the font caches.
  if (FormattedConversationData::load_font(*conversation_list_view_, loaded_fonts_)) {
    ++loaded_fonts_;
    return true;
  }
  ConversationListCellRenderer::style_changed(*conversation_list_view_);
  rows_measured_ = true;
  // A show waiting for the measures comes in a turn of its own.
  if (when_measured_) return true;
  measuring_ = false;
  return false;
}

MainWindow::~MainWindow() {
  measure_ahead_.disconnect();
  for (auto& c : connections_) c.disconnect();
  for (auto& [account, monitors] : account_monitors_) {
    progress_monitor_->remove(monitors.first);
    progress_monitor_->remove(monitors.second);
  }
  on_current_conversations_changed(nullptr);
  progress_monitor_->remove(conversation_list_store_->get_preview_monitor());
}

void MainWindow::build_layout() {
  set_titlebar(main_toolbar_);
  main_toolbar_.set_show_close_button(true);
  set_title(_("Mail"));

  folder_scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  folder_scroll_.set_size_request(100, -1);
  folder_scroll_.add(folder_list_);
  status_bar_.set_size_request(-1, 18);
  status_bar_.set_margin_top(3);
  status_bar_.set_margin_bottom(3);
  status_bar_.set_margin_start(3);
  status_bar_.set_margin_end(3);
  spinner_.set_size_request(-1, 16);
  status_bar_.add(spinner_);
  folder_box_.get_style_context()->add_class("sidebar");
  folder_box_.pack_start(folder_scroll_, true, true);
  folder_box_.pack_start(status_bar_, false, false);

  conversation_list_scrolled_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  conversation_list_scrolled_.set_size_request(250, -1);
  conversation_list_scrolled_.add(*conversation_list_view_);

  folder_paned_.pack1(folder_box_, false, false);
  folder_paned_.pack2(conversation_list_scrolled_, true, false);
  messages_paned_.pack1(folder_paned_, true, false);
  messages_paned_.pack2(*conversation_viewer_, true, false);
  messages_paned_.set_hexpand(true);
  messages_paned_.set_vexpand(true);
  add(messages_paned_);
}

void MainWindow::set_folder_pane_layout() {
  const auto& config = application_.get_config();
  if (!config) return;
  const bool horizontal = config->get_folder_list_pane_horizontal();
  folder_paned_.set_orientation(horizontal ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL);
  folder_paned_.store_in(config->get_settings(),
                         horizontal ? "folder-list-pane-position-horizontal" : "folder-list-pane-position-vertical");
}

StoredPaned::StoredPaned(Gtk::Orientation orientation) : Gtk::Paned(orientation) {
  property_position().signal_changed().connect(sigc::mem_fun(*this, &StoredPaned::on_position_changed));
}

void StoredPaned::store_in(const Glib::RefPtr<Gio::Settings>& settings, const std::string& key) {
  if (settings_) g_settings_unbind(gobj(), "position");
  settings_ = settings;
  key_ = key;
  g_settings_bind(settings_->gobj(), key_.c_str(), gobj(), "position", G_SETTINGS_BIND_GET);
}

void StoredPaned::on_size_allocate(Gtk::Allocation& allocation) {
  allocating_ = true;
  Gtk::Paned::on_size_allocate(allocation);
  allocating_ = false;
}

void StoredPaned::on_position_changed() {
  if (allocating_ || !settings_) return;
  // The setting's own change sets the position too; writing that back would write the file for nothing.
  const int position = get_position();
  if (settings_->get_int(key_) != position) settings_->set_int(key_, position);
}

// The size kept is the whole window's, as its configure events give it; a default size is the part
// inside the frame and title bar the toolkit draws itself, which it adds around that. The frame's width
// is known once the window is realized with its parts shown, as the toolkit measures it at the show.
void MainWindow::show_all_vfunc() {
  if (Gtk::Widget* child = get_child()) child->show_all();
  main_toolbar_.show_all();
  realize();
  int window_min = 0, window_nat = 0, child_min = 0, child_nat = 0, title_min = 0, title_nat = 0;
  const int border = 2 * int(get_border_width());
  Gtk::Widget* child = get_child();
  get_preferred_width(window_min, window_nat);
  if (child) child->get_preferred_width(child_min, child_nat);
  main_toolbar_.get_preferred_width(title_min, title_nat);
  const int frame_width = window_min - std::max(title_min, child_min + border);
  get_preferred_height(window_min, window_nat);
  child_min = 0;
  if (child) child->get_preferred_height(child_min, child_nat);
  const int frame_height = window_min - child_min - border;
  set_default_size(std::max(1, window_width_ - std::max(0, frame_width)),
                   std::max(1, window_height_ - std::max(0, frame_height)));
  if (window_maximized_) maximize();
  Gtk::ApplicationWindow::show_all_vfunc();
}

bool MainWindow::on_configure_event(GdkEventConfigure* event) {
  const auto& config = application_.get_config();
  if (event->width != window_width_) {
    window_width_ = event->width;
    if (config) config->get_settings()->set_int("window-width", window_width_);
  }
  if (event->height != window_height_) {
    window_height_ = event->height;
    if (config) config->get_settings()->set_int("window-height", window_height_);
  }
  return Gtk::ApplicationWindow::on_configure_event(event);
}

bool MainWindow::on_window_state_event(GdkEventWindowState* event) {
  const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (maximized != window_maximized_) {
    window_maximized_ = maximized;
    if (const auto& config = application_.get_config())
      config->get_settings()->set_boolean("window-maximize", window_maximized_);
  }
  return Gtk::ApplicationWindow::on_window_state_event(event);
}

bool MainWindow::search_has_focus() const {
  return const_cast<MainToolbar&>(main_toolbar_).get_search_entry_has_focus();
}

bool MainWindow::on_key_press_event(GdkEventKey* event) {
  if ((event->keyval == GDK_KEY_Shift_L || event->keyval == GDK_KEY_Shift_R) &&
      (event->state & GDK_SHIFT_MASK) == 0 && !search_has_focus())
    on_shift_key_.emit(true);
  // Keys typed ahead on a busy machine arrive together, before the idle that announces what the last
  // one selected: Ctrl+A then A would archive the one conversation selected before.
  if (conversation_list_view_) conversation_list_view_->announce_pending_selection();
  // The focused widget first, so typing in an entry is never taken by an accelerator.
  if (gtk_window_propagate_key_event(GTK_WINDOW(gobj()), event)) return true;
  return Gtk::ApplicationWindow::on_key_press_event(event);
}

bool MainWindow::on_key_release_event(GdkEventKey* event) {
  if ((event->keyval == GDK_KEY_Shift_L || event->keyval == GDK_KEY_Shift_R) && !search_has_focus())
    on_shift_key_.emit(false);
  if (gtk_window_propagate_key_event(GTK_WINDOW(gobj()), event)) return true;
  return Gtk::ApplicationWindow::on_key_release_event(event);
}

bool MainWindow::on_focus_in_event(GdkEventFocus* event) {
  on_shift_key_.emit(false);
  return Gtk::ApplicationWindow::on_focus_in_event(event);
}

bool MainWindow::on_delete_event(GdkEventAny*) {
  const auto& config = application_.get_config();
  if (Args::hidden || (config && config->get_startup_notifications())) {
    hide();
    return true;
  }
  application_.exit(0);
  return true;
}

bool MainWindow::conversation_list_has_scrollbar() {
  auto* bar = conversation_list_scrolled_.get_vscrollbar();
  return bar && bar->get_visible();
}

double MainWindow::get_conversation_list_scroll_position() {
  return conversation_list_scrolled_.get_vadjustment()->get_value();
}

void MainWindow::on_account_available(const std::shared_ptr<Mirel::AccountInformation>& info) {
  try {
    auto account = Mirel::Engine::get_instance()->get_account_instance(info);
    auto& monitors = account_monitors_[account];
    monitors = {account->get_opening_monitor(), account->get_sending_monitor()};
    progress_monitor_->add(monitors.first);
    progress_monitor_->add(monitors.second);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Could not access account progress monitors: %s", e.what().c_str());
  }
}

void MainWindow::on_account_unavailable(const std::shared_ptr<Mirel::AccountInformation>& info) {
  try {
    auto account = Mirel::Engine::get_instance()->get_account_instance(info);
    auto found = account_monitors_.find(account);
    if (found == account_monitors_.end()) return;
    progress_monitor_->remove(found->second.first);
    progress_monitor_->remove(found->second.second);
    account_monitors_.erase(found);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Could not access account progress monitors: %s", e.what().c_str());
  }
}

void MainWindow::on_folder_selected(const std::shared_ptr<Mirel::Folder>& folder) {
  if (folder_progress_) progress_monitor_->remove(std::exchange(folder_progress_, nullptr));
  if (folder) {
    folder_progress_ = folder->get_opening_monitor();
    if (folder_progress_) progress_monitor_->add(folder_progress_);
  }
  current_folder_ = folder;
  conversation_viewer_->on_folder_selected(folder);
}

void MainWindow::on_current_conversations_changed(const std::shared_ptr<Mirel::App::ConversationMonitor>& monitor) {
  monitor_connections_.clear();
  if (monitor) {
    auto count = [this, m = monitor.get()] { conversation_viewer_->on_conversation_count_changed(m->get_conversation_count()); };
    monitor_connections_ += monitor->signal_conversations_added().connect([count](const auto&) { count(); });
    monitor_connections_ += monitor->signal_conversation_removed().connect([count](const auto&) { count(); });
    monitor_connections_ += monitor->signal_scan_completed().connect(count);
    monitor_connections_ += monitor->signal_seed_completed().connect([this] { conversation_viewer_->on_list_ready(); });
  }
  conversation_list_store_->set_conversation_monitor(monitor);
  conversation_list_view_->set_conversation_monitor(monitor);
  if (conversation_monitor_progress_) progress_monitor_->remove(std::exchange(conversation_monitor_progress_, nullptr));
  if (monitor) progress_monitor_->add(conversation_monitor_progress_ = monitor->get_progress_monitor());
}
