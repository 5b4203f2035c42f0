/*
 * Keeps three kinds of drop-down in step with what is stored elsewhere. In the two settings boxes
 * a change of the key re-selects the row and a chosen row is written to the key; selecting the row
 * already shown emits nothing, which ends that loop. The lid-close box has no key: a choice goes
 * to the shared communicator in a coroutine, and the box re-reads the communicator afterwards.
 */
#include "power-boxes.h"

#include <glib/gi18n-lib.h>

#include "common/log.h"

namespace Power {

namespace {
void setup_label(Gtk::Label& label, const Glib::ustring& text) {
  label.set_text(text);
  label.set_justify(Gtk::JUSTIFY_RIGHT);
  label.set_halign(Gtk::ALIGN_END);
  // The size group widens every label to the widest: the text keeps to the right edge.
  label.set_xalign(1.0);
}

// The lid box's entries, in order, with the action each stands for.
constexpr Action lid_entries[] = {Action::SUSPEND, Action::POWEROFF, Action::LOCK, Action::HALT,
                                  Action::IGNORE};
}  // namespace

ActionComboBox::ActionComboBox(const Glib::ustring& label_text, const std::string& key,
                               Glib::RefPtr<Gio::Settings> settings)
    : settings_(std::move(settings)), key_(key) {
  setup_label(label, label_text);
  append(_("Do nothing"));
  append(_("Suspend"));
  append(_("Hibernate"));
  set_hexpand(true);
  update_combo();
  connections_ += signal_changed().connect(sigc::mem_fun(*this, &ActionComboBox::update_settings));
  connections_ += settings_->signal_changed(key_).connect([this](const Glib::ustring&) { update_combo(); });
}

void ActionComboBox::update_combo() {
  int value = settings_->get_enum(key_);
  // Row and enumeration value are the same number. Another value clears the selection; the row
  // number is then -1, which update_settings ignores instead of storing.
  set_active(value >= 0 && value <= 2 ? value : -1);
}

void ActionComboBox::update_settings() {
  int entry = get_active_row_number();
  if (entry >= 0) settings_->set_enum(key_, entry);
}

TimeoutComboBox::TimeoutComboBox(Glib::RefPtr<Gio::Settings> settings, const std::string& key)
    : settings_(std::move(settings)), key_(key) {
  for (const char* text : {N_("Never"), N_("5 min"), N_("10 min"), N_("15 min"), N_("30 min"), N_("45 min"),
                           N_("1 hour"), N_("2 hours")})
    append(_(text));
  set_hexpand(true);
  // Runs before the connections below, so a stored 400 is shown as "10 min" without 600 being
  // written back just by building the box.
  update_combo();
  connections_ += signal_changed().connect(sigc::mem_fun(*this, &TimeoutComboBox::update_settings));
  connections_ += settings_->signal_changed(key_).connect([this](const Glib::ustring&) { update_combo(); });
}

void TimeoutComboBox::update_combo() {
  int value = settings_->get_int(key_);
  int entry = -1;
  if (value <= 0) {
    entry = 0;
  } else {
    // Picks the first duration not shorter than the stored one: 400 passes over 300 and stops at
    // 600, entry 2. Above 7200 nothing matches and the box stays empty. The bound 8 is the length
    // of seconds, which must match the texts appended in the constructor.
    for (int i = 1; i < 8 && entry < 0; ++i)
      if (seconds[i] >= value) entry = i;
  }
  set_active(entry);
}

void TimeoutComboBox::update_settings() {
  int entry = get_active_row_number();
  if (entry >= 0) settings_->set_int(key_, seconds[entry]);
}

LidCloseActionComboBox::LidCloseActionComboBox(const Glib::ustring& label_text,
                                               std::shared_ptr<CliCommunicator> communicator, bool docked)
    : communicator_(std::move(communicator)), docked_(docked) {
  setup_label(label, label_text);
  set_hexpand(true);
  fill();
  set_current_action();
  changed_ = signal_changed().connect(sigc::mem_fun(*this, &LidCloseActionComboBox::update_action));
  // The helper's first answer arrives after the box is built.
  connections_ += communicator_->signal_state_read().connect([this] {
    // Emptying and refilling the list can move the active row, and update_action would take that
    // for a choice and send it to the helper.
    changed_.block();
    fill();
    set_current_action();
    changed_.unblock();
  });
}

LidCloseActionComboBox::~LidCloseActionComboBox() {
  *alive_ = false;
  changed_.disconnect();
}

void LidCloseActionComboBox::fill() {
  remove_all();
  if (communicator_->get_supported()) {
    for (const char* text : {N_("Suspend"), N_("Shutdown"), N_("Lock"), N_("Halt"), N_("Do nothing")})
      append(_(text));
  } else {
    append(_("Not supported"));
  }
}

void LidCloseActionComboBox::set_active_item(Action action) {
  if (!communicator_->get_supported()) {
    set_active(action == Action::SUSPEND || action == Action::NOT_SUPPORTED ? 0 : -1);
    return;
  }
  // Indexed by the numeric value of Action, so it depends on the order of that enumeration. The
  // rows it gives must agree with lid_entries, where row 4, "Do nothing", is IGNORE.
  constexpr int entry_of[] = {4, 1, 2, 0, 3, 0};
  set_active(entry_of[static_cast<int>(action)]);
}

void LidCloseActionComboBox::set_current_action() {
  set_active_item(docked_ ? communicator_->get_lid_close_dock() : communicator_->get_lid_close());
}

void LidCloseActionComboBox::update_action() {
  int entry = get_active_row_number();
  HLOG_DEBUG("active:%d", entry);
  Action action = Action::NOT_SUPPORTED;
  // Row 0 means SUSPEND only while actions are supported; otherwise it is the "Not supported" row
  // and the action stays NOT_SUPPORTED.
  if (entry >= 0 && communicator_->get_supported()) action = lid_entries[entry];
  HLOG_DEBUG("action:%s", action_name(action));
  // Once the helper has answered, the box shows what is stored: the new action, or the old one
  // after a refusal. Re-selecting stores nothing, so a refusal is not asked again.
  auto store = [](std::shared_ptr<CliCommunicator> c, Action a, bool docked, std::shared_ptr<bool> alive,
                  LidCloseActionComboBox* box) -> Halcyra::Task<void> {
    co_await c->set_action_state(a, docked);
    if (!*alive) co_return;
    box->changed_.block();
    box->set_current_action();
    box->changed_.unblock();
  };
  // Everything goes in as parameters because those are copied into the coroutine's frame, while
  // captures would die with the lambda when this method returns. The copied pointers keep the
  // communicator and the flag alive until the store ends.
  Halcyra::spawn(store(communicator_, action, docked_, alive_, this), "lid action store");
}

}  // namespace Power
