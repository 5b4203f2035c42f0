#pragma once
// The frame both properties dialogs share: an icon and a title at the top, a stack of pages with a
// switcher (shown from the second page on), the "General" page as a grid of keys and values, an
// optional device-usage section, and one "Close" button.
//
// A dialog keeps itself: the opener only drops its pointer, and the dialog deletes itself once it is
// closed or destroyed with its parent window.
#include <giomm/fileinfo.h>
#include <gtkmm/dialog.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <gtkmm/stackswitcher.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/obsidra/widgets/storage-bar.h"

namespace Vindle::View {

enum class PanelType { INFO = 0, PERMISSIONS = 1 };
// The stack names its pages after these.
const char* to_string(PanelType type);

// The row labels of the pages.
class HeaderLabel : public Gtk::Label {
 public:
  explicit HeaderLabel(const Glib::ustring& text);
};
class KeyLabel : public Gtk::Label {
 public:
  explicit KeyLabel(const Glib::ustring& text);
};
// Selectable; the text is markup, so outside texts go in escaped.
class ValueLabel : public Gtk::Label {
 public:
  explicit ValueLabel(const Glib::ustring& markup);
};

// Markup escaping, and a link whose target and visible text are both escaped.
Glib::ustring escape_markup(const Glib::ustring& text);
Glib::ustring link_markup(const std::string& uri, const Glib::ustring& text);

class AbstractPropertiesDialog : public Gtk::Dialog {
 public:
  AbstractPropertiesDialog(const Glib::ustring& title, Gtk::Window& parent);
  ~AbstractPropertiesDialog() override;

  Gtk::Grid& get_info_grid() { return info_grid; }
  Gtk::Stack& get_stack() { return stack; }
  Gtk::StackSwitcher& get_stack_switcher() { return stack_switcher; }
  Obsidra::Widgets::StorageBar* get_storage_bar() const { return storage_bar.get(); }
  Gtk::Widget* get_header_title() const { return header_title; }

  void create_header_title();
  // The icon at the top left, with at most four of `emblems` stacked at its lower right corner.
  void overlay_emblems(Gtk::Widget& icon, const std::vector<std::string>& emblems);
  void add_section(Gtk::Stack& stack, const Glib::ustring& title, const Glib::ustring& name, Gtk::Widget& content);
  // The "Device Usage" section at `row` of the info grid, from "filesystem::*" information.
  void create_storage_bar(const Glib::RefPtr<Gio::FileInfo>& info, int row);
  void update_selection_usage(uint64_t size);

  // Whether the dialog is closing: its pending work only drops its results then.
  bool is_closing() const { return closing_; }

 protected:
  // Widgets (and renderers) a subclass makes for the dialog's pages; kept until the dialog goes.
  template <class W, class... Args>
  W* make(Args&&... args) {
    auto widget = std::make_unique<W>(std::forward<Args>(args)...);
    W* raw = widget.get();
    owned_.push_back(std::move(widget));
    return raw;
  }
  virtual void on_closing() {}

  Gtk::Grid info_grid;
  Gtk::Grid layout;
  Gtk::Stack stack;
  Gtk::StackSwitcher stack_switcher;
  Gtk::Widget* header_title = nullptr;
  std::unique_ptr<Obsidra::Widgets::StorageBar> storage_bar;

 private:
  void close_later();
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_parent_destroy(GtkWidget*, gpointer dialog);

  std::vector<std::unique_ptr<Gtk::Object>> owned_;
  bool closing_ = false;
};

}  // namespace Vindle::View
