#pragma once
// The "Smart Albums" section of the sidebar: one entry per saved search in name order. The header's
// menu opens the dialog for a new search; an entry can be renamed and deleted and opens the search's
// page.
#include <gtkmm/actiongroup.h>
#include <gtkmm/uimanager.h>

#include <unordered_map>

#include "common/connections.h"
#include "photos/media/saved-search.h"
#include "photos/sidebar/sidebar-branch.h"

class SearchesGrouping : public SidebarGrouping, public SidebarContextable {
 public:
  SearchesGrouping();
  Gtk::Menu* get_sidebar_context_menu(GdkEventButton* event) override;
  void on_new_search();

 private:
  Glib::RefPtr<Gtk::UIManager> ui_;
  Gtk::Menu* menu_ = nullptr;
};

class SearchesSidebarEntry : public SidebarSimplePageEntry,
                             public SidebarRenameableEntry,
                             public SidebarDestroyableEntry {
 public:
  explicit SearchesSidebarEntry(std::shared_ptr<SavedSearch> search) : search_(std::move(search)) {}

  const std::shared_ptr<SavedSearch>& for_saved_search() const { return search_; }
  std::string get_sidebar_name() override { return search_->get_name(); }
  SidebarIcon get_sidebar_icon() override;
  // A name another search has is refused with a message; the current name changes nothing.
  void rename(const std::string& new_name) override;
  // After confirmation.
  void destroy_source() override;

 protected:
  std::unique_ptr<Page> create_page() override;

 private:
  std::shared_ptr<SavedSearch> search_;
};

class SearchesBranch : public SidebarBranch {
 public:
  // Filled from the saved-search table, which it follows from then on.
  SearchesBranch();
  ~SearchesBranch() override;

  std::shared_ptr<SearchesSidebarEntry> get_entry_for_saved_search(const SavedSearch& search) const;

 private:
  void on_saved_search_added(const std::shared_ptr<SavedSearch>& search);
  void on_saved_search_removed(const std::shared_ptr<SavedSearch>& search);

  std::unordered_map<const SavedSearch*, std::shared_ptr<SearchesSidebarEntry>> entry_map_;
  Halcyra::Connections connections_;
};
