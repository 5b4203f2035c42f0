/*
 * Builds the frame that service pages share and drives it from one ServiceState. A stack holds the
 * main grid and the alert; update_state picks between them and passes the state on to the sidebar
 * row, if there is one. User input travels the other way: the switch emits switch_state_changed_,
 * and state_ stays as it was until update_state is called.
 */
#include "settings-page.h"

#include <gtkmm/stylecontext.h>

namespace Sharing::Widgets {

SettingsPage::SettingsPage(std::string id, std::string title, std::string icon_name,
                           std::string enabled_description, std::string disabled_description)
    : id_(std::move(id)),
      title_(std::move(title)),
      icon_name_(std::move(icon_name)),
      enabled_description_(std::move(enabled_description)),
      disabled_description_(std::move(disabled_description)),
      icon_(icon_name_, Gtk::ICON_SIZE_DIALOG),
      title_label_(title_),
      status_label_(disabled_description_) {
  set_margin_top(24);
  set_margin_bottom(24);
  set_margin_start(24);
  set_margin_end(24);
  icon_.set_valign(Gtk::ALIGN_START);
  title_label_.get_style_context()->add_class("h2");
  title_label_.set_halign(Gtk::ALIGN_START);
  title_label_.set_hexpand(true);
  status_label_.set_justify(Gtk::JUSTIFY_LEFT);
  status_label_.set_xalign(0);
  status_label_.set_line_wrap(true);

  service_switch.set_halign(Gtk::ALIGN_END);
  service_switch.set_valign(Gtk::ALIGN_CENTER);
  content_grid.set_row_spacing(12);
  content_grid.set_column_spacing(12);
  content_grid.set_halign(Gtk::ALIGN_CENTER);
  content_grid.set_sensitive(false);
  content_grid.set_size_request(500, -1);
  content_grid.set_margin_top(100);
  link_button.set_label("");
  link_button.set_halign(Gtk::ALIGN_END);
  link_button.set_valign(Gtk::ALIGN_END);
  link_button.set_vexpand(true);
  // Hidden unless a subclass shows it.
  link_button.set_no_show_all(true);

  main_grid.set_column_spacing(12);
  main_grid.set_row_spacing(6);
  main_grid.attach(icon_, 0, 0, 1, 2);
  main_grid.attach(title_label_, 1, 0);
  main_grid.attach(status_label_, 1, 1);
  main_grid.attach(service_switch, 2, 0, 1, 2);
  main_grid.attach(content_grid, 0, 2, 3, 1);

  // Creates the alert view at once, since update_state and alert_view() dereference it without a
  // check.
  set_alert("", "", "");
  stack_.add(main_grid, "main");
  // A stack shows only visible children: both are, so a state set before the page is shown holds.
  main_grid.show_all();
  stack_.show();
  attach(stack_, 0, 0);
  attach(link_button, 0, 1);

  // Runs ahead of the switch's default handler, which returns true and ends the emission, so a
  // slot connected after it would not be called. Returning false lets that handler go on and set
  // the switch's state.
  service_switch.signal_state_set().connect(
      [this](bool state) {
        switch_state_changed_.emit(state);
        return false;
      },
      false);
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::set_alert(const Glib::ustring& title, const Glib::ustring& description,
                             const Glib::ustring& icon_name) {
  // Later calls change the existing view in place, so references from alert_view() and the stack's
  // child stay valid.
  if (alert_view_) {
    alert_view_->set_title(title);
    alert_view_->set_description(description);
    alert_view_->set_icon_name(icon_name);
    return;
  }
  alert_view_ = std::make_unique<Obsidra::Widgets::AlertView>(title, description, icon_name);
  alert_view_->get_style_context()->remove_class("view");
  stack_.add(*alert_view_, "alert");
  stack_.child_property_position(*alert_view_) = 0;
  alert_view_->show_all();
}

void SettingsPage::set_status_note(const Glib::ustring& note) {
  status_note_ = note;
  show_status();
}

void SettingsPage::show_status() {
  if (!status_note_.empty())
    status_label_.set_text(status_note_);
  else
    status_label_.set_text(state_ == ServiceState::DISABLED ? disabled_description_ : enabled_description_);
}

ServiceEntry& SettingsPage::get_service_entry() {
  // The row starts from state_, so updates made before it existed are not lost. The page owns it,
  // and the reference lasts as long as the page.
  if (!entry_) entry_ = std::make_unique<ServiceEntry>(id_, title_, icon_name_, state_);
  return *entry_;
}

void SettingsPage::update_state(ServiceState state) {
  // Stored first because show_status reads it.
  state_ = state;
  if (state == ServiceState::NOT_AVAILABLE) {
    // The switch, options and status line keep their last values behind the alert until the next
    // available state.
    stack_.set_visible_child(*alert_view_);
  } else {
    stack_.set_visible_child(main_grid);
    show_status();
    bool on = state != ServiceState::DISABLED;
    // A changed value emits state-set, so listeners hear this call as well as the user's clicks;
    // going from ENABLED to CONNECTED leaves it true and emits nothing.
    service_switch.set_active(on);
    content_grid.set_sensitive(on);
  }
  if (entry_) entry_->update_state(state);
}

}  // namespace Sharing::Widgets
