// The window's command layer: named actions with accelerators on a UI manager, copy and the checked
// paste, search, and the window's own keys. The action and UI-manager types are deprecated toolkit
// types that this layer is built on; they stay in this file.
#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/menu.h>
#include <gtkmm/messagedialog.h>

#include "apps/terminal/src/halcyra-terminal-app.h"
#include "apps/terminal/src/halcyra-terminal-window.h"
#include "apps/terminal/src/settings.h"
#include "apps/terminal/src/terminal-widget.h"
#include "apps/terminal/src/unsafe-paste-dialog.h"
#include "common/log.h"

namespace Halcyra::Terminal {

namespace {

// MenuItemTool names every action setup_actions makes, which gives the UI manager menu items to
// bind the accelerators through, also for actions that AppMenu leaves out. The action attributes
// must match the names there to the letter, and get_app_menu looks AppMenu up by its path.
const char* const UI_DESCRIPTION =
    "<ui>"
    "  <popup name='MenuItemTool'>"
    "    <menuitem name='New window' action='New window'/>"
    "    <menuitem name='New tab' action='New tab'/>"
    "    <menuitem name='CloseTab' action='CloseTab'/>"
    "    <menuitem name='Copy' action='Copy'/>"
    "    <menuitem name='Paste' action='Paste'/>"
    "    <menuitem name='Select All' action='Select All'/>"
    "    <menuitem name='Search' action='Search'/>"
    "    <menuitem name='About' action='About'/>"
    "    <menuitem name='NextTab' action='NextTab'/>"
    "    <menuitem name='PreviousTab' action='PreviousTab'/>"
    "    <menuitem name='ZoomIn' action='ZoomIn'/>"
    "    <menuitem name='ZoomOut' action='ZoomOut'/>"
    "    <menuitem name='Fullscreen' action='Fullscreen'/>"
    "  </popup>"
    "  <popup name='AppMenu'>"
    "    <menuitem name='Copy' action='Copy'/>"
    "    <menuitem name='Paste' action='Paste'/>"
    "    <menuitem name='Select All' action='Select All'/>"
    "    <menuitem name='Search' action='Search'/>"
    "  </popup>"
    "</ui>";

// A plain substring test, case sensitive: `sudo ls` with blanks around it is trimmed and matches,
// and so does `visudo`. Text of nothing but whitespace gives false.
bool contains_sudo(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return false;
  const auto last = text.find_last_not_of(" \t\n\r\f\v");
  return text.substr(first, last - first + 1).find("sudo") != std::string::npos;
}

}  // namespace

// Builds in order of need: the actions first, because update_context_menu's callback looks up
// Paste among them, then the clipboard, then the UI manager that ties the actions to the menus.
// The effects read current_terminal when they run, so a tab switch needs no rewiring.
void HalcyraTerminalWindow::setup_actions() {
  main_actions = Gtk::ActionGroup::create("MainActionGroup");
  gtk_action_group_set_translation_domain(main_actions->gobj(), "halcyra-terminal");
  auto add = [this](const char* name, const char* icon, const Glib::ustring& label, const char* accel,
                    const Glib::ustring& tooltip, std::function<void()> effect) {
    auto action = Gtk::Action::create_with_icon_name(name, icon ? icon : "", label, tooltip);
    if (!icon) action->set_icon_name("");
    if (accel)
      main_actions->add(action, Gtk::AccelKey(accel), std::move(effect));
    else
      main_actions->add(action, std::move(effect));
  };
  // Letters are bound with Shift added, which leaves the plain Control keys to the program in the
  // terminal; on_key_press takes some of those when natural_copy_paste is on.
  add("CloseTab", "gtk-close", _("Close"), "<Control><Shift>w", _("Close"), [this] { action_close_tab(); });
  add("New window", "window-new", _("New Window"), "<Control><Shift>n", _("Open a new window"),
      [this] { app_->new_window(); });
  add("New tab", "gtk-new", _("New Tab"), "<Control><Shift>t", _("Create a new tab"),
      [this] { action_new_tab(); });
  add("Copy", "gtk-copy", _("Copy"), "<Control><Shift>c", _("Copy the selected text"),
      [this] { action_copy(); });
  add("Search", "edit-find", _("Find\u2026"), "<Control><Shift>f",
      _("Search for a given string in the terminal"),
      [this] { search_button.set_active(!search_button.get_active()); });
  add("Paste", "gtk-paste", _("Paste"), "<Control><Shift>v", _("Paste some text"),
      [this] { action_paste(); });
  add("Select All", "gtk-select-all", _("Select All"), "<Control><Shift>a",
      _("Select all the text in the terminal"), [this] {
        if (current_terminal) vte_terminal_select_all(current_terminal->vte());
      });
  add("About", "gtk-about", _("About"), nullptr, _("Show about window"), [this] { app_->show_about(*this); });
  add("NextTab", nullptr, _("Next Tab"), "<Control><Shift>Right", _("Go to next tab"),
      [this] { notebook.next_page(); });
  add("PreviousTab", nullptr, _("Previous Tab"), "<Control><Shift>Left", _("Go to previous tab"),
      [this] { notebook.previous_page(); });
  add("ZoomIn", "gtk-zoom-in", _("Zoom in"), "<Control>plus", _("Zoom in"), [this] {
    if (current_terminal) current_terminal->increment_size();
  });
  add("ZoomOut", "gtk-zoom-out", _("Zoom out"), "<Control>minus", _("Zoom out"), [this] {
    if (current_terminal) current_terminal->decrement_size();
  });
  add("Fullscreen", "gtk-fullscreen", _("Fullscreen"), "F11", _("Toggle/Untoggle fullscreen"),
      [this] { action_fullscreen(); });

  clipboard_ = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
  update_context_menu();
  connections_ +=
      clipboard_->signal_owner_change().connect([this](GdkEventOwnerChange*) { update_context_menu(); });

  ui = Gtk::UIManager::create();
  try {
    ui->add_ui_from_string(UI_DESCRIPTION);
  } catch (const Glib::Error& e) {
    HLOG_FATAL("Couldn't load the UI: %s", e.what().c_str());
  }
  // The manager's accelerators fire only in a window that carries its accel group.
  add_accel_group(ui->get_accel_group());
  ui->insert_action_group(main_actions, 0);
  // The manager otherwise builds its widgets when idle; this builds them now, so that get_app_menu
  // finds the menu at once.
  ui->ensure_update();
}

// Null until setup_actions has made `ui`. The menu belongs to the UI manager, so callers must not
// delete it.
Gtk::Menu* HalcyraTerminalWindow::get_app_menu() {
  return ui ? dynamic_cast<Gtk::Menu*>(ui->get_widget("/AppMenu")) : nullptr;
}

void HalcyraTerminalWindow::set_copy_sensitive(bool sensitive) {
  if (auto action = main_actions ? main_actions->get_action("Copy") : Glib::RefPtr<Gtk::Action>())
    action->set_sensitive(sensitive);
}

// The targets arrive in a callback, so the flag and the Paste action may change after this
// returns. Text or URIs enable Paste, but only text sets clipboard_has_text_: copied files offered
// as text/uri-list alone enable the menu entry, while on_key_press does not claim Ctrl+V for them.
void HalcyraTerminalWindow::update_context_menu() {
  clipboard_->request_targets([this](const std::vector<Glib::ustring>& targets) {
    std::vector<GdkAtom> atoms;
    for (auto& t : targets) atoms.push_back(gdk_atom_intern(t.c_str(), false));
    clipboard_has_text_ =
        !atoms.empty() && gtk_targets_include_text(atoms.data(), static_cast<int>(atoms.size()));
    const bool usable =
        clipboard_has_text_ ||
        (!atoms.empty() && gtk_targets_include_uri(atoms.data(), static_cast<int>(atoms.size())));
    if (auto action = main_actions->get_action("Paste")) action->set_sensitive(usable);
  });
}

// A set link_uri goes before the selection, which is copied as plain text.
void HalcyraTerminalWindow::action_copy() {
  if (!current_terminal) return;
  if (current_terminal->link_uri)
    clipboard_->set_text(*current_terminal->link_uri);
  else
    vte_terminal_copy_clipboard_format(current_terminal->vte(), VTE_FORMAT_TEXT);
}

// Only asks for the text; on_get_text gets it later. The request is on the heap because the C
// callback takes a bare pointer; GTK calls it once, with null text on failure, and the unique_ptr
// there frees it.
void HalcyraTerminalWindow::action_paste() {
  struct Request {
    HalcyraTerminalWindow* window;
    std::weak_ptr<int> alive;
  };
  gtk_clipboard_request_text(
      clipboard_->gobj(),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        // The window may have closed while the clipboard owner answered.
        if (!request->alive.expired()) request->window->on_get_text(text);
      },
      new Request{this, alive_});
}

