#pragma once
// One tab of a dynamic notebook: its page, the label with an icon and a close button, and what it
// needs to be brought back after it was closed.
#include <giomm/icon.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>

namespace Obsidra::Widgets {

class DynamicNotebook;

class Tab : public std::enable_shared_from_this<Tab> {
 public:
  // `page` is kept alive by the tab; `icon` may be empty.
  static std::shared_ptr<Tab> create(const Glib::ustring& label, const Glib::RefPtr<Gio::Icon>& icon,
                                     Gtk::Widget& page);
  ~Tab();
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;

  Gtk::Widget& get_page() const { return *page_; }
  Glib::RefPtr<Gio::Icon> get_icon() const { return icon_; }
  void set_icon(const Glib::RefPtr<Gio::Icon>& icon);
  Glib::ustring get_label() const { return label_.get_text(); }
  void set_label(const Glib::ustring& label);
  Pango::EllipsizeMode get_ellipsize_mode() const { return label_.get_ellipsize(); }
  void set_ellipsize_mode(Pango::EllipsizeMode mode) { label_.set_ellipsize(mode); }

  // Text the owner gets back when the closed tab is restored; a tab without it is not restorable.
  const std::string& get_restore_data() const { return restore_data_; }
  void set_restore_data(std::string data) { restore_data_ = std::move(data); }
  // Runs once, when the notebook discards this closed tab for good.
  std::function<void()> dropped_callback;

  // Asks the notebook to close the tab, which first emits "close-tab-requested".
  void close();

  // The notebook the tab is in, or none.
  DynamicNotebook* get_notebook() const { return notebook_; }
  Gtk::Widget& get_label_widget() { return event_box_; }
  Gtk::Button& get_close_button() { return close_button_; }

  // The tab whose page this is, or none.
  static Tab* from_page(Gtk::Widget& page);

 private:
  friend class DynamicNotebook;
  Tab(const Glib::ustring& label, const Glib::RefPtr<Gio::Icon>& icon, Gtk::Widget& page);
  void drop();

  Gtk::Widget* page_;
  Glib::RefPtr<Gio::Icon> icon_;
  Gtk::EventBox event_box_;
  Gtk::Box box_;
  Gtk::Button close_button_;
  Gtk::Image image_;
  Gtk::Label label_;
  std::string restore_data_;
  DynamicNotebook* notebook_ = nullptr;
};

}  // namespace Obsidra::Widgets
