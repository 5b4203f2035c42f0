#pragma once
// One row of the library window's sidebar and what else the row can do. An entry is any object that
// derives from SidebarEntry; the further interfaces below say whether it has its own open and closed
// icons, can be selected, stands for a page, can be renamed or destroyed, takes drops from inside the
// program, starts drags or has a context menu. The sidebar tree asks an entry only through these
// interfaces (by dynamic_cast) and follows their signals.
#include <gdk/gdk.h>
#include <giomm/icon.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MediaSource;
class Page;
class SidebarTree;
namespace Gtk {
class Menu;
class SelectionData;
}  // namespace Gtk

using SidebarIcon = Glib::RefPtr<Gio::Icon>;

class SidebarEntry {
 public:
  virtual ~SidebarEntry() = default;
  SidebarEntry(const SidebarEntry&) = delete;
  SidebarEntry& operator=(const SidebarEntry&) = delete;

  // Plain text; the tree escapes it.
  virtual std::string get_sidebar_name() = 0;
  virtual std::optional<std::string> get_sidebar_tooltip() = 0;
  virtual SidebarIcon get_sidebar_icon() = 0;
  // For log messages.
  virtual std::string to_string() = 0;
  // After the tree made and filled the entry's row, and after it removed it.
  virtual void grafted(SidebarTree&) {}
  virtual void pruned(SidebarTree&) {}

  sigc::signal<void(const std::optional<std::string>&)>& signal_sidebar_tooltip_changed() {
    return sidebar_tooltip_changed_;
  }
  sigc::signal<void(const SidebarIcon&)>& signal_sidebar_icon_changed() { return sidebar_icon_changed_; }

 protected:
  SidebarEntry() = default;

 private:
  sigc::signal<void(const std::optional<std::string>&)> sidebar_tooltip_changed_;
  sigc::signal<void(const SidebarIcon&)> sidebar_icon_changed_;
};

class SidebarExpandableEntry : public virtual SidebarEntry {
 public:
  // Shown while the row is expanded, and while it is collapsed.
  virtual SidebarIcon get_sidebar_open_icon() = 0;
  virtual SidebarIcon get_sidebar_closed_icon() = 0;
  // Whether the window expands the row when it switches to the row's page.
  virtual bool expand_on_select() = 0;

  sigc::signal<void(const SidebarIcon&, const SidebarIcon&)>& signal_sidebar_open_closed_icons_changed() {
    return sidebar_open_closed_icons_changed_;
  }

 private:
  sigc::signal<void(const SidebarIcon&, const SidebarIcon&)> sidebar_open_closed_icons_changed_;
};

// Only rows of selectable entries can be selected, and only they are reported as selected.
class SidebarSelectableEntry : public virtual SidebarEntry {};

class SidebarPageRepresentative : public virtual SidebarSelectableEntry {
 public:
  virtual bool has_page() = 0;
  // Created when needed.
  virtual Page& get_page() = 0;

  sigc::signal<void(Page&)>& signal_page_created() { return page_created_; }
  sigc::signal<void(Page&)>& signal_destroying_page() { return destroying_page_; }

 private:
  sigc::signal<void(Page&)> page_created_;
  sigc::signal<void(Page&)> destroying_page_;
};

class SidebarRenameableEntry : public virtual SidebarEntry {
 public:
  // The text the user typed in the row; validating and carrying it out is the entry's business.
  virtual void rename(const std::string& new_name) = 0;

  sigc::signal<void(const std::string&)>& signal_sidebar_name_changed() { return sidebar_name_changed_; }

 private:
  sigc::signal<void(const std::string&)> sidebar_name_changed_;
};

class SidebarDestroyableEntry : public virtual SidebarEntry {
 public:
  // Deletes what the entry stands for.
  virtual void destroy_source() = 0;
};

class SidebarInternalDropTargetEntry : public virtual SidebarEntry {
 public:
  // Media dragged from inside the program; true when the drop was taken.
  virtual bool internal_drop_received(const std::vector<std::shared_ptr<MediaSource>>& media) = 0;
  // Other data from inside the program (a dragged tag); the entry reads it itself.
  virtual bool internal_drop_received_arbitrary(const Gtk::SelectionData& data) = 0;
};

class SidebarInternalDragSourceEntry : public virtual SidebarEntry {
 public:
  virtual void prepare_selection_data(Gtk::SelectionData& data) = 0;
};

// Not an entry of its own: any object with a context menu.
class SidebarContextable {
 public:
  virtual ~SidebarContextable() = default;
  // The event is null when the menu is asked for from the keyboard; null when there is no menu.
  virtual Gtk::Menu* get_sidebar_context_menu(GdkEventButton* event) = 0;
};

// A plain header with a name and icons, the root of most branches. Its values never change.
class SidebarGrouping : public SidebarExpandableEntry {
 public:
  // The closed icon is the open one when none is given.
  explicit SidebarGrouping(std::string name, SidebarIcon open_icon = {}, SidebarIcon closed_icon = {});

  std::string get_sidebar_name() override { return name_; }
  std::optional<std::string> get_sidebar_tooltip() override { return name_; }
  SidebarIcon get_sidebar_icon() override { return {}; }
  std::string to_string() override { return name_; }
  SidebarIcon get_sidebar_open_icon() override { return open_icon_; }
  SidebarIcon get_sidebar_closed_icon() override { return closed_icon_; }
  bool expand_on_select() override { return true; }

 private:
  std::string name_;
  SidebarIcon open_icon_;
  SidebarIcon closed_icon_;
};

// The base of every entry that stands for a page: the page is made on the first request, owned by
// the entry, and destroyed when the entry leaves the tree (a later request makes a new one).
class SidebarSimplePageEntry : public SidebarPageRepresentative, public SidebarContextable {
 public:
  ~SidebarSimplePageEntry() override;

  std::optional<std::string> get_sidebar_tooltip() override { return get_sidebar_name(); }
  std::string to_string() override { return get_sidebar_name(); }

  bool has_page() override { return page_ != nullptr; }
  Page& get_page() override;
  // The page's sidebar menu; the page is made first when needed.
  Gtk::Menu* get_sidebar_context_menu(GdkEventButton* event) override;
  void pruned(SidebarTree& tree) override;

 protected:
  SidebarSimplePageEntry() = default;
  virtual std::unique_ptr<Page> create_page() = 0;

 private:
  std::unique_ptr<Page> page_;
};
