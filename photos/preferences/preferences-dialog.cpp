/*
 * Builds and runs a single preferences window over ConfigFacade and AppDirs. show creates it on
 * first use and refreshes it from the configuration each time, while closing only hides it. Switch
 * flips and the RAW developer choice go straight to the configuration, and configuration signals
 * flow back through populate_preference_options. A picked library folder waits in library_dir_
 * until store writes it on closing.
 */
#include "photos/preferences/preferences-dialog.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <gtkmm/stackswitcher.h>

#include <tuple>

#include "common/log.h"
#include "photos/config/config-facade.h"
#include "photos/formats/raw-support.h"
#include "photos/main/app-dirs.h"
#include "photos/windows/app-window.h"

namespace {

std::unique_ptr<PreferencesDialog>& instance() {
  static std::unique_ptr<PreferencesDialog> dialog;
  return dialog;
}

}  // namespace

PreferencesDialog* PreferencesDialog::get_instance() { return instance().get(); }

void PreferencesDialog::internal_reset() {
  if (!instance()) return;
  // The folder button's own queries hold it until their callbacks have run, also once its destroy
  // has cancelled them: at the program's end the loop no longer runs, so they run here, for a
  // bounded time.
  GObject* button =
      instance()->library_dir_button_ ? G_OBJECT(g_object_ref(instance()->library_dir_button_->gobj())) : nullptr;
  // Nothing is stored here, so a folder picked but not yet stored is dropped with the window.
  instance().reset();
  const gint64 deadline = g_get_monotonic_time() + 5 * G_TIME_SPAN_SECOND;
  // A count of 1 means only the reference taken above is left.
  while (button && button->ref_count > 1 && g_get_monotonic_time() < deadline) {
    // The iteration below blocks until some source is ready. This 50 ms timer wakes it, so the
    // deadline is checked even when nothing else happens.
    GSource* wake = g_timeout_source_new(50);
    g_source_set_callback(wake, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(wake, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    // Another event may have ended the iteration first, with the timer still attached.
    g_source_destroy(wake);
    g_source_unref(wake);
  }
  if (button) g_object_unref(button);
}

void PreferencesDialog::show() {
  if (!instance()) instance().reset(new PreferencesDialog());
  PreferencesDialog& self = *instance();
  self.populate_preference_options();
  self.dialog_->show_all();
  // Setting the folder from code does not emit file-set, so library_dir_ stays empty until the
  // user picks one.
  if (self.library_dir_button_) self.library_dir_button_->set_current_folder(AppDirs::get_import_dir()->get_path());
  self.dialog_->present();
}

PreferencesDialog::PreferencesDialog() {
  builder_ = AppWindow::create_builder("lumbra.ui");

  dialog_ = std::make_unique<Gtk::Dialog>();
  dialog_->set_size_request(450, -1);
  dialog_->set_resizable(false);
  dialog_->set_deletable(false);
  if (AppWindow* parent = AppWindow::get_instance()) dialog_->set_transient_for(*parent);
  dialog_->set_title(_("Preferences"));
  // Connected to run before the default handler, so that on_delete can return true and keep GTK
  // from destroying the window.
  dialog_->signal_delete_event().connect(sigc::mem_fun(*this, &PreferencesDialog::on_delete), false);

  auto* stack = Gtk::manage(new Gtk::Stack());
  stack->set_hexpand(true);
  Gtk::Widget* library_page = nullptr;
  Gtk::Widget* plugins_page = nullptr;
  // A widget missing from the UI file comes back as null, hence the tests before each use.
  builder_->get_widget("preferences_library", library_page);
  builder_->get_widget("preferences_plugins", plugins_page);
  if (library_page) stack->add(*library_page, "library", _("Library"));
  if (plugins_page) stack->add(*plugins_page, "plugins", _("Plugins"));
  plugins_mediator_ = std::make_unique<Plugins::ManifestWidgetMediator>();
  Gtk::EventBox* manifest_bin = nullptr;
  builder_->get_widget("plugin-manifest-bin", manifest_bin);
  if (manifest_bin && plugins_mediator_->get_widget()) manifest_bin->add(*plugins_mediator_->get_widget());
  auto* switcher = Gtk::manage(new Gtk::StackSwitcher());
  switcher->set_stack(*stack);
  switcher->set_halign(Gtk::ALIGN_CENTER);
  switcher->set_hexpand(true);
  switcher->set_margin_bottom(6);

  Gtk::Box* content = dialog_->get_content_area();
  content->set_margin_bottom(6);
  content->set_margin_start(6);
  content->set_margin_end(6);
  content->add(*switcher);
  content->add(*stack);

  close_button_ = dialog_->add_button(_("_Close"), Gtk::RESPONSE_CLOSE);
  close_button_->set_use_underline(true);
  close_button_->signal_clicked().connect([this] { on_close(); });

  builder_->get_widget("library_dir_button", library_dir_button_);
  // Only the user's pick counts: the button reports every folder it is shown, browsing included.
  if (library_dir_button_) library_dir_button_->signal_file_set().connect([this] { on_library_dir_set(); });
  builder_->get_widget("lowercase", lowercase_);

  // Each switch is stored as it is flipped, so a change holds however the program ends; a screen
  // reader names it by its label.
  auto config = ConfigFacade::get_instance();
  // Runs before the switches are connected, so showing the stored values does not count as a flip.
  populate_preference_options();
  using Getter = bool (ConfigFacade::*)();
  using Setter = void (ConfigFacade::*)(bool);
  const std::tuple<const char*, Getter, Setter> switches[] = {
      {"autoimport", &ConfigFacade::get_auto_import_from_library,
       &ConfigFacade::set_auto_import_from_library},
      {"write_metadata", &ConfigFacade::get_commit_metadata_to_masters,
       &ConfigFacade::set_commit_metadata_to_masters},
      {"lowercase", &ConfigFacade::get_use_lowercase_filenames, &ConfigFacade::set_use_lowercase_filenames},
  };
  for (const auto& [id, get, set] : switches) {
    Gtk::Switch* widget = get_switch(id);
    if (!widget) continue;
    for (Gtk::Widget* label : widget->list_mnemonic_labels())
      if (auto* text = dynamic_cast<Gtk::Label*>(label)) widget->get_accessible()->set_name(text->get_text());
    // The comparison stops an echo. When a setting turns on elsewhere, populate_preference_options
    // flips the switch and this handler runs, but the configuration already says true and nothing
    // is written back.
    widget->property_active().signal_changed().connect([widget, get = get, set = set] {
      auto facade = ConfigFacade::get_instance();
      if (((*facade).*get)() != widget->get_active()) ((*facade).*set)(widget->get_active());
    });
  }
  // Either signal refreshes all three switches, not just the one that changed.
  connections_.add(
      config->signal_auto_import_from_library_changed().connect([this] { populate_preference_options(); }));
  connections_.add(
      config->signal_commit_metadata_to_masters_changed().connect([this] { populate_preference_options(); }));

  builder_->get_widget("default_raw_developer", raw_developer_combo_);
  if (raw_developer_combo_) {
    raw_developer_combo_->append(raw_developer_get_label(RawDeveloper::CAMERA));
    raw_developer_combo_->append(raw_developer_get_label(RawDeveloper::LUMBRA));
    // The initial row is chosen before the changed handler is connected, so opening the window
    // stores nothing. Rows follow the order of the two appends: 0 is CAMERA, 1 is LUMBRA.
    raw_developer_combo_->set_active(config->get_default_raw_developer() == RawDeveloper::CAMERA ? 0 : 1);
    raw_developer_combo_->signal_changed().connect([this] { on_raw_developer_changed(); });
  }
}

// Members go in reverse order of declaration: the configuration connections first, then the
// plug-in list's mediator, then the window, and the builder last.
PreferencesDialog::~PreferencesDialog() = default;

Gtk::Switch* PreferencesDialog::get_switch(const char* id) const {
  Gtk::Switch* result = nullptr;
  builder_->get_widget(id, result);
  return result;
}

void PreferencesDialog::populate_preference_options() {
  auto config = ConfigFacade::get_instance();
  if (lowercase_) lowercase_->set_active(config->get_use_lowercase_filenames());
  if (Gtk::Switch* autoimport = get_switch("autoimport"))
    autoimport->set_active(config->get_auto_import_from_library());
  if (Gtk::Switch* write = get_switch("write_metadata"))
    write->set_active(config->get_commit_metadata_to_masters());
}

// The path is empty when the choice has no local file name; an earlier pick then stays in place.
void PreferencesDialog::on_library_dir_set() {
  const std::string folder = library_dir_button_->get_filename();
  if (!folder.empty()) library_dir_ = folder;
}

// Relies on the row order set in the constructor. Any row other than 0, including -1 for no
// selection, selects LUMBRA.
void PreferencesDialog::on_raw_developer_changed() {
  ConfigFacade::get_instance()->set_default_raw_developer(raw_developer_combo_->get_active_row_number() == 0
                                                              ? RawDeveloper::CAMERA
                                                              : RawDeveloper::LUMBRA);
}

void PreferencesDialog::on_close() {
  dialog_->hide();
  store();
}

// Returning true marks the event as handled, so the hidden window can be shown again with its
// widgets intact.
bool PreferencesDialog::on_delete(GdkEventAny*) {
  store();
  dialog_->hide();
  return true;
}

void PreferencesDialog::store() {
  // The exchange empties library_dir_ as it reads it, so closing again without a new pick does not
  // set the folder a second time.
  if (library_dir_) AppDirs::set_import_dir(*std::exchange(library_dir_, std::nullopt));
}
