// The "Permissions" page: owner, group and the access rights of the whole selection, shown as
// toggles, as a three-digit code and as text, written shortly after the last edit.
#include <glib/gi18n-lib.h>
#include <gtkmm/cellrenderertext.h>
#include <glibmm/main.h>

#include <algorithm>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "common/task.h"
#include "common/time-scale.h"
#include "files/src/properties/properties-window.h"
#include "platform/files-core/core/eel-users-groups.h"
#include "platform/files-core/gtk/eel-stock-dialogs.h"

namespace Vindle::View {
namespace {

// Bits by class (owner, group, everyone) and toggle (read, write, execute).
constexpr uint32_t PERMS[3][3] = {{0400, 0200, 0100}, {040, 020, 010}, {04, 02, 01}};
// In the same toggle order as PERMS, so a digit is the sum of the toggles that are on: read and
// write give 4 + 2 = 6.
constexpr int WEIGHTS[3] = {4, 2, 1};

class NameColumns : public Gtk::TreeModel::ColumnRecord {
 public:
  NameColumns() { add(name); }
  Gtk::TreeModelColumn<Glib::ustring> name;
};
// Built on first use and shared from then on, because a store must be read with the same column
// record it was created with.
const NameColumns& name_columns() {
  static const NameColumns columns;
  return columns;
}

// The permission bits alone: the mask drops the file type, so 0100644 gives 0644. A file without a
// record or without the attribute gives 0, which looks the same as a file with no rights.
uint32_t file_mode(const Glib::RefPtr<GOF::File>& file) {
  const auto& info = file->get_info();
  return info && info->has_attribute("unix::mode") ? info->get_attribute_uint32("unix::mode") & 07777 : 0;
}

// "^[0-7]{3}$"
bool is_chmod_code(const Glib::ustring& text) {
  // The raw bytes are counted, not the characters, so a digit from another script fails both the
  // length and the range test.
  const std::string& s = text.raw();
  return s.size() == 3 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '7'; });
}

// What a refused write says, by the attribute it changed.
std::string refusal(const std::string& attribute, const std::string& name) {
  // Each case is a whole sentence of its own so that it can be translated as one. Whatever is
  // neither the owner nor the group attribute is reported as permissions.
  const char* what = attribute == "unix::uid"   ? _("Could not change the owner of “%s”.")
                     : attribute == "unix::gid" ? _("Could not change the group of “%s”.")
                                                : _("Could not change the permissions of “%s”.");
  return Halcyra::format(what, name.c_str());
}

// Spawned, so the write is counted among the work still running (a window closed meanwhile, a
// program quitting) until its answer has come back and what it held is released. A refusal is said
// in a dialog, over the window while it is open, and the file's record is read again: it already
// showed the value asked for.
Halcyra::Task<void> write_attribute(Glib::RefPtr<GOF::File> file, std::string attribute, uint32_t value,
                                    Glib::RefPtr<Gio::Cancellable> cancellable, GtkWindow* window) {
  // A copy that GLib can set to null: the weak pointer registers the address of this variable,
  // which lives in the coroutine's frame and so stays in place across the wait. If the window is
  // destroyed meanwhile, parent reads as null afterwards and the dialog opens without one.
  GtkWindow* parent = window;
  if (parent) g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&parent));
  auto location = file->get_location();
  // Carries just the one attribute, so the write leaves the file's other attributes as they are.
  // The wrapper takes over the reference that g_file_info_new returned.
  auto info = Glib::wrap(g_file_info_new());
  info->set_attribute_uint32(attribute, value);
  std::optional<Glib::Error> refused;
  try {
    auto pending = Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
      location->set_attributes_async(info, slot, cancellable, Gio::FILE_QUERY_INFO_NONE);
    });
    auto result = co_await pending;
    // Through the C call: the binding's finish takes the written record's reference and drops it.
    GError* error = nullptr;
    // A false return comes with an error set; throw_exception takes ownership of it, so it isn't
    // freed here.
    if (!g_file_set_attributes_finish(location->gobj(), result->gobj(), nullptr, &error))
      Glib::Error::throw_exception(error);
  } catch (const Glib::Error& error) {
    // A cancelled write is no refusal: a later permission edit cancels the one before it, and that
    // must not raise a dialog.
    if (!Halcyra::is_cancelled(error)) {
      HLOG_WARNING("Could not set file attribute %s: %s", attribute.c_str(), error.what().c_str());
      refused = error;
    }
  }
  // Must be unregistered before the coroutine ends, or GLib would later write null into a frame
  // that is gone. A null parent means the registration has already been used up.
  if (parent) g_object_remove_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&parent));
  if (!refused) co_return;
  file->query_update();
  Eel::show_error_dialog(refusal(attribute, file->get_display_name()), refused->what().raw(),
                         parent ? Glib::wrap(parent) : nullptr);
}

}  // namespace

