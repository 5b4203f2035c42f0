/*
 * Runs one terminal window from construction to self-deletion. init() loads the saved state,
 * queues the first tabs and builds the widgets; new_tab() later puts a terminal in a scrolled page
 * and starts its program or shell. Notebook signals then keep terminals and current_terminal in
 * step with the tabs. Closing a tab or the window first asks about a foreground process through
 * ask(), and a confirmed answer repeats the close. Terminals kept for restoring sit in
 * restorable_terminals_, which holds a reference to each. Losing the last tab hides the window,
 * and hiding schedules its deletion.
 */
#include "apps/terminal/src/halcyra-terminal-window.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gdkmm/screen.h>
#include <giomm/settingsschemasource.h>
#include <glib/gi18n-lib.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/settings.h>

#include "apps/terminal/src/foreground-process-dialog.h"
#include "apps/terminal/src/halcyra-terminal-app.h"
#include "apps/terminal/src/settings.h"
#include "apps/terminal/src/terminal-widget.h"
#include "common/log.h"

namespace Halcyra::Terminal {

unsigned HalcyraTerminalWindow::geometry_delay_ms = 400;

namespace {

std::string current_dir() { return Glib::get_current_dir(); }

std::string default_location() {
  if (auto dir = HalcyraTerminalApp::working_directory) return *dir;
  return current_dir();
}

// Tries the font setting, then the desktop's monospace font, then "Monospace 10". The caller owns
// the result and must free it with pango_font_description_free().
PangoFontDescription* make_term_font() {
  Glib::ustring font = settings->font.get();
  if (font.empty()) {
    auto source = Gio::SettingsSchemaSource::get_default();
    // Gio aborts the process when asked for a schema that is not installed, so its presence is
    // checked first.
    if (source && source->lookup("org.gnome.desktop.interface", true))
      font = Gio::Settings::create("org.gnome.desktop.interface")->get_string("monospace-font-name");
  }
  if (font.empty()) font = "Monospace 10";
  return pango_font_description_from_string(font.c_str());
}

}  // namespace

HalcyraTerminalWindow* HalcyraTerminalWindow::create(HalcyraTerminalApp& app, bool recreate_tabs) {
  return new HalcyraTerminalWindow(app, recreate_tabs, true);
}

HalcyraTerminalWindow* HalcyraTerminalWindow::create_with_coords(HalcyraTerminalApp& app, int x, int y,
                                                                 bool recreate_tabs) {
  // Passing false for restore_position keeps the saved position from competing with the
  // coordinates given here.
  auto* w = new HalcyraTerminalWindow(app, recreate_tabs, false);
  w->move(x, y);
  return w;
}

HalcyraTerminalWindow* HalcyraTerminalWindow::create_with_working_directory(HalcyraTerminalApp& app,
                                                                            const std::string& location,
                                                                            bool recreate_tabs) {
  auto* w = new HalcyraTerminalWindow(app, recreate_tabs, true);
  w->new_tab(location);
  return w;
}

HalcyraTerminalWindow::HalcyraTerminalWindow(HalcyraTerminalApp& app, bool recreate_tabs,
                                             bool restore_position)
    : app_(&app), search_toolbar_(*this) {
  // Closed windows go once GTK is done with them.
  signal_hide().connect([this] {
    // A second hide before the idle runs must not queue a second delete.
    if (deleting_) return;
    deleting_ = true;
    Glib::signal_idle().connect_once([self = this] { delete self; });
  });
  init(recreate_tabs, restore_position);
}

HalcyraTerminalWindow::~HalcyraTerminalWindow() {
  // A geometry save may still be pending, and it must not run on a destroyed window.
  timer_window_state_change_.disconnect();
  on_destroy_window();
  if (term_font_) pango_font_description_free(term_font_);
}

// The order matters: restore_saved_state() fills saved_tabs_, which open_tabs() reads. open_tabs()
// only queues its tabs, so they are created after term_font_ is set and the notebook signals are
// connected further down.
void HalcyraTerminalWindow::init(bool recreate_tabs, bool restore_position) {
  set_icon_name("utilities-terminal");
  gtk_window_set_application(gobj(), GTK_APPLICATION(app_->gobj()));
  Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = true;
  // A visual with an alpha channel lets the terminal background be translucent. It has to be set
  // before the window is realized, hence well ahead of show_all(); screens without one keep the
  // default.
  if (auto visual = get_screen()->get_rgba_visual())
    gtk_widget_set_visual(GTK_WIDGET(gobj()), visual->gobj());
  set_title(_("Terminal"));
  restore_saved_state();
  if (recreate_tabs) open_tabs();
  setup_actions();
  setup_ui();
  // Only once the header bar has made the window draw its own frame does a move place it where the
  // saved position, read back from that frame, says; before, every start would shift it by the frame.
  if (restore_position) restore_saved_position();
  show_all();
  search_revealer_.set_reveal_child(false);
  term_font_ = make_term_font();
  // These are the minimums the latest new_tab() in any window stored on the application, so a new
  // window starts with them before it has a terminal to measure.
  set_size_request(app_->minimum_width, app_->minimum_height);
  search_button.signal_toggled().connect(sigc::mem_fun(*this, &HalcyraTerminalWindow::on_toggle_search));
  signal_configure_event().connect(sigc::mem_fun(*this, &HalcyraTerminalWindow::on_window_state_change),
                                   false);
}

void HalcyraTerminalWindow::setup_ui() {
  auto* header = Gtk::make_managed<Gtk::HeaderBar>();
  header->set_show_close_button(true);
  header->get_style_context()->add_class("compact");
  search_button.set_image(*Gtk::make_managed<Gtk::Image>("edit-find-symbolic", Gtk::ICON_SIZE_SMALL_TOOLBAR));
  search_button.get_style_context()->add_class("flat");
  search_button.set_tooltip_text(_("Find\u2026"));
  header->pack_end(search_button);
  set_titlebar(*header);

  search_revealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  search_revealer_.add(search_toolbar_);
  grid_.attach(search_revealer_, 0, 0, 1, 1);
  grid_.attach(notebook, 0, 1, 1, 1);
  notebook.set_hexpand(true);
  notebook.set_vexpand(true);

  set_copy_sensitive(false);

  // These handlers must be connected before the first insert_tab(), because on_tab_added() is what
  // enters a terminal into the terminals list.
  notebook.signal_tab_added().connect(sigc::mem_fun(*this, &HalcyraTerminalWindow::on_tab_added));
  notebook.signal_tab_removed().connect(sigc::mem_fun(*this, &HalcyraTerminalWindow::on_tab_removed));
  notebook.signal_tab_switched().connect(sigc::mem_fun(*this, &HalcyraTerminalWindow::on_switch_page));
  notebook.signal_tab_moved().connect(sigc::mem_fun(*this, &HalcyraTerminalWindow::on_tab_moved));
  notebook.signal_tab_reordered().connect(sigc::mem_fun(*this, &HalcyraTerminalWindow::on_tab_reordered));
  notebook.signal_tab_restored().connect(sigc::mem_fun(*this, &HalcyraTerminalWindow::on_tab_restored));
  notebook.signal_tab_duplicated().connect(sigc::mem_fun(*this, &HalcyraTerminalWindow::on_tab_duplicated));
  notebook.signal_close_tab_requested().connect(
      sigc::mem_fun(*this, &HalcyraTerminalWindow::on_close_tab_requested));
  notebook.signal_new_tab_requested().connect(sigc::mem_fun(*this, &HalcyraTerminalWindow::action_new_tab));

  notebook.set_allow_new_window(true);
  notebook.set_allow_duplication(true);
  save_exited_tabs_at_creation_ = settings->save_exited_tabs.get();
  notebook.set_allow_restoring(save_exited_tabs_at_creation_);
  notebook.set_max_restorable_tabs(5);
  notebook.set_group_name("halcyra-terminal");
  notebook.set_can_focus(false);
  notebook.set_tab_bar_behavior(settings->tab_bar_behavior.get());

  add(grid_);
  // Connected ahead of the default handler, so on_key_press() sees a key before GTK passes it on
  // to the focused terminal.
  signal_key_press_event().connect(sigc::mem_fun(*this, &HalcyraTerminalWindow::on_key_press), false);
}

// The empty location has no effect here, since new_tab() uses the location only when there is no
// command.
void HalcyraTerminalWindow::add_tab_with_command(const std::string& command) { new_tab("", command); }
void HalcyraTerminalWindow::add_tab_with_working_directory(const std::string& location) { new_tab(location); }
void HalcyraTerminalWindow::run_program_term(const std::string& program) { add_tab_with_command(program); }

// An empty location means default_location(). The shell is started from an idle callback by
// active_shell(), while a command is spawned before this method returns.
void HalcyraTerminalWindow::new_tab(const std::string& location_in,
                                    const std::optional<std::string>& command) {
  const std::string location = location_in.empty() ? default_location() : location_in;
  auto* t = TerminalWidget::create(*this);
  vte_terminal_set_scrollback_lines(t->vte(), settings->scrollback_lines.get());
  t->set_hexpand(true);
  t->set_vexpand(true);
  auto tab = create_tab(_("Terminal"), {}, *t);
  t->signal_child_exited().connect([t] {
    // term_ps() marks the terminal as killed, so an exit caused by closing does not ask for
    // another close. Only a program or shell that ended by itself closes its tab here.
    if (t->get_killed()) return;
    if (auto current = t->tab.lock()) current->close();
  });
  vte_terminal_set_font(t->vte(), term_font_);

  // The minimum size is half of an 80 by 24 terminal. With cells of 9 by 18 pixels that is 720 / 2
  // = 360 wide and 432 / 2 = 216 high.
  const int width = static_cast<int>(t->calculate_width(80) / 2);
  const int height = static_cast<int>(t->calculate_height(24) / 2);
  set_size_request(width, height);
  app_->minimum_width = width;
  app_->minimum_height = height;

  // Resize steps of one character cell make interactive resizing go by whole columns and rows.
  GdkGeometry hints{};
  hints.width_inc = static_cast<int>(vte_terminal_get_char_width(t->vte()));
  hints.height_inc = static_cast<int>(vte_terminal_get_char_height(t->vte()));
  gtk_window_set_geometry_hints(gobj(), nullptr, &hints, GDK_HINT_RESIZE_INC);

  notebook.insert_tab(tab, -1);
  notebook.set_current(tab);
  t->grab_focus();

  if (command)
    t->run_program(*command);
  else
    t->active_shell(location);
}

// Wraps the terminal in a new scrolled window and makes that the tab's page. It serves both new
// terminals and restored ones, and leaves the terminal's reference count balanced.
std::shared_ptr<HalcyraTerminalWindow::Tab> HalcyraTerminalWindow::create_tab(
    const Glib::ustring& label, const Glib::RefPtr<Gio::Icon>& icon, TerminalWidget& terminal) {
  // A restored terminal still sits in the page of its closed tab.
  if (auto* parent = terminal.get_parent()) {
    // Removing the widget drops the old container's reference; this extra one keeps the terminal
    // alive until the new scrolled window has taken it.
    terminal.reference();
    parent->remove(terminal);
  } else {
    terminal.reference();
  }
  // Sharing the terminal's own adjustment ties the scroll bar to its scrollback.
  GtkAdjustment* vadjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(terminal.vte()));
  auto* scrolled = Glib::wrap(GTK_SCROLLED_WINDOW(gtk_scrolled_window_new(nullptr, vadjustment)));
  Gtk::manage(scrolled);
  scrolled->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scrolled->add(terminal);
  terminal.unreference();
  scrolled->show_all();
  auto tab = Tab::create(label, icon, *scrolled);
  // The terminal finds its tab through this link, to update the label and to close it when the
  // child exits; users of it must lock() and expect nothing if the tab has gone.
  terminal.tab = tab;
  tab->set_ellipsize_mode(Pango::ELLIPSIZE_START);
  return tab;
}

