#pragma once
// The file manager's window: tabs of folders. This is the frame the tab containers need; the header
// bar, the sidebar and the window's actions come with it later.
#include <gtkmm/applicationwindow.h>

#include <memory>
#include <vector>

#include "platform/files-core/core/gof-file.h"
#include "platform/obsidra/widgets/dynamic-notebook.h"

namespace Vindle {
class Application;
}

namespace Vindle::View {

class ViewContainer;

class Window : public Gtk::ApplicationWindow {
 public:
  explicit Window(Application& application);
  ~Window() override;

  // View modes 0 to 2 as they are, 3 the current tab's, 4 and above the default one.
  int real_mode(int mode) const;
  void add_tab(const Glib::RefPtr<Gio::File>& location, int mode);
  void add_window(const Glib::RefPtr<Gio::File>& location, int mode, int x, int y);
  void remove_tab(ViewContainer& container);
  ViewContainer* get_current_tab() const;
  int get_tab_count() const { return tabs_.get_n_tabs(); }
  void update_labels(const Glib::ustring& path, const Glib::ustring& tab_name);
  void plugin_directory_loaded(ViewContainer& container);
  void quit();

  sigc::signal<void(std::string)>& signal_loading_uri() { return loading_uri_; }
  sigc::signal<void(Glib::RefPtr<GOF::File>)>& signal_folder_deleted() { return folder_deleted_; }

 private:
  Application& application_;
  Obsidra::Widgets::DynamicNotebook tabs_;
  std::vector<std::unique_ptr<ViewContainer>> containers_;
  sigc::connection tab_removed_;
  sigc::signal<void(std::string)> loading_uri_;
  sigc::signal<void(Glib::RefPtr<GOF::File>)> folder_deleted_;
};

}  // namespace Vindle::View