// Ten characters: the type, then three for each class. A right goes to 1 + cls * 3 + i, so group
// write lands at 1 + 3 + 1 = 5. A folder with 0755 reads drwxr-xr-x.
std::string PropertiesWindow::permissions_as_string(uint32_t mode, bool is_folder) {
  std::string text(10, '-');
  if (is_folder) text[0] = 'd';
  const char letters[3] = {'r', 'w', 'x'};
  for (int cls = 0; cls < 3; ++cls)
    for (int i = 0; i < 3; ++i)
      if (mode & PERMS[cls][i]) text[1 + cls * 3 + i] = letters[i];
  // Replaces the execute letter of a class, so it has to run after the loop that sets the x. Lower
  // case means execute is on as well: 04755 gives -rwsr-xr-x, while 04644 gives -rwSr--r--.
  auto special = [&](uint32_t bit, int at, char on_exec, char off_exec) {
    if (mode & bit) text[at] = text[at] == 'x' ? on_exec : off_exec;
  };
  // Positions 3, 6 and 9 are the execute places of owner, group and everyone.
  special(04000, 3, 's', 'S');
  special(02000, 6, 's', 'S');
  special(01000, 9, 't', 'T');
  return text;
}

// Takes the code as a decimal number whose digits happen to be octal ones: 754 splits into 7, 5
// and 4 and comes back as 0754. The result holds the nine access bits at most.
uint32_t PropertiesWindow::chmod_to_vfs(int code) {
  uint32_t bits = 0;
  const int digits[3] = {code / 100, (code / 10) % 10, code % 10};
  for (int cls = 0; cls < 3; ++cls) {
    // A digit out of range costs its own class all rights and leaves the others alone: 780 yields
    // 0700.
    if (digits[cls] > 7) {
      HLOG_CRITICAL("erroned chmod code %d %d", code, digits[cls]);
      continue;
    }
    for (int i = 0; i < 3; ++i)
      if (digits[cls] & WEIGHTS[i]) bits |= PERMS[cls][i];
  }
  return bits;
}

// The owner or the group: a selector over `names` when every selected file takes a new one, else a
// label with the one they share ("--" when they differ).
Gtk::Widget* PropertiesWindow::create_id_choice(bool settable, bool shared, const std::string& current,
                                                const std::vector<std::string>& names,
                                                Glib::RefPtr<Gtk::ListStore>& store, Gtk::ComboBox*& combo,
                                                void (PropertiesWindow::*changed)()) {
  // In this case store and combo are left untouched, and no change handler is connected.
  if (!settable) {
    auto* label = make<Gtk::Label>(shared && !current.empty() ? current : "--");
    label->set_halign(Gtk::ALIGN_START);
    return label;
  }
  store = Gtk::ListStore::create(name_columns());
  Gtk::TreeModel::iterator active;
  for (const auto& name : names) {
    auto row = *store->append();
    row[name_columns().name] = name;
    if (name == current) active = row;
  }
  // The present name may be absent from the list offered, for instance when an id has no account.
  // It is put first so that the selector shows the real state and not an empty choice.
  if (!active) {
    active = store->prepend();
    (*active)[name_columns().name] = current;
  }
  combo = make<Gtk::ComboBox>(Glib::RefPtr<Gtk::TreeModel>(store));
  combo->pack_start(name_columns().name);
  combo->set_active(active);
  // Connected after the active row is set; the other way round, building the page would already
  // run the handler.
  combo->signal_changed().connect(sigc::mem_fun(*this, changed));
  return combo;
}