// Relies on the page layout built by create_tab(). Returns null for a page that is not a scrolled
// window holding a terminal, so callers have to check.
TerminalWidget* HalcyraTerminalWindow::get_term_widget(const Tab& tab) {
  auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(&tab.get_page());
  return scrolled ? dynamic_cast<TerminalWidget*>(scrolled->get_child()) : nullptr;
}

void HalcyraTerminalWindow::on_tab_added(std::shared_ptr<Tab> tab) {
  auto* t = get_term_widget(*tab);
  if (!t) return;
  terminals.push_back(t);
  // A tab that came from another window still points to that one; this rebinds its window,
  // application and context menu.
  t->set_terminal_window(*this);
}

void HalcyraTerminalWindow::on_tab_removed(std::shared_ptr<Tab> tab) {
  auto* t = get_term_widget(*tab);
  std::erase(terminals, t);
  if (current_terminal == t) current_terminal = nullptr;
  // hide() leads to the deferred delete set up in the constructor, so the window outlives this
  // handler.
  if (notebook.get_n_tabs() == 0) hide();
}

void HalcyraTerminalWindow::on_switch_page(std::shared_ptr<Tab>, std::shared_ptr<Tab> new_tab) {
  if (!new_tab) return;
  auto* t = get_term_widget(*new_tab);
  if (!t) return;
  current_terminal = t;
  const char* title = vte_terminal_get_window_title(t->vte());
  set_title(title ? title : "");
  // Clears a finished-command mark.
  new_tab->set_icon({});
  new_tab->get_page().grab_focus();
  t->grab_focus();
}

