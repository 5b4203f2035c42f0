#pragma once
// The terminal of one tab: a VTE terminal that follows the colour and behaviour settings, starts the
// shell with the finished-command hook, opens links, takes drops, and knows about its processes.
#include <gtkmm/menu.h>
#include <gtkmm/widget.h>
#include <vte/vte.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/connections.h"
#include "platform/obsidra/widgets/tab.h"

namespace Halcyra::Terminal {

class HalcyraTerminalApp;
class HalcyraTerminalWindow;

// Whether a process is gone for our purposes: no such process, or one that only waits to be reaped.
bool process_gone(GPid pid);

class TerminalWidget : public Gtk::Widget {
 public:
  enum class DropTargets { URILIST = 0, STRING = 1, TEXT = 2 };

  // A new terminal for `parent`, owned by the container it is added to.
  static TerminalWidget* create(HalcyraTerminalWindow& parent);
  ~TerminalWidget() override;

  VteTerminal* vte() const { return VTE_TERMINAL(const_cast<GtkWidget*>(Gtk::Widget::gobj())); }

  HalcyraTerminalApp* app = nullptr;
  std::string terminal_id;
  std::weak_ptr<Obsidra::Widgets::Tab> tab;
  std::optional<std::string> link_uri;
  int default_size = 0;
  double zoom_factor = 1.0;

  // The "window" property (named apart from the widget's own GDK window).
  HalcyraTerminalWindow* get_terminal_window() const { return window_; }
  void set_terminal_window(HalcyraTerminalWindow& window);
  bool get_child_has_exited() const { return child_has_exited_; }
  bool get_killed() const { return killed_; }
  sigc::signal<void()>& signal_child_exited() { return child_exited_; }

  void active_shell(const std::string& dir = "");
  void run_program(const std::string& program);
  // The foreground process group when a program other than the shell runs in front, else -1.
  bool try_get_foreground_pid(int& pid) const;
  bool has_foreground_process() const;
  void kill_fg();
  // Ends the shell: hang-up and terminate at once, and a kill of its process group if it is still
  // there after `term_wait`. Returns without waiting; the application is held until the shell is gone.
  void term_ps();
  std::string get_shell_location() const;
  long calculate_width(int columns) const;
  long calculate_height(int rows) const;
  std::optional<std::string> get_link(double x, double y) const;
  void increment_size();
  void decrement_size();
  void set_default_font_size();
  bool is_init_complete() const { return init_complete_; }
  void set_init_complete() { init_complete_ = true; }
  void restore_settings();
  GPid get_child_pid() const { return child_pid_; }

  // Foreground, background and the sixteen palette colours of the settings; what does not parse is
  // all zero.
  struct Colors {
    GdkRGBA foreground, background, palette[16];
  };
  static Colors parse_colors(const Glib::ustring& foreground, const Glib::ustring& background,
                             const Glib::ustring& palette);

  // How long a shell may take to go after term_ps before its process group is killed.
  static std::chrono::milliseconds term_wait;
  // The text of the shell's hook that reports each finished command line.
  static std::string prompt_hook();

 private:
  explicit TerminalWidget(HalcyraTerminalWindow& parent);
  void clickable();
  bool on_button_press(GdkEventButton* event);
  void drag_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                     const Gtk::SelectionData& data, guint kind, guint time);
  bool spawn_shell(const std::string& dir);
  void set_font_size(int size);

  HalcyraTerminalWindow* window_ = nullptr;
  Gtk::Menu* menu_ = nullptr;
  bool init_complete_ = false;
  bool child_has_exited_ = false;
  bool killed_ = false;
  GPid child_pid_ = 0;
  sigc::signal<void()> child_exited_;
  Halcyra::Connections connections_;
};

}  // namespace Halcyra::Terminal