Gtk::Widget* PropertiesWindow::create_owner_choice() {
  const bool settable = std::all_of(files_.begin(), files_.end(), [](const auto& f) { return f->can_set_owner(); });
  // Compared by id, not by name, against the representative file. The name list is fetched further
  // down just when a selector will be built.
  const bool shared =
      std::all_of(files_.begin(), files_.end(), [&](const auto& f) { return f->get_uid() == goffile_->get_uid(); });
  return create_id_choice(settable, shared, goffile_->get_owner(), settable ? Eel::get_user_names() : std::vector<std::string>(),
                          user_names_, owner_combo_, &PropertiesWindow::on_owner_changed);
}

// Works as the owner's row does, except that the names offered are those the representative file
// accepts.
Gtk::Widget* PropertiesWindow::create_group_choice() {
  const bool settable = std::all_of(files_.begin(), files_.end(), [](const auto& f) { return f->can_set_group(); });
  const bool shared =
      std::all_of(files_.begin(), files_.end(), [&](const auto& f) { return f->get_gid() == goffile_->get_gid(); });
  return create_id_choice(settable, shared, goffile_->get_group(),
                          settable ? goffile_->get_settable_group_names() : std::vector<std::string>(), group_names_,
                          group_combo_, &PropertiesWindow::on_group_changed);
}

// One row of linked toggles for a class. They are packed as read, write, execute, and
// update_perm_grid_toggle_states relies on that order to match each child with its bit.
Gtk::Box* PropertiesWindow::create_perm_choice(int cls) {
  auto* box = make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  box->set_homogeneous(true);
  box->get_style_context()->add_class("linked");
  // N_ only marks the words for translation; they are translated where the label is made.
  const char* names[3] = {N_("Read"), N_("Write"), N_("Execute")};
  for (int i = 0; i < 3; ++i) {
    auto* button = make<Gtk::ToggleButton>();
    auto* label = make<Gtk::Label>();
    label->set_markup(Glib::ustring("<span size='small'>") + _(names[i]) + "</span>");
    button->add(*label);
    button->set_data("permissiontype", GINT_TO_POINTER(cls));
    button->signal_toggled().connect([this, button, cls, weight = WEIGHTS[i]] { on_perm_toggled(*button, cls, weight); });
    box->pack_start(*button, true, true);
  }
  return box;
}