void HalcyraTerminalWindow::on_tab_reordered(std::shared_ptr<Tab>, int) {
  if (current_terminal) current_terminal->grab_focus();
}

// Moves the tab in an idle callback, after the notebook has finished emitting the signal.
// track_obj drops the callback if this window is destroyed first.
void HalcyraTerminalWindow::on_tab_moved(std::shared_ptr<Tab> tab, int x, int y) {
  Glib::signal_idle().connect_once(sigc::track_obj(
      [this, tab, x, y] {
        // The new window is created without tabs of its own, so the moved one is its first. If
        // removing the tab empties this window, the window is only hidden now and deleted from a
        // later idle, so the remaining lines can still run.
        auto* moved = app_->new_window_with_coords(x, y, false);
        notebook.remove_tab(tab);
        moved->notebook.insert_tab(tab, -1);
        moved->notebook.set_current(tab);
        moved->current_terminal = get_term_widget(*tab);
      },
      *this));
}

void HalcyraTerminalWindow::on_tab_duplicated(std::shared_ptr<Tab> tab) {
  // get_shell_location() returns an empty string when the shell's directory cannot be read, and
  // new_tab() then falls back to the default location.
  if (auto* t = get_term_widget(*tab)) new_tab(t->get_shell_location());
}

// Returns true to let the tab close and false to keep it. A busy terminal gets false and a
// question; agreeing kills the foreground process, marks the terminal in confirmed_ and closes the
// tab again, and the mark lets that second request pass.
bool HalcyraTerminalWindow::on_close_tab_requested(std::shared_ptr<Tab> tab) {
  auto* t = get_term_widget(*tab);
  if (!t) return true;
  if (!confirmed_.count(t) && t->has_foreground_process()) {
    if (pending_dialog_) return false;
    // The tab may disappear while the question is open, so the answer holds only a weak pointer
    // and does nothing if it has expired.
    std::weak_ptr<Tab> weak = tab;
    ask(ForegroundProcessDialog::create(), [this, weak](int response) {
      auto tab = weak.lock();
      auto* t = tab ? get_term_widget(*tab) : nullptr;
      if (!t || response != ForegroundProcessDialog::CONFIRM) return;
      t->kill_fg();
      confirmed_.insert(t);
      tab->close();
    });
    return false;
  }
  confirmed_.erase(t);
  if (!t->get_child_has_exited()) {
    // The last tab is not kept for restoring, as its removal closes the window; its child is ended
    // instead.
    if (notebook.get_n_tabs() >= 2 && settings->save_exited_tabs.get())
      make_restorable(tab);
    else
      t->term_ps();
  }
  // The closing tab is still counted here, so 1 means the window is about to be empty and no
  // directories should be reopened next time.
  if (notebook.get_n_tabs() == 1) reset_saved_tabs();
  return true;
}

