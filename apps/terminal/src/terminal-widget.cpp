// VTE's synchronous spawn, cell match check, encoding and bold switches are deprecated but are what
// this widget is specified on.
#include "apps/terminal/src/terminal-widget.h"

#include <gdkmm/rgba.h>
#include <glib/gi18n-lib.h>
#include <glibmm/convert.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <glibmm/shell.h>
#include <gtkmm/menuitem.h>
#define PCRE2_CODE_UNIT_WIDTH 0
#include <pcre2.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "apps/terminal/src/halcyra-terminal-app.h"
#include "apps/terminal/src/halcyra-terminal-window.h"
#include "apps/terminal/src/settings.h"
#include "common/log.h"

namespace Halcyra::Terminal {

std::chrono::milliseconds TerminalWidget::term_wait{1000};

namespace {

uint64_t next_terminal_id = 0;

// VTE refuses match and search expressions without multi-line matching, whatever else they ask for.
constexpr uint32_t VTE_REQUIRED_FLAGS = PCRE2_MULTILINE;

GdkRGBA parse_color(const Glib::ustring& text) {
  GdkRGBA c{0, 0, 0, 0};
  if (text.empty() || !gdk_rgba_parse(&c, text.c_str())) c = GdkRGBA{0, 0, 0, 0};
  return c;
}

const char* const DEFAULT_PALETTE[16] = {"#000000", "#FF6C60", "#A8FF60", "#FFFFCC", "#96CBFE", "#FF73FE",
                                         "#C6C5FE", "#EEEEEE", "#000000", "#FF6C60", "#A8FF60", "#FFFFB6",
                                         "#96CBFE", "#FF73FE", "#C6C5FE", "#EEEEEE"};

std::string port_part() { return "(?:\\:[[:digit:]]{1,5})?"; }
std::string path_part() {
  const std::string c = "[-[:alnum:]\\Q_$.+!*,;:@&=?/~#%\\E]";
  return "(?:(/" + c + "+(?:[(]" + c + "*[)])*" + c + "*)*[^\\Q]'.}>) \t\r\n,\"\\E])?";
}

std::vector<std::string> link_patterns() {
  const std::string schemes =
      "(?:news:|telnet:|nntp:|file:\\/"
      "|https?:|ftps?:|sftp:|webcal:|irc:|ldaps?:|nfs:|smb:|rsync:|ssh:|rlogin:|git:|"
      "git\\+ssh:|bzr:|bzr\\+ssh:|svn:|svn\\+ssh:|hg:|mailto:|magnet:)//";
  const std::string user = "(?:[-[:alnum:]]+(?:[-[:alnum:]\\Q,?;.:/!%$^*&~\"#'\\E]+)?\\@)?";
  const std::string host = "[-[:alnum:]]+(\\.[-[:alnum:]]+)*";
  return {
      schemes + user + host + port_part() + path_part(),
      "(?:www|ftp)[-[:alnum:]]*\\.[-[:alnum:]]+(\\.[-[:alnum:]]+)*" + port_part() + path_part(),
      "(?:callto:|h323:|sip:)[-[:alnum:]][-[:alnum:].]*(?:(?:\\:[[:digit:]]{1,5})?/"
      "[a-z0-9]+)?\\@[-[:alnum:]]+(\\.[-["
      ":alnum:]]+)*",
      "(?:mailto:)?[-[:alnum:]][-[:alnum:].]*\\@[-[:alnum:]]+\\.[-[:alnum:]]+(\\.[-[:alnum:]]+)*",
      "(?:news:|man:|info:)[[:alnum:]\\Q^_{|}~!\"#$%&'()*+,./;:=?`\\E]+",
  };
}

// What /proc/PID/stat tells of a process, as far as this file reads it.
struct ProcStat {
  std::string name;
  char state = 0;
  int ppid = -1, pgrp = -1;
  unsigned flags = 0;
  bool ended() const { return state == 'Z' || state == 'X'; }
};

std::optional<ProcStat> read_proc_stat(const std::string& pid) {
  gchar* contents = nullptr;
  if (!g_file_get_contents(("/proc/" + pid + "/stat").c_str(), &contents, nullptr, nullptr)) return std::nullopt;
  const std::string line = contents;
  g_free(contents);
  // "pid (comm) state ppid pgrp session tty tpgid flags ...": the name may hold spaces and
  // parentheses, so the fields are read from the last ')'.
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcStat stat;
  stat.name = line.substr(open + 1, close - open - 1);
  if (std::sscanf(line.c_str() + close + 1, " %c %d %d %*d %*d %*d %u", &stat.state, &stat.ppid, &stat.pgrp,
                  &stat.flags) != 4)
    return std::nullopt;
  return stat;
}

}  // namespace

bool process_gone(GPid pid) {
  if (kill(pid, 0) != 0) return true;
  // Reaped between the two looks: its /proc entry went with it.
  const auto stat = read_proc_stat(std::to_string(pid));
  return !stat || stat->ended();
}

std::string TerminalWidget::prompt_hook() {
  std::string hook =
      "dbus-send --type=method_call --session --dest=org.halcyra.terminal /org/halcyra/terminal "
      "org.halcyra.terminal.ProcessFinished string:$HALCYRA_TERMINAL_ID string:\"$(history 1 | cut -c 8-)\" "
      ">/dev/null 2>&1; ";
  if (const char* inherited = std::getenv("PROMPT_COMMAND")) hook += inherited;
  return hook;
}

TerminalWidget* TerminalWidget::create(HalcyraTerminalWindow& parent) {
  return Gtk::manage(new TerminalWidget(parent));
}

TerminalWidget::TerminalWidget(HalcyraTerminalWindow& parent) : Gtk::Widget(vte_terminal_new()) {
  terminal_id = std::to_string(next_terminal_id++);
  restore_settings();
  connections_ += settings->signal_changed().connect([this](const Glib::ustring&) { restore_settings(); });
  // A terminal may outlive the window it was destroyed with: the terminal library refuses every call on
  // it from then on, and drops the colours handed to it each time a setting changes.
  g_signal_connect(vte(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<TerminalWidget*>(self)->connections_.clear();
                   }),
                   this);
  set_terminal_window(parent);

