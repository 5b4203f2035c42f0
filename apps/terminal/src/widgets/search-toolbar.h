#pragma once
// The window's search bar: finds literal text, ignoring case, in the current terminal.
#include <gtkmm/searchentry.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/toolitem.h>

namespace Halcyra::Terminal {
class HalcyraTerminalWindow;
}

namespace Halcyra::Terminal::Widgets {

class SearchToolbar : public Gtk::Toolbar {
 private:
  Gtk::ToolItem tool_arrow_;

 public:
  explicit SearchToolbar(HalcyraTerminalWindow& window);

  // After the item that holds it, so it is destroyed first: a search entry whose holder goes first
  // leaves its accessible and parts behind.
  Gtk::SearchEntry search_entry;
  // Empties the entry.
  sigc::signal<void()>& signal_clear() { return clear_; }

  void previous_search();
  void next_search();
  Gtk::ToolButton& get_previous_button() { return previous_; }
  Gtk::ToolButton& get_next_button() { return next_; }

 protected:
  void on_grab_focus() override;

 private:
  void search_changed_cb();

  HalcyraTerminalWindow& window_;
  Gtk::ToolButton previous_;
  Gtk::ToolButton next_;
  sigc::signal<void()> clear_;
};

}  // namespace Halcyra::Terminal::Widgets