// Keeps the terminal and its child running after the tab closes. The map owns one reference, given
// up either when the tab is restored, when its restore entry is dropped, or when the window is
// destroyed.
void HalcyraTerminalWindow::make_restorable(const std::shared_ptr<Tab>& tab) {
  auto* t = get_term_widget(*tab);
  // Out of this list, the terminal no longer counts in the busy check or the saved directories
  // when the window closes.
  std::erase(terminals, t);
  t->reference();
  restorable_terminals_[t->terminal_id] = t;
  tab->set_restore_data(t->terminal_id);
  tab->dropped_callback = [this, id = t->terminal_id] {
    auto it = restorable_terminals_.find(id);
    // The entry is already gone if the tab was restored, and its terminal must then be left
    // running.
    if (it == restorable_terminals_.end()) return;
    it->second->term_ps();
    it->second->unreference();
    restorable_terminals_.erase(it);
  };
}

void HalcyraTerminalWindow::on_tab_restored(const Glib::ustring& label, const std::string& restore_key,
                                            Glib::RefPtr<Gio::Icon> icon) {
  auto it = restorable_terminals_.find(restore_key);
  if (it == restorable_terminals_.end()) return;
  TerminalWidget* t = it->second;
  // The new page must hold the terminal before the map's reference is released below, or that
  // release could destroy it.
  auto tab = create_tab(label, icon, *t);
  restorable_terminals_.erase(it);
  t->unreference();
  notebook.insert_tab(tab, -1);
  notebook.set_current(tab);
  t->grab_focus();
}

