/*
 * Supplies sidebar entries whose answers come from plain public fields, so a test can set a name,
 * tooltip, icon or menu and see what the sidebar does with it. Two kinds leave a trace: page
 * entries build numbered pages that stay listed in live_pages() while they exist, and editable
 * entries append each request to a log in call order. The comparison functions read keys back
 * through the SidebarEntry base, giving branches an order that tests can predict.
 */
#pragma once
// Entries for the sidebar tests: a named entry with a sort key, a selectable one, a header with
// icons, and a page entry whose pages record their life.
#include <gtkmm/label.h>

#include <string>
#include <vector>

#include "photos/pages/page.h"
#include "photos/sidebar/sidebar-branch.h"

namespace SidebarTest {

class NamedEntry : public virtual SidebarEntry {
 public:
  explicit NamedEntry(std::string name, int key = 0) : name(std::move(name)), key(key) {}
  std::string get_sidebar_name() override { return name; }
  std::optional<std::string> get_sidebar_tooltip() override { return tooltip; }
  SidebarIcon get_sidebar_icon() override { return icon; }
  std::string to_string() override { return name; }

  std::string name;
  int key;
  std::optional<std::string> tooltip;
  SidebarIcon icon;
};

class SelectableEntry : public NamedEntry, public SidebarSelectableEntry {
 public:
  using NamedEntry::NamedEntry;
};

class HeaderEntry : public NamedEntry, public SidebarExpandableEntry {
 public:
  explicit HeaderEntry(std::string name, SidebarIcon open = {}, SidebarIcon closed = {})
      : NamedEntry(std::move(name)), open(open), closed(closed) {}
  // An integer second argument selects this overload and sets the sort key; the icon overload
  // leaves the key at 0.
  HeaderEntry(std::string name, int key) : NamedEntry(std::move(name), key) {}
  SidebarIcon get_sidebar_open_icon() override { return open; }
  SidebarIcon get_sidebar_closed_icon() override { return closed; }
  bool expand_on_select() override { return true; }
  SidebarIcon open, closed;
};

// Pages made by the entry below; the list holds the names of those still alive.
inline std::vector<std::string>& live_pages() {
  // One list for the whole program, even when several source files include this header. It is not
  // reset between tests, so it empties only as pages are destroyed.
  static std::vector<std::string> pages;
  return pages;
}

class RecordedPage : public Page {
 public:
  explicit RecordedPage(const std::string& name) : Page(name) {
    live_pages().push_back(name);
    add(label);
  }
  // Relies on the page name still being the string pushed at construction. Every equal string is
  // erased, so the list is exact only while live pages have distinct names.
  ~RecordedPage() override { std::erase(live_pages(), get_page_name()); }
  Gtk::Label label{"page"};
};

class PageEntry : public SidebarSimplePageEntry {
 public:
  explicit PageEntry(std::string name, int key = 0) : name(std::move(name)), key(key) {}
  std::string get_sidebar_name() override { return name; }
  SidebarIcon get_sidebar_icon() override { return {}; }
  std::string name;
  int key;
  int pages_made = 0;

 protected:
  std::unique_ptr<Page> create_page() override {
    // Counted before the name is built, so an entry "Events" makes "Events 1", then "Events 2".
    ++pages_made;
    return std::make_unique<RecordedPage>(name + " " + std::to_string(pages_made));
  }
};

inline int key_of(SidebarEntry& entry) {
  // The two types share no key field, so each is tried in turn; other entries count as 0.
  if (auto* named = dynamic_cast<NamedEntry*>(&entry)) return named->key;
  if (auto* page = dynamic_cast<PageEntry*>(&entry)) return page->key;
  return 0;
}

// By key, then by name.
inline int by_key(SidebarEntry& a, SidebarEntry& b) {
  // Keys 2 and 5 give -3; equal keys give 0 and fall through to the names.
  if (int d = key_of(a) - key_of(b)) return d;
  return a.get_sidebar_name().compare(b.get_sidebar_name());
}

inline int by_name_descending(SidebarEntry& a, SidebarEntry& b) {
  return b.get_sidebar_name().compare(a.get_sidebar_name());
}

}  // namespace SidebarTest

namespace SidebarTest {

// An entry that can be renamed, destroyed, dropped on and has a menu, recording what it is asked.
class EditableEntry : public SelectableEntry,
                      public SidebarRenameableEntry,
                      public SidebarDestroyableEntry,
                      public SidebarInternalDropTargetEntry,
                      public SidebarContextable {
 public:
  using SelectableEntry::SelectableEntry;
  // Only logs the request: name keeps its old value.
  void rename(const std::string& new_name) override { calls.push_back("rename " + new_name); }
  void destroy_source() override { calls.push_back("destroy"); }
  bool internal_drop_received(const std::vector<std::shared_ptr<MediaSource>>& media) override {
    calls.push_back("media " + std::to_string(media.size()));
    return true;
  }
  bool internal_drop_received_arbitrary(const Gtk::SelectionData& data) override {
    calls.push_back("arbitrary " + std::string(reinterpret_cast<const char*>(data.get_data()), data.get_length()));
    return true;
  }
  Gtk::Menu* get_sidebar_context_menu(GdkEventButton*) override {
    calls.push_back("menu");
    return menu;
  }

  std::vector<std::string> calls;
  // Not deleted here, so whoever sets it keeps the menu alive.
  Gtk::Menu* menu = nullptr;
};

}  // namespace SidebarTest
