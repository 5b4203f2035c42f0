/*
 * Ties a page widget to its tab label and close button. The page carries a pointer back to its
 * tab, which is how a notebook recognises a page that is dragged in. Closing is left to the
 * notebook, which may refuse.
 */
#include "platform/obsidra/widgets/tab.h"

#include "platform/obsidra/widgets/dynamic-notebook.h"

namespace Obsidra::Widgets {

namespace {
const char* const TAB_KEY = "obsidra-tab";
}

Tab::Tab(const Glib::ustring& label, const Glib::RefPtr<Gio::Icon>& icon, Gtk::Widget& page)
    : page_(&page), box_(Gtk::ORIENTATION_HORIZONTAL, 4), label_(label) {
  // Keeps the page alive while it is in no notebook, as after a close.
  page_->reference();
  page_->set_data(TAB_KEY, this);
  close_button_.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
  close_button_.set_relief(Gtk::RELIEF_NONE);
  close_button_.set_focus_on_click(false);
  close_button_.set_tooltip_text("Close Tab");
  close_button_.signal_clicked().connect([this] { close(); });
  box_.pack_start(close_button_, false, false);
  box_.pack_start(image_, false, false);
  label_.set_hexpand(true);
  box_.pack_start(label_, true, true);
  event_box_.set_visible_window(false);
  event_box_.add(box_);
  event_box_.show_all();
  // Comes after show_all, which would otherwise show the image of a tab without an icon.
  set_icon(icon);
}

std::shared_ptr<Tab> Tab::create(const Glib::ustring& label, const Glib::RefPtr<Gio::Icon>& icon,
                                 Gtk::Widget& page) {
  // Shared from the start, because close() calls shared_from_this.
  return std::shared_ptr<Tab>(new Tab(label, icon, page));
}

Tab::~Tab() {
  // Another tab may have taken over the page; its pointer must stay.
  if (page_->get_data(TAB_KEY) == this) page_->remove_data(TAB_KEY);
  page_->unreference();
}

Tab* Tab::from_page(Gtk::Widget& page) { return static_cast<Tab*>(page.get_data(TAB_KEY)); }

void Tab::set_icon(const Glib::RefPtr<Gio::Icon>& icon) {
  icon_ = icon;
  if (icon_) {
    image_.set(Glib::RefPtr<const Gio::Icon>(icon_), Gtk::IconSize(Gtk::ICON_SIZE_MENU));
    image_.show();
  } else {
    image_.clear();
    image_.hide();
  }
}

void Tab::set_label(const Glib::ustring& label) {
  label_.set_text(label);
  event_box_.set_tooltip_text(label);
}

void Tab::close() {
  if (notebook_) notebook_->request_close(shared_from_this());
}

void Tab::drop() {
  // Moved out and cleared first, so a second drop() does not run it again.
  auto callback = std::move(dropped_callback);
  dropped_callback = nullptr;
  if (callback) callback();
}

}  // namespace Obsidra::Widgets
