#include "mail/client/dialogs/preferences-dialog.h"

#include <atkmm/object.h>
#include <glib/gi18n-lib.h>

#include "mail/client/application/autostart-manager.h"
#include "mail/client/dialogs/dialog-run.h"

PreferencesDialog::PreferencesDialog(Gtk::Window& parent, Glib::RefPtr<Gio::Settings> settings,
                                     AutostartManager& autostart)
    : settings_(std::move(settings)), autostart_(autostart), dialog_(std::make_unique<Gtk::Dialog>()) {
  dialog_->set_border_width(5);
  dialog_->set_deletable(false);
  dialog_->set_resizable(false);
  dialog_->set_transient_for(parent);
  dialog_->set_modal(true);
  dialog_->add_button(_("_Close"), Gtk::RESPONSE_CLOSE);
  grid_.set_column_spacing(12);
  grid_.set_row_spacing(6);
  grid_.property_margin() = 5;
  grid_.set_margin_bottom(19);
  grid_.set_margin_top(0);

  auto heading = [this](const char* text, int row) {
    auto label = std::make_unique<Gtk::Label>(text);
    label->get_style_context()->add_class("h4");
    label->set_halign(Gtk::ALIGN_START);
    grid_.attach(*label, 0, row);
    labels_.push_back(std::move(label));
  };
  auto row = [this](const char* text, const char* key, int at) {
    auto label = std::make_unique<Gtk::Label>(text);
    label->set_halign(Gtk::ALIGN_END);
    label->set_margin_left(12);
    auto sw = std::make_unique<Gtk::Switch>();
    sw->set_halign(Gtk::ALIGN_START);
    // A screen reader names the switch by its row, as a person reads it.
    label->set_mnemonic_widget(*sw);
    std::string name = text;
    if (!name.empty() && name.back() == ':') name.pop_back();
    sw->get_accessible()->set_name(name);
    grid_.attach(*label, 0, at);
    grid_.attach(*sw, 1, at);
    settings_->bind(key, sw->property_active(), Gio::SETTINGS_BIND_DEFAULT);
    labels_.push_back(std::move(label));
    switches_.emplace_back(key, std::move(sw));
  };
  heading(_("Reading"), 0);
  row(_("Automatically select next message:"), "autoselect", 1);
  row(_("Conversation previews:"), "display-preview", 2);
  row(_("Three-pane layout:"), "folder-list-pane-horizontal", 3);
  row(_("Always show remote images:"), "show-images", 4);
  heading(_("Notifications"), 7);
  row(_("Always watch for new mail:"), "startup-notifications", 8);
  dialog_->get_content_area()->pack_start(grid_);
}

PreferencesDialog::~PreferencesDialog() = default;

Gtk::Switch* PreferencesDialog::get_switch(const std::string& key) const {
  for (const auto& [k, sw] : switches_)
    if (k == key) return sw.get();
  return nullptr;
}

Halcyra::Task<void> PreferencesDialog::run_async() {
  autostart_.sync_with_config();
  dialog_->show_all();
  co_await Dialogs::run(*dialog_);
  // Destroyed with this object, after the switches it holds.
  dialog_->hide();
}