void PropertiesWindow::construct_perm_panel() {
  perm_grid_ = make<Gtk::Grid>();
  perm_grid_->set_column_spacing(6);
  perm_grid_->set_row_spacing(6);
  perm_grid_->set_halign(Gtk::ALIGN_CENTER);

  auto* owner_label = make<Gtk::Label>(_("Owner:"));
  owner_label->set_halign(Gtk::ALIGN_END);
  perm_grid_->attach(*owner_label, 0, 1, 1, 1);
  auto* owner = create_owner_choice();
  owner->set_valign(Gtk::ALIGN_CENTER);
  perm_grid_->attach(*owner, 1, 1, 2, 1);

  auto* group_label = make<Gtk::Label>(_("Group:"));
  group_label->set_halign(Gtk::ALIGN_END);
  group_label->set_margin_bottom(12);
  perm_grid_->attach(*group_label, 0, 2, 1, 1);
  auto* group = create_group_choice();
  group->set_valign(Gtk::ALIGN_CENTER);
  group->set_margin_bottom(12);
  perm_grid_->attach(*group, 1, 2, 2, 1);

  const char* classes[3] = {N_("Owner:"), N_("Group:"), N_("Everyone:")};
  for (int cls = 0; cls < 3; ++cls) {
    perm_grid_->attach(*make<KeyLabel>(_(classes[cls])), 0, 3 + cls, 1, 1);
    perm_rows_[cls] = create_perm_choice(cls);
    perm_grid_->attach(*perm_rows_[cls], 1, 3 + cls, 2, 1);
  }

  perm_text_ = make<Gtk::Label>(permissions_as_string(file_mode(goffile_), goffile_->is_folder()));
  perm_grid_->attach(*perm_text_, 1, 6, 1, 1);
  // A narrow entry: never under 25 pixels, asked for 35.
  perm_code_ = make<Gtk::Entry>();
  // Stands as it is for a mode of 0: no toggle changes state then, so nothing else writes the
  // entry.
  perm_code_->set_text("000");
  perm_code_->set_max_length(3);
  perm_code_->set_width_chars(3);
  perm_code_->set_size_request(std::max(35, 25), -1);
  perm_code_->get_accessible()->set_name(_("Permission code"));
  perm_grid_->attach(*perm_code_, 2, 6, 1, 1);

  // Filling the toggles also fills the digits and the entry through on_perm_toggled. The entry's
  // handler is connected afterwards, so showing the current mode does not schedule a write.
  update_perm_grid_toggle_states(file_mode(goffile_));
  perm_code_->signal_changed().connect(sigc::mem_fun(*this, &PropertiesWindow::on_perm_code_changed));

  add_section(stack, _("Permissions"), to_string(PanelType::PERMISSIONS), *perm_grid_);
  // Judged by the representative file alone; apply_perm_code checks each file again and passes
  // over those it may not change.
  if (!goffile_->can_set_permissions()) {
    for (auto* child : perm_grid_->get_children()) child->set_sensitive(false);
  }
}

// set_active emits toggled when a button really changes, so on_perm_toggled keeps digits_ in step
// with the buttons here as well.
void PropertiesWindow::update_perm_grid_toggle_states(uint32_t mode) {
  for (int cls = 0; cls < 3; ++cls) {
    auto children = perm_rows_[cls]->get_children();
    for (int i = 0; i < 3 && i < static_cast<int>(children.size()); ++i)
      if (auto* button = dynamic_cast<Gtk::ToggleButton*>(children[i]))
        button->set_active((mode & PERMS[cls][i]) != 0);
  }
}

// A click travels from here to the entry, whose change handler starts the timer that applies the
// code. Each button adds its weight when it goes on and takes it off again when it goes off: a 6
// becomes 7 with execute and returns to 6 without.
void PropertiesWindow::on_perm_toggled(Gtk::ToggleButton& button, int cls, int weight) {
  reset_and_cancel_perm_timeout();
  digits_[cls] += button.get_active() ? weight : -weight;
  // Held back while apply_perm_code sets the toggles from the entry, since writing the entry then
  // would start another round.
  if (entry_update_) perm_code_->set_text(Halcyra::format("%d%d%d", digits_[0], digits_[1], digits_[2]));
}

// Stops both the edit still waiting for its delay and the writes already under way for the
// previous one. A cancelled object stays cancelled, so later writes need a new one.
void PropertiesWindow::reset_and_cancel_perm_timeout() {
  cancellable_->cancel();
  cancellable_ = Gio::Cancellable::create();
  apply_timer_.disconnect();
}

void PropertiesWindow::on_perm_code_changed() {
  // A code still being typed, such as 64, schedules nothing.
  if (!is_chmod_code(perm_code_->get_text())) return;
  // Each complete code restarts the delay, so several quick toggles end in one round of writes.
  reset_and_cancel_perm_timeout();
  apply_timer_ = Glib::signal_timeout().connect(
      [this] {
        apply_perm_code();
        return false;
      },
      Halcyra::scaled_ms(apply_delay_ms));
}