  signal_button_press_event().connect(sigc::mem_fun(*this, &TerminalWidget::on_button_press), false);
  g_signal_connect(vte(), "selection-changed", G_CALLBACK(+[](VteTerminal* t, gpointer self) {
                     auto* w = static_cast<TerminalWidget*>(self);
                     if (w->window_) w->window_->set_copy_sensitive(vte_terminal_get_has_selection(t));
                   }),
                   this);
  g_signal_connect(vte(), "window-title-changed", G_CALLBACK(+[](VteTerminal* t, gpointer self) {
                     auto* w = static_cast<TerminalWidget*>(self);
                     const char* title = vte_terminal_get_window_title(t);
                     const Glib::ustring text = title ? title : "";
                     if (w->window_ && w->window_->current_terminal == w) w->window_->set_title(text);
                     if (auto tab = w->tab.lock()) tab->set_label(text);
                   }),
                   this);
  g_signal_connect(vte(), "child-exited", G_CALLBACK(+[](VteTerminal*, int, gpointer self) {
                     auto* w = static_cast<TerminalWidget*>(self);
                     w->child_has_exited_ = true;
                     w->child_exited_.emit();
                   }),
                   this);

  std::vector<Gtk::TargetEntry> targets = {
      Gtk::TargetEntry("text/uri-list", Gtk::TARGET_OTHER_APP, static_cast<guint>(DropTargets::URILIST)),
      Gtk::TargetEntry("STRING", Gtk::TARGET_OTHER_APP, static_cast<guint>(DropTargets::STRING)),
      Gtk::TargetEntry("text/plain", Gtk::TARGET_OTHER_APP, static_cast<guint>(DropTargets::TEXT)),
  };
  drag_dest_set(targets, Gtk::DEST_DEFAULT_MOTION | Gtk::DEST_DEFAULT_HIGHLIGHT | Gtk::DEST_DEFAULT_DROP,
                Gdk::ACTION_COPY);
  signal_drag_data_received().connect(sigc::mem_fun(*this, &TerminalWidget::drag_received));
  clickable();
}

