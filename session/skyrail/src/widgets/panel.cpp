/*
 * Places an entry for each indicator in the left, centre or right bar and swaps style classes as
 * the background state changes. One list owns the entries, while the bars hold them as children
 * and the right bar also keeps raw pointers. Removal therefore takes an entry out of its bar and
 * the sorted items before the list destroys it.
 */
#include "session/skyrail/src/widgets/panel.h"

#include <gtkmm/stylecontext.h>

#include <algorithm>

#include "common/log.h"
#include "common/printf.h"
#include "platform/skyrail-indicator/indicator-manager.h"
#include "platform/skyrail-indicator/indicator.h"
#include "session/skyrail/src/widgets/indicator-entry.h"

namespace Skyrail::Widgets {

Panel::Panel(Services::PopoverManager& popover_manager)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), popover_manager_(popover_manager) {
  set_size_request(-1, 24);
  set_hexpand(true);
  set_vexpand(false);
  set_valign(Gtk::ALIGN_START);
  get_style_context()->add_class("panel");

  left_.set_halign(Gtk::ALIGN_START);
  pack_start(left_, true, true, 0);
  set_center_widget(center_);
  right_.set_halign(Gtk::ALIGN_END);
  pack_end(right_, true, true, 0);

  auto& manager = IndicatorManager::get_default();
  connections_ += manager.signal_indicator_added().connect(sigc::mem_fun(*this, &Panel::add_indicator));
  connections_ += manager.signal_indicator_removed().connect(sigc::mem_fun(*this, &Panel::remove_indicator));
  // Indicators loaded before the panel was built sent their signal too early to be heard, so they
  // are added here.
  for (const auto& indicator : manager.get_indicators()) add_indicator(indicator);

  connections_ += Services::BackgroundManager::get_default().signal_background_state_changed().connect(
      sigc::mem_fun(*this, &Panel::update_background));
}

Panel::~Panel() {
  connections_.clear();
  // An entry hidden from the right bar has no parent and is skipped. Removing through the parent
  // also makes the right bar forget the entry.
  for (auto& entry : entries_)
    if (auto* parent = entry->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*entry);
  entries_.clear();
}

void Panel::add_indicator(const std::shared_ptr<Indicator>& indicator) {
  auto entry = std::make_unique<IndicatorEntry>(indicator, popover_manager_);
  const std::string& name = indicator->get_code_name();
  if (name == "app-launcher") {
    entry->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_RIGHT);
    left_.append(*entry);
  } else if (name == "datetime") {
    entry->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    center_.append(*entry);
  } else {
    entry->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
    right_.insert_sorted(*entry);
  }
  entry->show_all();
  entries_.push_back(std::move(entry));
}

void Panel::remove_indicator(const std::shared_ptr<Indicator>& indicator) {
  for (Gtk::Container* bar : {static_cast<Gtk::Container*>(&left_), static_cast<Gtk::Container*>(&center_),
                              static_cast<Gtk::Container*>(&right_)}) {
    // get_children returns a copy, so removing a child does not disturb the loop.
    for (Gtk::Widget* child : bar->get_children()) {
      auto* entry = dynamic_cast<IndicatorEntry*>(child);
      if (entry && entry->base_indicator == indicator) {
        bar->remove(*entry);
        break;
      }
    }
  }
  // An entry hidden at the time is in no bar but still in the sorted items; it goes as well.
  auto gone = [&](const std::unique_ptr<IndicatorEntry>& e) { return e->base_indicator == indicator; };
  // Must run before the erase, which would leave the right bar with a dangling pointer; forgetting
  // an entry already removed changes nothing.
  for (auto& entry : entries_)
    if (gone(entry)) right_.forget(*entry);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), gone), entries_.end());
}

void Panel::update_background(Services::BackgroundState state, unsigned animation_duration) {
  auto context = get_style_context();
  if (!style_provider_) {
    style_provider_ = Gtk::CssProvider::create();
    context->add_provider(style_provider_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  try {
    // Loaded before the classes change, so the change runs at the new duration; 200 gives a
    // transition of 200ms.
    style_provider_->load_from_data(
        Halcyra::format(".panel { transition: all %ums ease-in-out; }", animation_duration));
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Parsing own style configuration failed: %s", e.what().c_str());
  }
  static constexpr const char* CLASSES[] = {"color-dark", "color-light", "maximized", "translucent"};
  const int index = static_cast<int>(state);
  // The value indexes CLASSES: 2 adds maximized and removes the other three. Outside 0 to 3 the
  // classes stay as they are, though the duration has been taken over.
  if (index < 0 || index > 3) return;
  for (int i = 0; i < 4; ++i) {
    if (i == index)
      context->add_class(CLASSES[i]);
    else
      context->remove_class(CLASSES[i]);
  }
}

}  // namespace Skyrail::Widgets
