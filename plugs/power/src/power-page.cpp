/*
 * Lays out the power page and ties its widgets to the plug's settings, screen proxy and lid-action
 * communicator. Construction adds the common parts; the laptop rows and the battery page follow at
 * once or when the detector reports a laptop. Grid rows are fixed numbers, so late parts fit in
 * around the existing ones. The lid-close boxes start greyed and wait for the polkit permission.
 * Since show_all runs again for late parts, widgets that must stay hidden carry the no-show-all
 * flag.
 */
#include "power-page.h"

#include <glib/gi18n-lib.h>

#include "common/log.h"
#include "permission.h"

namespace Power {

// One page of the stack. At most one of the two lid boxes is placed in the grid; shown_box points
// to it and is null on the plugged-in page of a machine without a UPower battery. The lock image
// belongs to Page, not to this structure.
struct Page::SourcePage {
  Gtk::Grid grid;
  Gtk::Label dim_label;
  Gtk::Switch dim_switch;
  Gtk::Label sleep_label;
  std::unique_ptr<TimeoutComboBox> sleep_box;
  std::unique_ptr<LidCloseActionComboBox> docked_box, lid_box;
  LidCloseActionComboBox* shown_box = nullptr;
  Gtk::Image* lock = nullptr;
};

namespace {
void setup_lock(Gtk::Image& image) {
  image.set_from_icon_name("changes-prevent-symbolic", Gtk::ICON_SIZE_BUTTON);
  image.set_sensitive(false);
  image.set_tooltip_text(_("You do not have permission to change this"));
  // Shown until the permission says otherwise, whatever shows the page's other widgets.
  image.show();
  // A later show_all on the container would otherwise bring back an icon that on_permission has
  // hidden.
  image.set_no_show_all(true);
}
}  // namespace

Page::Page(std::shared_ptr<Plug> plug) : plug_(std::move(plug)) { build(); }

// The returned reference stays valid while the page lives: owned_ holds the label by pointer, so
// growth of the vector moves pointers, not labels. The size group gives labels in the main grid
// and in the stack pages one common width.
Gtk::Label& Page::row_label(const Glib::ustring& text) {
  auto label = std::make_unique<Gtk::Label>(text);
  label->set_justify(Gtk::JUSTIFY_RIGHT);
  label->set_halign(Gtk::ALIGN_END);
  label->set_xalign(1.0);
  label_group_->add_widget(*label);
  auto& ref = *label;
  owned_.push_back(std::move(label));
  return ref;
}

void Page::build() {
  container_.set_orientation(Gtk::ORIENTATION_VERTICAL);
  label_group_ = Gtk::SizeGroup::create(Gtk::SIZE_GROUP_HORIZONTAL);

  info_bars_.set_column_homogeneous(true);
  restart_bar_.set_message_type(Gtk::MESSAGE_WARNING);
  restart_label_.set_text(_("Some changes will not take effect until you restart this computer"));
  dynamic_cast<Gtk::Container*>(restart_bar_.get_content_area())->add(restart_label_);
  restart_bar_.set_no_show_all(true);
  restart_bar_.hide();
  connections_ += plug_->communicator->signal_changed().connect([this] {
    // The flag has to go first, because show_all skips a widget that still carries it.
    restart_bar_.set_no_show_all(false);
    restart_bar_.show_all();
  });
  rights_bar_.set_message_type(Gtk::MESSAGE_INFO);
  rights_label_.set_text(_("Some settings require administrator rights to be changed"));
  dynamic_cast<Gtk::Container*>(rights_bar_.get_content_area())->add(rights_label_);
  rights_bar_.add_action_widget(lock_button_, 0);
  rights_bar_.set_no_show_all(true);
  rights_bar_.hide();
  info_bars_.attach(restart_bar_, 0, 0, 1, 1);
  info_bars_.attach(rights_bar_, 0, 1, 1, 1);

  main_grid_.set_margin_start(24);
  main_grid_.set_margin_end(24);
  main_grid_.set_margin_top(24);
  main_grid_.set_column_spacing(12);
  main_grid_.set_row_spacing(12);
  setup_lock(ac_lock_);
  setup_lock(battery_lock_);

  if (plug_->standby_settings) {
    standby_box_ = std::make_unique<TimeoutComboBox>(plug_->standby_settings, "standby-time");
    // The box connected its own handler when it was built, so the new time is in the settings
    // before the helper is started.
    standby_box_->signal_changed().connect(&run_dpms_helper);
    main_grid_.attach(row_label(_("Turn off display when inactive for:")), 0, 3, 1, 1);
    main_grid_.attach(*standby_box_, 1, 3, 1, 1);
  }
  if (plug_->power_settings) {
    button_box_ =
        std::make_unique<ActionComboBox>(_("Power button:"), "power-button-action", plug_->power_settings);
    label_group_->add_widget(button_box_->label);
    main_grid_.attach(button_box_->label, 0, 4, 1, 1);
    main_grid_.attach(*button_box_, 1, 4, 1, 1);
  }

  ac_page_ = make_source_page(false);
  stack_.add(ac_page_->grid, "ac", _("Plugged In"));
  container_.add(info_bars_);
  switcher_.set_stack(stack_);
  switcher_grid_.set_margin_top(24);
  switcher_grid_.set_margin_bottom(12);
  separator1_.set_hexpand(true);
  separator2_.set_hexpand(true);
  switcher_grid_.add(separator1_);
  switcher_grid_.add(switcher_);
  switcher_grid_.add(separator2_);

  main_grid_.attach(stack_, 0, 7, 2, 1);
  container_.add(main_grid_);
  main_grid_.set_margin_bottom(12);
  if (plug_->is_laptop()) add_laptop_parts();
  container_.show_all();
  update_switcher();
  // The detector answers after the page is built.
  connections_ += plug_->signal_laptop_changed().connect([this] {
    add_laptop_parts();
    container_.show_all();
    update_switcher();
  });
  // Comes last, because a permission that is already there calls on_permission at once, and that
  // walks the finished pages.
  request_permission(sigc::mem_fun(*this, &Page::on_permission));
}

void Page::update_switcher() { switcher_grid_.set_visible(stack_.get_children().size() > 1); }

void Page::add_laptop_parts() {
  // Both build and the detector's signal lead here; a second run would attach the same widgets
  // twice.
  if (laptop_parts_) return;
  laptop_parts_ = true;
  // This only lifts the flag; the show_all that the callers run next reveals the bar, so a desktop
  // does not show it. With the right already granted the flag goes back on.
  rights_bar_.set_no_show_all(false);
  if (permission_ && permission_->get_allowed()) rights_bar_.set_no_show_all(true);

  main_grid_.attach(row_label(_("Display brightness:")), 0, 0, 1, 1);
  brightness_.set_range(0, 100);
  brightness_.set_increments(10, 10);
  brightness_.set_draw_value(false);
  brightness_.set_hexpand(true);
  brightness_.set_size_request(480, -1);
  brightness_.set_value(get_int_property(plug_->screen, "Brightness"));
  main_grid_.attach(brightness_, 1, 0, 1, 1);
  if (plug_->power_settings) {
    auto ambient = std::make_unique<Gtk::Switch>();
    ambient->set_halign(Gtk::ALIGN_START);
    plug_->power_settings->bind("ambient-enabled", ambient->property_active());
    main_grid_.attach(row_label(_("Automatically adjust brightness:")), 0, 1, 1, 1);
    main_grid_.attach(*ambient, 1, 1, 1, 1);
    owned_.push_back(std::move(ambient));
  }
  // Connected after the first set_value, so the brightness just read from the daemon is not sent
  // back to it.
  scale_changed_ =
      brightness_.signal_value_changed().connect(sigc::mem_fun(*this, &Page::on_scale_value_changed));
  if (plug_->screen)
    screen_changed_ = plug_->screen->signal_properties_changed().connect(
        sigc::mem_fun(*this, &Page::on_screen_properties_changed));
  connections_ += scale_changed_;
  connections_ += screen_changed_;

  battery_page_ = make_source_page(true);
  stack_.add(battery_page_->grid, "battery", _("On Battery"));
  main_grid_.attach(switcher_grid_, 0, 6, 2, 1);
}

std::unique_ptr<Page::SourcePage> Page::make_source_page(bool on_battery) {
  auto page = std::make_unique<SourcePage>();
  page->grid.set_row_spacing(12);
  page->grid.set_column_spacing(12);
  if (plug_->power_settings) {
    page->sleep_label.set_text(_("Sleep when inactive for:"));
    page->sleep_label.set_justify(Gtk::JUSTIFY_RIGHT);
    page->sleep_label.set_halign(Gtk::ALIGN_END);
    page->sleep_label.set_xalign(1.0);
    label_group_->add_widget(page->sleep_label);
    // The key becomes "sleep-inactive-battery-timeout" or "sleep-inactive-ac-timeout".
    page->sleep_box = std::make_unique<TimeoutComboBox>(
        plug_->power_settings, std::string("sleep-inactive-") + (on_battery ? "battery" : "ac") + "-timeout");
    page->grid.attach(page->sleep_label, 0, 1, 1, 1);
    page->grid.attach(*page->sleep_box, 1, 1, 1, 1);
  }
  // Both boxes are made even though one stays unplaced, because on_permission goes through them
  // without a null check.
  page->docked_box = std::make_unique<LidCloseActionComboBox>(_("When docked and lid is closed:"),
                                                              plug_->communicator, true);
  page->lid_box =
      std::make_unique<LidCloseActionComboBox>(_("When lid is closed:"), plug_->communicator, false);
  if (on_battery) {
    if (plug_->power_settings) {
      page->dim_label.set_text(_("Dim display when inactive:"));
      page->dim_label.set_halign(Gtk::ALIGN_END);
      page->dim_label.set_xalign(1.0);
      label_group_->add_widget(page->dim_label);
      page->dim_switch.set_halign(Gtk::ALIGN_START);
      plug_->power_settings->bind("idle-dim", page->dim_switch.property_active());
      page->grid.attach(page->dim_label, 0, 0, 1, 1);
      page->grid.attach(page->dim_switch, 1, 0, 1, 1);
    }
    page->shown_box = page->lid_box.get();
    page->lock = &battery_lock_;
  } else if (plug_->battery->get_laptop()) {
    // Plugged in, the docked action is offered, but only with a battery known to UPower; the
    // detector's word alone adds no lid row here.
    page->shown_box = page->docked_box.get();
    page->lock = &ac_lock_;
  }
  if (page->shown_box) {
    label_group_->add_widget(page->shown_box->label);
    page->grid.attach(page->shown_box->label, 0, 2, 1, 1);
    page->grid.attach(*page->shown_box, 1, 2, 1, 1);
    page->grid.attach(*page->lock, 2, 2, 1, 1);
    page->shown_box->set_sensitive(false);
    page->shown_box->label.set_sensitive(false);
  }
  if (permission_) on_permission(permission_);
  return page;
}

// Runs for the first answer and again on each change of the allowed property, for instance after
// the lock button was used. An empty permission, from a failed request, leaves the boxes locked.
void Page::on_permission(const Glib::RefPtr<Gio::Permission>& permission) {
  if (!permission) return;
  // Has to be read before permission_ is set. Only the first call connects the signal: its handler
  // comes back in here and would otherwise add a connection each time.
  bool first = !permission_;
  permission_ = permission;
  if (first) {
    lock_button_.set_permission(permission);
    connections_ +=
        permission->property_allowed().signal_changed().connect([this] { on_permission(permission_); });
  }
  bool allowed = permission->get_allowed();
  // Once the rights are there the bar goes for good.
  if (allowed) {
    rights_bar_.hide();
    rights_bar_.set_no_show_all(true);
  }
  for (auto* page : {ac_page_.get(), battery_page_.get()}) {
    if (!page) continue;
    for (auto* box : {page->docked_box.get(), page->lid_box.get()}) {
      box->set_sensitive(allowed);
      box->label.set_sensitive(allowed);
    }
  }
  ac_lock_.set_visible(!allowed);
  battery_lock_.set_visible(!allowed);
}

void Page::on_scale_value_changed() {
  // The block covers only the sending, which does not wait for a reply. The daemon's change notice
  // comes later through the main loop and moves the scale in on_screen_properties_changed.
  screen_changed_.block();
  set_brightness(plug_->screen, static_cast<gint32>(brightness_.get_value()));
  screen_changed_.unblock();
}

void Page::on_screen_properties_changed(const Gio::DBus::Proxy::MapChangedProperties& changed,
                                        const std::vector<Glib::ustring>&) {
  auto it = changed.find("Brightness");
  // Changes of other properties end here. The list of invalidated names is ignored because
  // make_screen_proxy has the proxy fetch those values and report them as changed.
  if (it == changed.end() || !it->second.is_of_type(Glib::VARIANT_TYPE_INT32)) return;
  // Moving the scale would otherwise call on_scale_value_changed and send the daemon its own
  // value.
  scale_changed_.block();
  brightness_.set_value(get_int_property(plug_->screen, "Brightness"));
  scale_changed_.unblock();
}

}  // namespace Power