// With the alert off, or unsafe_ignored set, the terminal does its own paste and `text` is not
// looked at. Otherwise null and invalid UTF-8 are dropped, text containing sudo waits for an
// answer, and the rest is pasted at once.
void HalcyraTerminalWindow::on_get_text(const char* text) {
  if (!current_terminal) return;
  if (!settings->unsafe_paste_alert.get() || unsafe_ignored) {
    vte_terminal_paste_clipboard(current_terminal->vte());
    return;
  }
  if (!text) return;
  if (!g_utf8_validate(text, -1, nullptr)) {
    HLOG_WARNING("Dropping invalid UTF-8 paste");
    return;
  }
  // What was checked is what gets pasted, even if the clipboard changes meanwhile; the paste goes
  // through the terminal's bracketed-paste handling like its own.
  std::string checked = text;
  if (contains_sudo(checked)) {
    // One question at a time: a paste that would ask while pending_dialog_ is set is dropped.
    if (pending_dialog_) return;
    // The lambda holds its own copy, since `text` is valid only during the clipboard callback.
    // current_terminal is tested and read at answer time, so the paste goes to the terminal that
    // is current then.
    ask(std::make_unique<UnsafePasteDialog>(*this), [this, checked](int response) {
      if (response == UnsafePasteDialog::DONT_PASTE || !current_terminal) return;
      vte_terminal_paste_text(current_terminal->vte(), checked.c_str());
    });
    return;
  }
  vte_terminal_paste_text(current_terminal->vte(), checked.c_str());
}

