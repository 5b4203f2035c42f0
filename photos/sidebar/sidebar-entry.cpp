/*
 * Creates an entry's page on the first request and destroys it on pruning, with a signal for each
 * step.
 */
#include "photos/sidebar/sidebar-entry.h"

#include "photos/pages/page.h"

SidebarGrouping::SidebarGrouping(std::string name, SidebarIcon open_icon, SidebarIcon closed_icon)
    : name_(std::move(name)), open_icon_(open_icon), closed_icon_(closed_icon ? closed_icon : open_icon) {}

SidebarSimplePageEntry::~SidebarSimplePageEntry() = default;

Page& SidebarSimplePageEntry::get_page() {
  if (!page_) {
    // Stored before the signal, so a listener that calls get_page receives this page and starts no
    // second creation.
    page_ = create_page();
    signal_page_created().emit(*page_);
  }
  return *page_;
}

Gtk::Menu* SidebarSimplePageEntry::get_sidebar_context_menu(GdkEventButton*) {
  return get_page().get_page_sidebar_menu();
}

void SidebarSimplePageEntry::pruned(SidebarTree&) {
  if (!page_) return;
  // Listeners (the window's notebook) let go of the page before it goes.
  signal_destroying_page().emit(*page_);
  page_.reset();
}