TerminalWidget::~TerminalWidget() {
  if (GObject* o = G_OBJECT(Gtk::Widget::gobj())) g_signal_handlers_disconnect_by_data(o, this);
}

void TerminalWidget::set_terminal_window(HalcyraTerminalWindow& window) {
  window_ = &window;
  app = window.get_app();
  menu_ = window.get_app_menu();
  if (menu_)
    for (auto* item : menu_->get_children()) item->show();
}

TerminalWidget::Colors TerminalWidget::parse_colors(const Glib::ustring& foreground,
                                                    const Glib::ustring& background,
                                                    const Glib::ustring& palette) {
  Colors c;
  c.background = parse_color(background);
  c.foreground = parse_color(foreground);
  for (int i = 0; i < 16; ++i) gdk_rgba_parse(&c.palette[i], DEFAULT_PALETTE[i]);
  const std::string text = palette;
  size_t start = 0;
  for (int i = 0; i < 16; ++i) {
    size_t end = text.find(':', start);
    const bool last = end == std::string::npos;
    std::string entry = text.substr(start, last ? std::string::npos : end - start);
    // Text after the last colon counts unless it is empty, so a list may end with a colon.
    if (last && entry.empty()) break;
    c.palette[i] = parse_color(entry);
    if (last) break;
    start = end + 1;
  }
  return c;
}

void TerminalWidget::restore_settings() {
  auto& s = *settings;
  Colors colors = parse_colors(s.foreground.get(), s.background.get(), s.palette.get());
  vte_terminal_set_colors(vte(), &colors.foreground, &colors.background, colors.palette, 16);
  GdkRGBA cursor = parse_color(s.cursor_color.get());
  vte_terminal_set_color_cursor(vte(), &cursor);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  vte_terminal_set_allow_bold(vte(), s.allow_bold.get());
  if (!s.encoding.get().empty()) {
    GError* error = nullptr;
    if (!vte_terminal_set_encoding(vte(), s.encoding.get().c_str(), &error)) {
      HLOG_WARNING("Failed to set encoding - %s", error ? error->message : "");
      g_clear_error(&error);
    }
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  vte_terminal_set_audible_bell(vte(), s.audible_bell.get());
  vte_terminal_set_cursor_shape(vte(), static_cast<VteCursorShape>(s.cursor_shape.get()));
}

void TerminalWidget::active_shell(const std::string& dir) {
  // The terminal may go before the idle comes; the slot goes with it.
  Glib::signal_idle().connect_once(sigc::track_obj([this, dir] { spawn_shell(dir); }, *this), 300);
}

bool TerminalWidget::spawn_shell(const std::string& dir) {
  std::string shell = settings->shell.get();
  if (shell.empty()) {
    char* user_shell = vte_get_user_shell();
    shell = user_shell ? user_shell : "/bin/sh";
    g_free(user_shell);
  }
  const std::string id_entry = "HALCYRA_TERMINAL_ID=" + terminal_id;
  const std::string hook_entry = "PROMPT_COMMAND=" + prompt_hook();
  char* argv[] = {const_cast<char*>(shell.c_str()), nullptr};
  char* envv[] = {const_cast<char*>(id_entry.c_str()), const_cast<char*>(hook_entry.c_str()), nullptr};
  GError* error = nullptr;
  GPid pid = 0;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gboolean ok = vte_terminal_spawn_sync(vte(), VTE_PTY_DEFAULT, dir.empty() ? nullptr : dir.c_str(), argv,
                                        envv, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid, nullptr, &error);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!ok) {
    HLOG_WARNING("%s", error ? error->message : "cannot start the shell");
    g_clear_error(&error);
    return false;
  }
  child_pid_ = pid;
  return true;
}

void TerminalWidget::run_program(const std::string& program) {
  std::vector<std::string> args;
  try {
    args = Glib::shell_parse_argv(program);
  } catch (const Glib::ShellError& e) {
    HLOG_WARNING("%s", e.what().c_str());
    return;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GPid pid = 0;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gboolean ok = vte_terminal_spawn_sync(vte(), VTE_PTY_DEFAULT, nullptr, argv.data(), nullptr,
                                        G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid, nullptr, &error);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!ok) {
    HLOG_WARNING("%s", error ? error->message : "cannot start the program");
    g_clear_error(&error);
    return;
  }
  child_pid_ = pid;
}

