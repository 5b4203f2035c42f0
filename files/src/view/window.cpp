#include "files/src/view/window.h"

#include <glib/gi18n-lib.h>

#include <algorithm>

#include "files/src/application.h"
#include "files/src/view/view-container.h"

namespace Vindle::View {

Window::Window(Application& application) : application_(application) {
  set_default_size(1000, 680);
  set_title(_("Files"));
  add(tabs_);
  tabs_.signal_tab_switched().connect(
      [this](std::shared_ptr<Obsidra::Widgets::Tab>, std::shared_ptr<Obsidra::Widgets::Tab>) {
        if (auto* tab = get_current_tab()) update_labels(tab->get_uri(), tab->get_tab_name());
      });
  tab_removed_ = tabs_.signal_tab_removed().connect([this](std::shared_ptr<Obsidra::Widgets::Tab> tab) {
    auto found = std::find_if(containers_.begin(), containers_.end(),
                              [&](const auto& c) { return &tab->get_page() == c.get(); });
    if (found == containers_.end()) return;
    (*found)->close();
    containers_.erase(found);
    if (containers_.empty()) close();
  });
  tabs_.show_all();
}

Window::~Window() {
  // The pages go before the notebook does; nothing is left to hear of their removal.
  tab_removed_.disconnect();
  const auto tabs = tabs_.get_tabs();
  for (const auto& tab : tabs) tabs_.remove_tab(tab);
  for (auto& c : containers_) c->close();
  containers_.clear();
}

int Window::real_mode(int mode) const {
  if (mode < 3) return mode;
  if (mode == 3) {
    if (auto* tab = get_current_tab()) return tab->view_mode;
  }
  return application_.get_settings()->get_enum("default-viewmode");
}

void Window::add_tab(const Glib::RefPtr<Gio::File>& location, int mode) {
  if (!location) return;
  auto container = std::make_unique<ViewContainer>(*this);
  auto* page = container.get();
  auto tab = Obsidra::Widgets::Tab::create("", {}, *page);
  page->signal_tab_name_changed().connect([this, page](Glib::ustring name) {
    if (auto* t = Obsidra::Widgets::Tab::from_page(*page)) t->set_label(name);
    if (page == get_current_tab()) set_title(name);
  });
  const int resolved = real_mode(mode);
  containers_.push_back(std::move(container));
  tabs_.insert_tab(tab, -1);
  tabs_.set_current(tab);
  page->add_view(resolved, location);
}

void Window::add_window(const Glib::RefPtr<Gio::File>& location, int mode, int x, int y) {
  application_.create_window(location, real_mode(mode), x, y);
}

void Window::remove_tab(ViewContainer& container) {
  if (auto* tab = Obsidra::Widgets::Tab::from_page(container)) tab->close();
}

ViewContainer* Window::get_current_tab() const {
  auto tab = tabs_.get_current();
  if (!tab) return nullptr;
  for (const auto& c : containers_)
    if (&tab->get_page() == c.get()) return c.get();
  return nullptr;
}

void Window::update_labels(const Glib::ustring&, const Glib::ustring& tab_name) {
  if (!tab_name.empty()) set_title(tab_name);
}

void Window::plugin_directory_loaded(ViewContainer& container) {
  auto* slot = container.get_current_slot();
  auto* plugins = application_.get_plugins();
  if (slot && plugins && slot->get_directory())
    plugins->directory_loaded(*this, *slot, slot->get_directory()->get_file());
}

void Window::quit() {
  for (auto& c : containers_) c->close();
}

}  // namespace Vindle::View
