#pragma once
// The page of one tab: its view (a folder slot), its history and its name. It shows the view's
// content once the folder has loaded, or a page that says why the folder cannot be shown.
#include <gtkmm/overlay.h>

#include <memory>
#include <string>
#include <vector>

#include "files/src/browser.h"
#include "files/src/view/miller.h"
#include "files/src/view/overlay-bar.h"
#include "files/src/view/slot.h"

namespace Vindle::View {

class Window;

class ViewContainer : public Gtk::Overlay {
 public:
  explicit ViewContainer(Window& window);
  ~ViewContainer() override;

  // 0 grid, 1 list, 2 columns; 5 while there is no view.
  int view_mode = 5;
  bool folder_shown = false;

  void add_view(int mode, const Glib::RefPtr<Gio::File>& location);
  void change_view_mode(int mode);
  void user_path_change_request(const Glib::RefPtr<Gio::File>& location, bool allow_mode_change = true,
                                bool make_root = true);
  void focus_location(const Glib::RefPtr<Gio::File>& location, bool select_in_current_only = false,
                      bool unselect_others = false);
  void go_back(unsigned places = 1);
  void go_forward(unsigned places = 1);
  void go_up();
  void reload();
  void set_active_state(bool is_active, bool animate = true);
  void new_container_request(const Glib::RefPtr<Gio::File>& location, int flag);
  void close();

  // The tab's view: a folder slot, or the column container in column mode.
  GOF::AbstractSlot* get_view() const { return view_.get(); }
  // The slot that is current: the view itself, or the current column.
  Slot* get_current_slot() const;
  // Column mode only, else null.
  Miller* get_miller() const { return dynamic_cast<Miller*>(view_.get()); }
  Glib::RefPtr<Gio::File> get_location() const;
  std::string get_uri() const;
  // The folder of the tab (its first column in column mode) and of its last column; empty when none.
  std::string get_root_uri() const { return view_ ? view_->get_root_uri() : std::string(); }
  std::string get_tip_uri() const { return view_ ? view_->get_tip_uri() : std::string(); }
  // While the folder loads (the tab's working indicator).
  bool get_is_loading() const { return is_loading_; }
  bool get_can_go_back() const { return browser_.get_can_go_back(); }
  bool get_can_go_forward() const { return browser_.get_can_go_forward(); }
  std::vector<std::string> get_go_back_path_list() const { return browser_.go_back_list(); }
  std::vector<std::string> get_go_forward_path_list() const { return browser_.go_forward_list(); }

  Gtk::Widget* get_content() const { return content_; }
  void set_content(Gtk::Widget* content);
  const Glib::ustring& get_tab_name() const { return tab_name_; }
  void set_tab_name(const Glib::ustring& name);
  void update_tab_name(const Glib::RefPtr<Gio::File>& location);
  // The name a tab on `location` gets: "Home", "File System", the folder's or share's name.
  static Glib::ustring tab_name_for(const Glib::RefPtr<Gio::File>& location);
  void directory_done_loading(Slot& slot);
  // While the tab's folder loads with no view of it on screen yet (a new window, a new tab, another
  // view mode).
  bool awaits_view() const { return is_loading_ && view_ && content_ != &view_->get_content_box(); }
  // Keys typed meanwhile are held, and handed to the window once the view shows, as if typed then;
  // false when the tab does not await its view, or holds as many as it takes.
  bool hold_key(const GdkEventKey* event);

  // The tab's status bar over its view.
  OverlayBar& get_overlay_bar() { return overlay_bar_; }

  sigc::signal<void(Glib::ustring)>& signal_tab_name_changed() { return tab_name_changed_; }
  sigc::signal<void(bool)>& signal_loading() { return loading_; }

 private:
  void loading_starts(const Glib::RefPtr<Gio::File>& location);
  void on_view_path_changed(bool switch_to_icons);
  void show_page(std::unique_ptr<Gtk::Widget> page);
  void on_folder_deleted(const Glib::RefPtr<GOF::File>& file);

  Window& window_;
  void on_view_active();
  OverlayBar overlay_bar_{*this};

  std::shared_ptr<GOF::AbstractSlot> view_;
  bool is_loading_ = false;
  Browser browser_;
  std::vector<Glib::RefPtr<Gio::File>> selected_locations_;
  Gtk::Widget* content_ = nullptr;
  // A page the container made itself (a failure page), owned until replaced.
  std::unique_ptr<Gtk::Widget> page_;
  Glib::ustring tab_name_;
  std::vector<sigc::connection> view_connections_;
  sigc::connection folder_deleted_connection_;
  struct EventFree {
    void operator()(GdkEvent* e) const { gdk_event_free(e); }
  };
  std::vector<std::unique_ptr<GdkEvent, EventFree>> held_keys_;
  sigc::connection replay_;
  sigc::signal<void(Glib::ustring)> tab_name_changed_;
  sigc::signal<void(bool)> loading_;
};

}  // namespace Vindle::View
