/*
 * Loads its widgets from the UI file, fills them from the configuration and ties each slider to
 * the entry beside it. Effects are listed by display name and turned back into ids on saving. The
 * duration controls are usable only while a real effect is selected. Nothing reaches the
 * configuration before save_settings(), so a cancelled dialog changes nothing.
 */
#include "photos/pages/slideshow/slideshow-settings-dialog.h"

#include <glib/gi18n-lib.h>

#include <algorithm>

#include "photos/config/config-facade.h"
#include "photos/plugins/transitions/transition-effects.h"
#include "photos/windows/app-window.h"

SlideshowPageSettingsDialog::SlideshowPageSettingsDialog() {
  builder_ = AppWindow::create_builder("lumbra.ui");
  builder_->get_widget("slideshow_settings_pane", slideshow_settings_pane_);
  builder_->get_widget("delay_hscale", delay_hscale_);
  builder_->get_widget("delay_entry", delay_entry_);
  builder_->get_widget("transition_effect_selector", transition_effect_selector_);
  builder_->get_widget("transition_effect_hscale", transition_effect_hscale_);
  builder_->get_widget("transition_effect_entry", transition_effect_entry_);
  builder_->get_widget("show_title_button", show_title_button_);
  // A widget the file lacks leaves its pointer null, and the accessors dereference these pointers
  // without a check, so construction stops here.
  if (!slideshow_settings_pane_ || !delay_hscale_ || !delay_entry_ || !transition_effect_selector_ ||
      !transition_effect_hscale_ || !transition_effect_entry_ || !show_title_button_)
    AppWindow::panic("lumbra.ui lacks the widgets of the slideshow settings");
  get_content_area()->add(*slideshow_settings_pane_);

  set_modal(true);
  add_button(_("Cancel"), Gtk::RESPONSE_CANCEL);
  add_button(_("Save Settings"), Gtk::RESPONSE_OK);
  set_title(_("Settings"));

  auto config = ConfigFacade::get_instance();
  // One adjustment serves both slider and entry, so moving either updates the other. It runs from
  // 1 to 30 seconds in steps of 0.1.
  auto delay = Gtk::Adjustment::create(config->get_slideshow_delay(), 1, 30, 0.1, 1, 0);
  delay_hscale_->set_adjustment(delay);
  delay_entry_->set_adjustment(delay);
  delay_entry_->set_numeric(true);
  // Enter in the entry triggers the default response, which is set to OK below.
  delay_entry_->set_activates_default(true);

  auto manager = TransitionEffectsManager::get_instance();
  const std::string none = manager->get_effect_name(TransitionEffectsManager::NULL_EFFECT_ID);
  transition_effect_selector_->append(none);
  // Row 0 stays selected unless a listed effect matches the stored id.
  transition_effect_selector_->set_active(0);
  const std::string current = config->get_slideshow_transition_effect_id();
  // Sorts by the locale's order regardless of case; both folded copies are allocated by GLib and
  // freed here.
  auto names = manager->get_effect_names([](const std::string& a, const std::string& b) {
    gchar* ka = g_utf8_casefold(a.c_str(), -1);
    gchar* kb = g_utf8_casefold(b.c_str(), -1);
    const int result = g_utf8_collate(ka, kb);
    g_free(ka);
    g_free(kb);
    return result;
  });
  // Counts appended rows, not names, because the null effect already has row 0. If the names were
  // Chess, the null effect and Fade, Chess would be row 1 and Fade row 2.
  int row = 1;
  for (const std::string& name : names) {
    if (name == none) continue;
    transition_effect_selector_->append(name);
    if (manager->get_id_for_effect_name(name).value_or("") == current) transition_effect_selector_->set_active(row);
    ++row;
  }
  // Connected after the list is filled, so the selections made above do not run the handler; the
  // call at the end sets the initial state.
  transition_effect_selector_->signal_changed().connect(
      sigc::mem_fun(*this, &SlideshowPageSettingsDialog::on_transition_changed));

  // In seconds: 0.1 to 1, which the slideshow page turns into 100 to 1000 milliseconds.
  transition_delay_adjustment_ = Gtk::Adjustment::create(config->get_slideshow_transition_delay(), 0.1, 1, 0.1, 1, 0);
  transition_effect_hscale_->set_adjustment(transition_delay_adjustment_);
  transition_effect_entry_->set_adjustment(transition_delay_adjustment_);
  transition_effect_entry_->set_numeric(true);
  transition_effect_entry_->set_activates_default(true);

  show_title_button_->set_active(config->get_slideshow_show_title());
  set_default_response(Gtk::RESPONSE_OK);
  on_transition_changed();
}

SlideshowPageSettingsDialog::~SlideshowPageSettingsDialog() = default;

void SlideshowPageSettingsDialog::on_transition_changed() {
  const std::string selected = transition_effect_selector_->get_active_text();
  // The row number is negative when nothing is selected, which counts as no effect.
  const bool real = transition_effect_selector_->get_active_row_number() >= 0 &&
                    selected != TransitionEffectsManager::get_instance()->get_effect_name(
                                    TransitionEffectsManager::NULL_EFFECT_ID);
  transition_effect_hscale_->set_sensitive(real);
  transition_effect_entry_->set_sensitive(real);
}

// The duration is stored even while its controls are insensitive. No selection, or a name without
// an id, is stored as the null effect.
void SlideshowPageSettingsDialog::save_settings() {
  auto config = ConfigFacade::get_instance();
  config->set_slideshow_delay(delay_entry_->get_value());
  config->set_slideshow_transition_delay(transition_effect_entry_->get_value());
  std::string id = TransitionEffectsManager::NULL_EFFECT_ID;
  if (transition_effect_selector_->get_active_row_number() >= 0)
    id = TransitionEffectsManager::get_instance()
             ->get_id_for_effect_name(transition_effect_selector_->get_active_text())
             .value_or(TransitionEffectsManager::NULL_EFFECT_ID);
  config->set_slideshow_transition_effect_id(id);
  config->set_slideshow_show_title(show_title_button_->get_active());
}