void HalcyraTerminalWindow::on_destroy_window() {
  for (auto& [id, t] : restorable_terminals_) {
    t->term_ps();
    t->unreference();
  }
  restorable_terminals_.clear();
}

void HalcyraTerminalWindow::restore_saved_state() {
  saved_tabs_ = saved_state->tabs.get();
  set_default_size(saved_state->window_width.get(), saved_state->window_height.get());
  switch (saved_state->window_state.get()) {
    case HalcyraTerminalWindowState::MAXIMIZED:
      maximize();
      break;
    case HalcyraTerminalWindowState::FULLSCREEN:
      fullscreen();
      is_fullscreen_ = true;
      break;
    case HalcyraTerminalWindowState::NORMAL:
      break;
  }
}

void HalcyraTerminalWindow::restore_saved_position() {
  int x = saved_state->opening_x.get();
  int y = saved_state->opening_y.get();
  // A -1 in either coordinate means no saved position, and the window is centred by size: 1920
  // pixels of monitor and 800 of window give x = (1920 - 800) / 2 = 560.
  if (x == -1 || y == -1) {
    Gdk::Rectangle area;
    get_screen()->get_display()->get_monitor(0)->get_geometry(area);
    x = (area.get_width() - saved_state->window_width.get()) / 2;
    y = (area.get_height() - saved_state->window_height.get()) / 2;
  }
  move(x, y);
}

// Each configure event restarts the timer, so a drag that sends dozens of them leads to one save,
// once they have paused for geometry_delay_ms. Returning false passes the event on.
bool HalcyraTerminalWindow::on_window_state_change(GdkEventConfigure*) {
  timer_window_state_change_.disconnect();
  timer_window_state_change_ = Glib::signal_timeout().connect(
      sigc::mem_fun(*this, &HalcyraTerminalWindow::save_geometry), geometry_delay_ms);
  return false;
}