void HalcyraTerminalWindow::on_toggle_search() {
  const bool active = search_button.get_active();
  search_revealer_.set_reveal_child(active);
  if (active) {
    search_toolbar_.grab_focus();
  } else {
    search_toolbar_.signal_clear().emit();
    if (current_terminal) current_terminal->grab_focus();
  }
}

void HalcyraTerminalWindow::action_new_tab() {
  if (settings->follow_last_tab.get() && current_terminal)
    new_tab(current_terminal->get_shell_location());
  else
    new_tab(Glib::get_home_dir());
}

void HalcyraTerminalWindow::action_close_tab() {
  if (auto tab = notebook.get_current()) tab->close();
  // Read afresh, since closing the tab may have changed current_terminal or left it null.
  if (current_terminal) current_terminal->grab_focus();
}

void HalcyraTerminalWindow::action_fullscreen() {
  if (is_fullscreen_) {
    unfullscreen();
    is_fullscreen_ = false;
  } else {
    fullscreen();
    is_fullscreen_ = true;
  }
}

// Compares physical keys, not letters: GDK lists the keys that yield `keyval` in any layout of the
// keymap. With a Latin and a Cyrillic layout set up, the C key matches GDK_KEY_c even while the
// Cyrillic one is active.
bool HalcyraTerminalWindow::match_keycode(guint keyval, guint code) {
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  bool found = false;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                        &n)) {
    for (int i = 0; i < n; ++i)
      if (keys[i].keycode == code) found = true;
    g_free(keys);
  }
  return found;
}