void PropertiesWindow::apply_perm_code() {
  apply_timer_.disconnect();
  // Read in base ten, so a leading zero has no special meaning: 044 becomes 44, which chmod_to_vfs
  // splits into 0, 4 and 4.
  const uint32_t bits = chmod_to_vfs(std::stoi(perm_code_->get_text().raw()));
  entry_update_ = false;
  // Done before the writes below: each toggle that changes replaces cancellable_, and a write
  // started earlier would be cancelled by it.
  update_perm_grid_toggle_states(bits);
  entry_update_ = true;
  bool first = true;
  for (const auto& file : files_) {
    if (!file->can_set_permissions()) {
      HLOG_WARNING("can't change permission on %s", file->get_uri().c_str());
      continue;
    }
    const auto& info = file->get_info();
    // Files that already have this mode are left alone, as are those whose record was not loaded.
    if (!info || file_mode(file) == bits) continue;
    // The file's own record follows at once; the views hear of the change from the folder's monitor.
    info->set_attribute_uint32("unix::mode", (info->get_attribute_uint32("unix::mode") & ~07777u) | bits);
    // The representative file is the front of the list, so if its mode changes at all, that has
    // happened by the first pass that gets here.
    if (first) {
      perm_text_->set_text(permissions_as_string(file_mode(goffile_), goffile_->is_folder()));
      first = false;
    }
    file_set_attributes(file, "unix::mode", bits, cancellable_);
  }
}

void PropertiesWindow::file_set_attributes(const Glib::RefPtr<GOF::File>& file, const char* attribute, uint32_t value,
                                           const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  Halcyra::spawn(write_attribute(file, attribute, value, cancellable, GTK_WINDOW(gobj())), "file attribute write");
}

// A name chosen in the owner or group selector: resolved as a name, else as a number written out,
// and written to every selected file when it differs from the representative file's.
void PropertiesWindow::write_chosen_id(Gtk::ComboBox& combo, bool settable, const char* refused,
                                       std::optional<unsigned> (*by_name)(const std::string&), const char* unknown,
                                       int64_t current, const char* attribute) {
  auto active = combo.get_active();
  if (!active) return;
  if (!settable) {
    HLOG_CRITICAL("%s", refused);
    return;
  }
  const std::string name = Glib::ustring((*active)[name_columns().name]).raw();
  // A name made of digits is looked up as a name first and taken as a number only when no such
  // account is found.
  std::optional<unsigned> id = by_name(name);
  if (!id) id = Eel::get_id_from_digit_string(name);
  if (!id) {
    HLOG_CRITICAL("%s", unknown);
    return;
  }
  // Compared in 64 bits so that a large unsigned id can't match a negative one: 4294967295 would
  // equal -1 in 32 bits.
  if (static_cast<int64_t>(*id) == current) return;
  // Without a cancellable, so a permission edit made right after does not stop these writes.
  for (const auto& file : files_) file_set_attributes(file, attribute, *id, {});
}

void PropertiesWindow::on_owner_changed() {
  // The lambda captures nothing, which lets it pass as the plain function pointer that
  // write_chosen_id takes.
  write_chosen_id(*owner_combo_, goffile_->can_set_owner(), "error can't set user",
                  [](const std::string& n) -> std::optional<unsigned> { return Eel::get_user_id_from_user_name(n); },
                  "user doesn t exit", goffile_->get_uid(), "unix::uid");
}

void PropertiesWindow::on_group_changed() {
  write_chosen_id(*group_combo_, goffile_->can_set_group(), "error can't set group",
                  [](const std::string& n) -> std::optional<unsigned> { return Eel::get_group_id_from_group_name(n); },
                  "group doesn t exit", goffile_->get_gid(), "unix::gid");
}

}  // namespace Vindle::View