bool HalcyraTerminalWindow::save_geometry() {
  if (auto gdk_window = get_window()) {
    const auto state = gdk_window->get_state();
    HalcyraTerminalWindowState saved = HalcyraTerminalWindowState::NORMAL;
    if ((state & Gdk::WINDOW_STATE_MAXIMIZED) != Gdk::WindowState(0))
      saved = HalcyraTerminalWindowState::MAXIMIZED;
    else if ((state & Gdk::WINDOW_STATE_FULLSCREEN) != Gdk::WindowState(0))
      saved = HalcyraTerminalWindowState::FULLSCREEN;
    saved_state->window_state = saved;
    // The size is stored only in the normal state, so the size of a maximized or fullscreen window
    // does not replace the one to return to.
    if (saved == HalcyraTerminalWindowState::NORMAL) {
      int width = 0, height = 0;
      get_size(width, height);
      saved_state->window_width = width;
      saved_state->window_height = height;
    }
  }
  int x = 0, y = 0;
  get_position(x, y);
  saved_state->opening_x = x;
  saved_state->opening_y = y;
  // Returning false makes the timeout fire once.
  return false;
}

// Missing directories are blanked rather than erased, so the list keeps at least one element and
// front() is valid. With "/a", a missing one and "/b", two tabs open; with none left, one opens at
// the default location.
void HalcyraTerminalWindow::open_tabs() {
  std::vector<std::string> list;
  if (settings->remember_tabs.get()) {
    for (auto& t : saved_tabs_) list.push_back(t);
    if (list.empty()) list.push_back(Glib::get_home_dir());
  } else {
    list.push_back(default_location());
  }
  bool any = false;
  for (auto& entry : list) {
    if (entry.empty() || !Glib::file_test(entry, Glib::FILE_TEST_EXISTS))
      entry.clear();
    else
      any = true;
  }
  if (!any) list.front() = default_location();
  for (const auto& entry : list) {
    if (entry.empty()) continue;
    // Priority 300 is GLib's low idle priority, so pending drawing goes first. Callbacks of equal
    // priority run in the order added, which keeps the tab order.
    Glib::signal_idle().connect_once(sigc::track_obj([this, entry] { new_tab(entry); }, *this), 300);
  }
}

void HalcyraTerminalWindow::reset_saved_tabs() { saved_state->tabs = std::vector<Glib::ustring>{}; }

// Returns true to stop the close and false to let it go on. Busy terminals are asked about one at
// a time: each confirmation calls close(), which comes back here and skips those in confirmed_.
// Two busy tabs therefore mean two questions.
bool HalcyraTerminalWindow::on_delete_event(GdkEventAny*) {
  if (pending_dialog_) return true;
  for (auto* t : terminals) {
    if (confirmed_.count(t) || !t->has_foreground_process()) continue;
    ask(ForegroundProcessDialog::create_before_close(), [this, t](int response) {
      // The captured terminal may have gone while the dialog was open, so it is looked up by
      // address before being used. A refusal forgets earlier confirmations, and the next attempt
      // to close starts afresh.
      if (response != ForegroundProcessDialog::CONFIRM ||
          std::find(terminals.begin(), terminals.end(), t) == terminals.end()) {
        confirmed_.clear();
        return;
      }
      t->kill_fg();
      confirmed_.insert(t);
      close();
    });
    return true;
  }
  std::vector<Glib::ustring> locations;
  // The directories are read from the running shells' /proc entries, so they must be collected
  // before term_ps() ends those shells.
  for (auto* t : terminals) locations.push_back(t->get_shell_location());
  for (auto* t : terminals) t->term_ps();
  saved_state->tabs = locations;
  confirmed_.clear();
  return false;
}

void HalcyraTerminalWindow::ask(std::unique_ptr<Gtk::MessageDialog> dialog,
                                std::function<void(int)> answered) {
  pending_dialog_ = std::move(dialog);
  pending_dialog_->signal_response().connect([this, answered](int response) {
    // pending_dialog_ is emptied before the answer is handled, because the answer may call
    // close(), which refuses while a dialog is pending and may itself need ask() for the next
    // terminal.
    std::shared_ptr<Gtk::MessageDialog> done(std::move(pending_dialog_));
    done->hide();
    // Not destroyed inside its own emission.
    Glib::signal_idle().connect_once([done] {});
    answered(response);
  });
  pending_dialog_->present();
}

}  // namespace Halcyra::Terminal