// True claims the key, false lets it travel on. A case that ends in break goes on to the Control
// shortcuts after the switch, while a return skips them.
bool HalcyraTerminalWindow::on_key_press(GdkEventKey* event) {
  const bool control = event->state & GDK_CONTROL_MASK;
  const bool alt = event->state & GDK_MOD1_MASK;
  const bool shift = event->state & GDK_SHIFT_MASK;
  // The entry that would get the key, whether or not the window holds the keyboard right now.
  const bool search_focused = search_toolbar_.search_entry.is_focus();
  switch (event->keyval) {
    case GDK_KEY_0:
      if (control && current_terminal) {
        current_terminal->set_default_font_size();
        return true;
      }
      break;
    case GDK_KEY_1:
    case GDK_KEY_2:
    case GDK_KEY_3:
    case GDK_KEY_4:
    case GDK_KEY_5:
    case GDK_KEY_6:
    case GDK_KEY_7:
    case GDK_KEY_8:
      if (alt && settings->alt_changes_tab.get()) {
        // Counts from zero: Alt+3 gives 2. Without such a tab the key is passed on.
        const int index = static_cast<int>(event->keyval - GDK_KEY_1);
        auto tab = notebook.get_tab_by_index(index);
        if (!tab) return false;
        notebook.set_current(tab);
        return true;
      }
      break;
    case GDK_KEY_9:
      // Alt+9 means the last tab, not the ninth: with 12 tabs it is index 11. The key is claimed
      // even when there are no tabs.
      if (alt && settings->alt_changes_tab.get()) {
        if (notebook.get_n_tabs() > 0)
          notebook.set_current(notebook.get_tab_by_index(notebook.get_n_tabs() - 1));
        return true;
      }
      break;
    case GDK_KEY_Return:
      if (search_focused) {
        if (shift)
          search_toolbar_.previous_search();
        else
          search_toolbar_.next_search();
        return true;
      }
      break;
    case GDK_KEY_Escape:
      if (search_focused) {
        search_button.set_active(!search_button.get_active());
        return true;
      }
      break;
    // The keypad plus has a keyval of its own, which the ZoomIn accelerator on `plus` does not
    // name.
    case GDK_KEY_KP_Add:
      if (control && current_terminal) {
        current_terminal->increment_size();
        return true;
      }
      break;
    case GDK_KEY_KP_Subtract:
      if (control && current_terminal) {
        current_terminal->decrement_size();
        return true;
      }
      break;
    default:
      break;
  }
  if (!control || !settings->natural_copy_paste.get() || !current_terminal) return false;
  if (match_keycode(GDK_KEY_c, event->hardware_keycode)) {
    // Without a selection the key goes on, so that Ctrl+C can still interrupt the running program.
    if (vte_terminal_get_has_selection(current_terminal->vte())) {
      vte_terminal_copy_clipboard_format(current_terminal->vte(), VTE_FORMAT_TEXT);
      return true;
    }
    return false;
  }
  if (match_keycode(GDK_KEY_v, event->hardware_keycode)) {
    if (search_focused) return false;
    // Uses the flag update_context_menu left, as the key must be claimed or passed on now and the
    // clipboard replies later.
    if (clipboard_has_text_) {
      action_paste();
      return true;
    }
    return false;
  }
  if (match_keycode(GDK_KEY_d, event->hardware_keycode)) {
    // Closes the tab in place of passing on the end-of-file key; with a program in the foreground,
    // or save_exited_tabs off, the key is not claimed.
    if (!current_terminal->has_foreground_process() && settings->save_exited_tabs.get()) {
      action_close_tab();
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace Halcyra::Terminal