namespace {
// Whether the foreground process `pid` is the prompt hook's own report to the program rather than a
// program the user runs: a `dbus-send` of the shell, or the shell's fork of it not yet replaced by it
// (a child of the shell that has not run a program and has no child of its own).
bool is_prompt_report(int pid, GPid shell) {
  const auto stat = read_proc_stat(std::to_string(pid));
  if (!stat || stat->ppid != shell) return false;
  if (stat->name == "dbus-send") return true;
  constexpr unsigned kForkedWithoutExec = 0x40;  // PF_FORKNOEXEC
  if (!(stat->flags & kForkedWithoutExec)) return false;
  gchar* children = nullptr;
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  if (!g_file_get_contents(task.c_str(), &children, nullptr, nullptr)) return false;
  const bool none = children[0] == '\0';
  g_free(children);
  return none;
}

// Whether a process of group `pgrp` still runs: the terminal keeps naming a foreground group whose
// last process has ended until the shell takes the terminal back, which on a busy machine is a while.
bool group_runs(int pgrp) {
  if (!process_gone(pgrp)) return true;
  // The leader has ended; the rest of a pipeline may still run.
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  if (!proc) return true;
  bool runs = false;
  for (const char* name; !runs && (name = g_dir_read_name(proc));) {
    if (!g_ascii_isdigit(name[0])) continue;
    const auto stat = read_proc_stat(name);
    runs = stat && stat->pgrp == pgrp && !stat->ended();
  }
  g_dir_close(proc);
  return runs;
}
}  // namespace

bool TerminalWidget::try_get_foreground_pid(int& pid) const {
  pid = -1;
  if (child_has_exited_) return false;
  VtePty* pty = vte_terminal_get_pty(vte());
  int fgpid = pty ? tcgetpgrp(vte_pty_get_fd(pty)) : -1;
  if (fgpid == -1 || fgpid == child_pid_) return false;
  // The prompt hook's own report runs in the foreground before each prompt (a new tab's first one
  // takes a while on a busy machine): it is the shell's, not a program the user runs.
  if (is_prompt_report(fgpid, child_pid_) || !group_runs(fgpid)) return false;
  pid = fgpid;
  return true;
}

bool TerminalWidget::has_foreground_process() const {
  int pid;
  return try_get_foreground_pid(pid);
}

void TerminalWidget::kill_fg() {
  int pid;
  if (try_get_foreground_pid(pid)) kill(pid, SIGKILL);
}

void TerminalWidget::term_ps() {
  killed_ = true;
  if (child_pid_ <= 0 || process_gone(child_pid_)) return;
  kill(child_pid_, SIGHUP);
  kill(child_pid_, SIGTERM);
  // A shell that ignores its signals must neither hold up the window (closing one with several such
  // shells would freeze it for a second each) nor outlive the program: it is watched from the main
  // loop, the application stays up meanwhile, and at the deadline its whole process group is killed.
  Glib::RefPtr<Gio::Application> held;
  if (app) {
    app->reference();
    held = Glib::RefPtr<Gio::Application>(app);
    held->hold();
  }
  const GPid pid = child_pid_;
  const auto deadline = std::chrono::steady_clock::now() + term_wait;
  Glib::signal_timeout().connect(
      [pid, deadline, held] {
        if (!process_gone(pid)) {
          if (std::chrono::steady_clock::now() < deadline) return true;
          kill(-pid, SIGKILL);
          kill(pid, SIGKILL);
        }
        if (held) held->release();
        return false;
      },
      10);
}

std::string TerminalWidget::get_shell_location() const {
  const std::string link = "/proc/" + std::to_string(child_pid_) + "/cwd";
  GError* error = nullptr;
  char* target = g_file_read_link(link.c_str(), &error);
  if (!target) {
    HLOG_WARNING("An error occured while fetching the current dir of shell");
    g_clear_error(&error);
    return "";
  }
  std::string dir(target);
  g_free(target);
  return dir;
}

