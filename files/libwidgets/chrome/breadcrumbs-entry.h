#pragma once
// The breadcrumbs entry of the location bar: completion of typed folder names (the rest of the first
// matching name is offered as ghost text, Tab takes it), a context menu per breadcrumb (right click
// or a 300 ms hold of the first button) with the folder's siblings, and the start icon's operations.
#include <giomm/appinfo.h>
#include <giomm/fileenumerator.h>
#include <gtkmm/menu.h>

#include <memory>
#include <string>

#include "files/libwidgets/chrome/basic-breadcrumbs-entry.h"
#include "platform/files-core/core/gof-directory-async.h"
#include "platform/files-core/core/gof-drop-answers.h"
#include "platform/files-core/gtk/vindle-dnd-handler.h"

namespace Vindle::View::Chrome {

class BreadcrumbsEntry : public BasicBreadcrumbsEntry {
 public:
  BreadcrumbsEntry();
  ~BreadcrumbsEntry() override;

  void reset() override;
  // After the text changed while it holds a path: starts or refreshes the completion.
  void completion_needed();
  // Takes the offered completion (Tab).
  void complete();
  const std::string& get_completion_text() const { return completion_text_; }

  // None removes the start icon.
  void set_primary_icon_name(const std::string& name);
  void hide_primary_icon();

  // The context menu of `element`: open in a new tab or window, open with, then, once the parent
  // folder is listed, its sub-folders.
  void load_right_click_menu(const GdkEventButton* event, const Element& element);
  Gtk::Menu* get_menu() const { return menu_.get(); }
  // Whether the sibling folders have been added to the last menu.
  bool get_menu_complete() const { return menu_complete_; }

  // How long the first button is held on a breadcrumb for the menu; the time seam scales it.
  unsigned long_press_ms = 300;

  // Files dragged over the entry, once their list has arrived.
  const std::vector<Glib::RefPtr<Gio::File>>& get_drop_file_list() const { return drop_file_list_; }
  // The drag-and-drop handler all breadcrumbs entries share.
  static DndHandler& dnd_handler();

  // A folder's location with an application, or none for letting the user choose one.
  sigc::signal<void(Glib::RefPtr<Gio::File>, Glib::RefPtr<Gio::AppInfo>)>& signal_open_with_request() {
    return open_with_request_;
  }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;
  bool on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time) override;
  bool on_drag_drop(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time) override;
  void on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                             const Gtk::SelectionData& selection, guint info, guint time) override;
  void on_drag_leave(const Glib::RefPtr<Gdk::DragContext>& context, guint time) override;

 private:
  // The folder of the element under x, queried, or none.
  Glib::RefPtr<GOF::File> get_target_location(int x, int y);
  static Halcyra::Task<void> drop_files(std::weak_ptr<BreadcrumbsEntry*> entry, Glib::RefPtr<Gdk::DragContext> context,
                                        Glib::RefPtr<GOF::File> target, std::vector<Glib::RefPtr<Gio::File>> files,
                                        int actions, GdkDragAction suggested, guint time);
  void set_completion_text(const std::string& text);
  void clear_completion() { set_completion_text(""); }
  void cancel_completion_dir();
  // Lists `folder` for completion, each name to on_file_loaded().
  void list_completion_dir(const Glib::RefPtr<Gio::File>& folder);
  void read_completion_names(const Glib::RefPtr<Gio::FileEnumerator>& children);
  void on_file_loaded(const std::string& display_name);
  void listing_ended();
  void add_sibling_folders();
  void stop_long_press();

  // The folder listed for completion. It is listed apart from the folder objects the views share,
  // so that neither the listing nor its cancellation reaches a view showing the same folder.
  Glib::RefPtr<Gio::File> completion_dir_;
  Glib::RefPtr<Gio::Cancellable> completion_cancellable_;
  std::string completion_text_;
  std::string typed_name_;
  bool match_found_ = false;
  bool multiple_matches_ = false;
  std::string single_candidate_;
  // The completion folder is still being listed; a Tab pressed meanwhile completes when it ends.
  bool listing_ = false;
  bool complete_when_listed_ = false;

  std::unique_ptr<Gtk::Menu> menu_;
  std::shared_ptr<GOF::DirectoryAsync> menu_dir_;
  sigc::connection menu_dir_handler_;
  bool menu_complete_ = false;
  double menu_x_ = 0, menu_y_ = 0;
  sigc::connection long_press_;
  bool drop_data_ready_ = false;
  bool drop_occurred_ = false;
  std::vector<Glib::RefPtr<Gio::File>> drop_file_list_;
  GOF::DropAnswers drop_answers_;
  GdkDragAction suggested_action_ = GdkDragAction(0);
  int current_actions_ = 0;
  Glib::RefPtr<GOF::File> drop_target_file_;
  // A drop's end reaches the entry only while it lives.
  std::shared_ptr<BreadcrumbsEntry*> alive_;
  sigc::signal<void(Glib::RefPtr<Gio::File>, Glib::RefPtr<Gio::AppInfo>)> open_with_request_;
};

}  // namespace Vindle::View::Chrome
