/*
 * Runs the panel as an application whose command-line options end as actions in the running
 * instance. Start-up initialises the indicator manager, builds the window, then registers one
 * action whose state lists the loaded indicators and three that take a code name and call the
 * window's popover manager. The strings in OPTIONS name both the options and those three actions,
 * so a value found in the options dictionary is activated under the same name.
 */
#include "session/skyrail/src/skyrail-app.h"

#include <giomm/simpleaction.h>
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>

#include "platform/skyrail-indicator/indicator-manager.h"
#include "platform/skyrail-indicator/indicator.h"
#include "session/skyrail/src/panel-window.h"
#include "session/skyrail/src/services/popover-manager.h"

namespace Skyrail {

namespace {
// The order counts: start-up ties index 0 to opening, 1 to closing and 2 to toggling, and
// on_command_line walks the array in this order whatever the order typed.
constexpr const char* OPTIONS[] = {"open-indicator", "close-indicator", "toggle-indicator"};
// The initialise value the indicator library expects of a panel.
constexpr int INDICATOR_MANAGER_DEFAULT_FLAGS = 0;
}  // namespace

SkyrailApp::SkyrailApp() : Obsidra::Application("org.orvane.skyrail", Gio::APPLICATION_HANDLES_COMMAND_LINE) {
  program_name = g_dgettext(GETTEXT_PACKAGE, "System Panel");
  app_years = "2015-2016";
  build_version = "2.0.1";
  exec_name = "skyrail";
  app_icon = "skyrail";
  app_launcher = "skyrail.desktop";
  about_license_type = 3;  // the GPL version 3
  about_authors = {"The Halcyra developers"};
  main_url = "https://halcyra.example.org/skyrail";
  bug_url = "https://halcyra.example.org/skyrail/issues";
  help_url = "https://halcyra.example.org/skyrail/help";
  translate_url = "https://halcyra.example.org/skyrail/translate";

  add_main_option_entry(Gio::Application::OPTION_TYPE_STRING, OPTIONS[0], 'o', "Open an indicator",
                        "code_name");
  add_main_option_entry(Gio::Application::OPTION_TYPE_STRING, OPTIONS[1], 'c', "Close an indicator",
                        "code_name");
  add_main_option_entry(Gio::Application::OPTION_TYPE_STRING, OPTIONS[2], 't', "Toggle an indicator",
                        "code_name");
}

// Defined here because the header only declares PanelWindow, and unique_ptr needs the complete
// type to delete it.
SkyrailApp::~SkyrailApp() = default;

Glib::RefPtr<SkyrailApp> SkyrailApp::get_instance() {
  // Never destroyed: it lives until the process ends, past every toolkit teardown.
  static auto* app = new Glib::RefPtr<SkyrailApp>(new SkyrailApp());
  return *app;
}

std::vector<Glib::ustring> SkyrailApp::code_names() {
  std::vector<Glib::ustring> names;
  for (const auto& indicator : IndicatorManager::get_default().get_indicators())
    names.emplace_back(indicator->get_code_name());
  return names;
}

// Writing the state directly bypasses the change-state signal, so the empty handler that refuses
// outside requests does not stop this update.
void SkyrailApp::update_list_state() {
  list_action_->set_state(Glib::Variant<std::vector<Glib::ustring>>::create(code_names()));
}

void SkyrailApp::on_startup() {
  Obsidra::Application::on_startup();
  auto& manager = IndicatorManager::get_default();
  manager.initialize(INDICATOR_MANAGER_DEFAULT_FLAGS);

  panel_window_ = std::make_unique<PanelWindow>(*this);
  panel_window_->show_all();

  list_action_ = Gio::SimpleAction::create("list-indicators",
                                           Glib::Variant<std::vector<Glib::ustring>>::create(code_names()));
  list_action_->signal_activate().connect([](const Glib::VariantBase&) {});
  // The list follows the manager alone: a state asked for from outside is not taken.
  list_action_->signal_change_state().connect([](const Glib::VariantBase&) {});
  // Connected only now because the handler dereferences list_action_.
  connections_ += manager.signal_indicator_added().connect([this](const auto&) { update_list_state(); });
  connections_ += manager.signal_indicator_removed().connect([this](const auto&) { update_list_state(); });

  auto indicator_action = [this](const char* name, auto apply) {
    auto action = Gio::SimpleAction::create(name, Glib::VARIANT_TYPE_STRING);
    action->signal_activate().connect([this, apply](const Glib::VariantBase& parameter) {
      // A missing parameter or one that is not a string is dropped here, since the cast below
      // would throw on another type.
      if (!panel_window_ || !parameter.gobj() || !parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return;
      const std::string code_name =
          Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
      apply(*panel_window_->popover_manager, code_name);
    });
    return action;
  };
  add_action(list_action_);
  add_action(indicator_action(OPTIONS[0], [](Services::PopoverManager& m, const std::string& name) {
    m.set_popover_visible(name, true);
  }));
  add_action(indicator_action(OPTIONS[1], [](Services::PopoverManager& m, const std::string& name) {
    m.set_popover_visible(name, false);
  }));
  add_action(indicator_action(OPTIONS[2], [](Services::PopoverManager& m, const std::string& name) {
    m.toggle_popover_visible(name);
  }));
}

// The window already exists after start-up, so a plain activation has nothing left to do.
void SkyrailApp::on_activate() {}

int SkyrailApp::on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) {
  auto options = command_line->get_options_dict();
  // Given both an open and a toggle option for sound, the open action is activated first and the
  // toggle second.
  for (const char* option : OPTIONS) {
    Glib::ustring value;
    if (options->lookup_value(option, value))
      activate_action(option, Glib::Variant<Glib::ustring>::create(value));
  }
  return 0;
}

int skyrail_main(int argc, char** argv) {
  // GTK takes the arguments it recognises out of argc and argv, so run parses only what is left.
  gtk_init(&argc, &argv);
  return SkyrailApp::get_instance()->run(argc, argv);
}

}  // namespace Skyrail