long TerminalWidget::calculate_width(int columns) const {
  return columns * vte_terminal_get_char_width(vte());
}
long TerminalWidget::calculate_height(int rows) const { return rows * vte_terminal_get_char_height(vte()); }

void TerminalWidget::clickable() {
  for (const auto& pattern : link_patterns()) {
    GError* error = nullptr;
    VteRegex* regex = vte_regex_new_for_match(pattern.c_str(), pattern.size(), VTE_REQUIRED_FLAGS, &error);
    if (!regex) {
      HLOG_WARNING("%s", error ? error->message : "bad link pattern");
      g_clear_error(&error);
      continue;
    }
    int tag = vte_terminal_match_add_regex(vte(), regex, 0);
    vte_regex_unref(regex);
    vte_terminal_match_set_cursor_name(vte(), tag, "pointer");
  }
}

std::optional<std::string> TerminalWidget::get_link(double x, double y) const {
  const long cw = vte_terminal_get_char_width(vte());
  const long ch = vte_terminal_get_char_height(vte());
  if (cw <= 0 || ch <= 0) return std::nullopt;
  const long column = static_cast<long>(x) / cw;
  const long row = static_cast<long>(y) / ch;
  int tag = 0;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  char* match = vte_terminal_match_check(vte(), column, row, &tag);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!match) return std::nullopt;
  std::string link(match);
  g_free(match);
  return link;
}

bool TerminalWidget::on_button_press(GdkEventButton* event) {
  link_uri = get_link(event->x, event->y);
  if (event->button == 1) {
    if (!link_uri) return false;
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(window_ ? window_->gobj() : nullptr, link_uri->c_str(), event->time,
                                &error)) {
      HLOG_WARNING("Could Not Open link");
      g_clear_error(&error);
      return false;
    }
    return true;
  }
  if (event->button == 3) {
    if (link_uri && window_) window_->set_copy_sensitive(true);
    if (menu_) {
      menu_->select_first(false);
      menu_->popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
    }
    return true;
  }
  return false;
}

void TerminalWidget::drag_received(const Glib::RefPtr<Gdk::DragContext>&, int, int,
                                   const Gtk::SelectionData& data, guint kind, guint) {
  std::string text;
  switch (static_cast<DropTargets>(kind)) {
    case DropTargets::URILIST:
      for (const auto& uri : data.get_uris()) {
        try {
          text += Glib::shell_quote(Glib::filename_from_uri(uri)) + " ";
        } catch (const Glib::ConvertError&) {
          text += uri;
        }
      }
      break;
    case DropTargets::STRING:
    case DropTargets::TEXT:
      text = data.get_text();
      break;
    default:
      return;
  }
  // Through the paste path, so a shell in bracketed-paste mode holds a dropped multi-line text
  // instead of running it line by line.
  if (!text.empty()) vte_terminal_paste_text(vte(), text.c_str());
}

void TerminalWidget::set_font_size(int size) {
  PangoFontDescription* font = pango_font_description_copy(vte_terminal_get_font(vte()));
  pango_font_description_set_size(font, size);
  vte_terminal_set_font(vte(), font);
  pango_font_description_free(font);
}

void TerminalWidget::increment_size() {
  const int size = pango_font_description_get_size(vte_terminal_get_font(vte()));
  if (default_size == 0) default_size = size;
  if (size < 60001) {
    zoom_factor += 0.1;
    set_font_size(static_cast<int>(std::floor(default_size * zoom_factor)));
  }
}

void TerminalWidget::decrement_size() {
  const int size = pango_font_description_get_size(vte_terminal_get_font(vte()));
  if (default_size == 0) default_size = size;
  if (size > 2047) {
    zoom_factor -= 0.1;
    set_font_size(static_cast<int>(std::ceil(default_size * zoom_factor)));
  }
}

void TerminalWidget::set_default_font_size() {
  const int size = pango_font_description_get_size(vte_terminal_get_font(vte()));
  if (default_size == 0) default_size = size;
  zoom_factor = 1.0;
  set_font_size(default_size);
}

}  // namespace Halcyra::Terminal
