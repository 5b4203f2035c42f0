/*
 * Builds the composer out of its UI definition and keeps its parts in step for as long as it
 * lives. state_ says where it is shown: set_state passes a change to the header bar and emits a
 * signal, on which apply_state shows or hides the fields. Changes to the recipients go through
 * check_send, which decides whether sending is allowed and restarts the draft timer. ensure_paned
 * and on_detach move the whole widget between containers, holding a reference meanwhile.
 * Asynchronous work gets a shared alive flag, since the composer may be destroyed before it ends.
 */
#include "mail/client/composer/composer-widget.h"

#include <atkmm/object.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/alignment.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/grid.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <utility>

#include "common/log.h"
#include "mail/client/composer/composer-headerbar.h"
#include "mail/client/composer/composer-toolbar.h"
#include "mail/client/composer/composer-window.h"
#include "mail/client/composer/contact-entry-completion.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/attachment.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/app/draft-manager.h"
#include "mail/client/util/util-gtk.h"

extern "C" GResource* mail_composer_ui_get_resource(void);

namespace {

const char* const UI_PREFIX = "/io/orvane/halcyra-mail/ui";
// The editor is never lower than this, in a window or inline.
constexpr int kEditorMinimum = 200;

// A screen reader reads `field` by its label: the label's text is its name, the label its mnemonic.
void name_by_label(Gtk::Widget& field, Gtk::Label& label) {
  // get_text leaves out the mnemonic's underscore, so "_From:" is read out as "From:".
  label.set_mnemonic_widget(field);
  field.get_accessible()->set_name(label.get_text());
}

}  // namespace

// " a b " gives start 1 and last 3, so three characters, "a b". Text of white space alone must
// return early: substr with npos as its start would throw.
std::string ComposerWidget::trim(const std::string& text) {
  const char* ws = " \t\n\r\f\v";
  size_t start = text.find_first_not_of(ws);
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(ws) - start + 1);
}

// Gives null for an id that the UI definition lacks or that has another type. Callers use the
// result unchecked, so ids here and in the definition must change together.
template <class T>
T* ComposerWidget::widget(const char* id) const {
  T* w = nullptr;
  builder_->get_widget(id, w);
  return w;
}

namespace {
// One handler serves all composers. A static inside a function is created at its first use and so
// does not depend on the order in which sources are initialized.
ComposerWidget::PanedHandler& paned_handler() {
  static ComposerWidget::PanedHandler handler;
  return handler;
}
}  // namespace

void ComposerWidget::set_paned_handler(PanedHandler handler) { paned_handler() = std::move(handler); }

// The order of the steps matters. The UI and the actions come first, then the header bar and
// toolbar that use them, then the From address, the referred e-mail and the start of the body. The
// editor is created only when initial_body_ is complete, and the draft manager and the files come
// last.
ComposerWidget::ComposerWidget(std::shared_ptr<Mirel::Account> account, ComposeType compose_type,
                               Glib::RefPtr<Gio::Settings> settings, GSettings* desktop_interface, Referred referred)
    : account_(std::move(account)), compose_type_(compose_type), settings_(std::move(settings)) {
  // Referenced so the linker keeps the bundle whose constructor registers the UI definitions.
  (void)mail_composer_ui_get_resource();
  // state_ is set directly here because the header bar and the handlers do not exist yet;
  // apply_state near the end puts it into effect.
  switch (compose_type_) {
    case ComposeType::NEW_MESSAGE: state_ = ComposerState::NEW; break;
    case ComposeType::FORWARD: state_ = ComposerState::INLINE; break;
    default: state_ = ComposerState::INLINE_COMPACT; break;
  }
  // No window of its own: the accessibility layer places a control inside the conversation's scrolled
  // deck by its allocation, which a window of the composer's own would make relative to the composer, and
  // a screen reader would find every control of an inline reply off screen.
  set_visible_window(false);
  setup_drag_destination();
  add_events(Gdk::KEY_PRESS_MASK | Gdk::KEY_RELEASE_MASK);
  draft_flags_ = Mirel::EmailFlags::create_with(Mirel::EmailFlags::get_DRAFT());

  builder_ = Gtk::Builder::create_from_resource(std::string(UI_PREFIX) + "/composer.ui");
  auto* drop_hint = widget<Gtk::Alignment>("visible_on_attachment_drag_over");
  take_out_child(*drop_hint);
  subject_entry_ = widget<Gtk::Entry>("subject");
  signal_state_changed().connect(sigc::mem_fun(*this, &ComposerWidget::apply_state));

  struct Row {
    EmailEntry& entry;
    const char* box;
    const char* label;
  } rows[] = {{to_entry_, "to", "to label"},
              {cc_entry_, "cc", "cc label"},
              {bcc_entry_, "bcc", "bcc label"},
              {reply_to_entry_, "reply to", "reply to label"}};
  for (auto& row : rows) {
    widget<Gtk::EventBox>(row.box)->add(row.entry);
    name_by_label(row.entry, *widget<Gtk::Label>(row.label));
    row.entry.set_margin_top(6);
    row.entry.show();
  }
  name_by_label(*subject_entry_, *widget<Gtk::Label>("subject label"));
  name_by_label(*widget<Gtk::Widget>("from_multiple"), *widget<Gtk::Label>("from label"));
  set_up_completions();
  // A subject of spaces alone counts as none for the title. Editing the subject also restarts the
  // draft timer.
  subject_entry_->signal_changed().connect([this] {
    std::string subject = trim(get_subject());
    set_window_title(subject.empty() ? _("New Message") : subject);
    reset_draft_timer();
  });
  set_window_title(_("New Message"));

  actions_ = GTK_ACTION_GROUP(builder_->get_object("compose actions")->gobj());
  // Without settings the composer writes HTML.
  bool html = settings_ ? settings_->get_boolean("compose-as-html") : true;
  gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(get_action("compose as html")), html);

  header_ = Gtk::make_managed<ComposerHeaderbar>(actions_);
  header_->set_hexpand(true);
  embed_header();
  header_->set_state(state_);
  // State passes both ways between the header bar and the composer. The comparison here and the
  // one in set_state stop the two from calling each other without end.
  header_->signal_state_changed().connect([this] {
    if (header_->get_state() != state_) set_state(header_->get_state());
  });
  // Without a running engine the composer still opens; it just does not follow accounts that come
  // and go.
  try {
    const auto& engine = Mirel::Engine::get_instance();
    connections_.add(engine->signal_account_available().connect(
        [this](const std::shared_ptr<Mirel::AccountInformation>&) { update_from_field(); }));
    connections_.add(engine->signal_account_unavailable().connect(
        [this](const std::shared_ptr<Mirel::AccountInformation>&) { update_from_field(); }));
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Could not fetch account info: %s", e.what().c_str());
  }

  for (auto* entry : {&to_entry_, &cc_entry_, &bcc_entry_, &reply_to_entry_})
    entry->signal_changed().connect(sigc::mem_fun(*this, &ComposerWidget::check_send));

  ui_manager_ = gtk_ui_manager_new();
  gtk_ui_manager_insert_action_group(ui_manager_, actions_, 0);
  GError* error = nullptr;
  // If the shortcuts cannot be loaded, the failure is logged and the composer works without them.
  if (!gtk_ui_manager_add_ui_from_resource(ui_manager_, (std::string(UI_PREFIX) + "/composer_accelerators.ui").c_str(),
                                           &error)) {
    g_critical("%s", error->message);
    g_error_free(error);
  } else {
    GtkUtil::add_accelerator(ui_manager_, actions_, "Escape", "close");
  }
  toolbar_ = Gtk::make_managed<ComposerToolbar>(actions_, options_menu_);
  widget<Gtk::Grid>("toolbar area")->add(*toolbar_);
  toolbar_text_changed_.connect([this] { toolbar_->set_label_text(toolbar_text_); });

  // Set before update_from_field, which looks for from_ among its rows, and before
  // set_up_referred, which may choose another address.
  if (account_ && account_->get_information()) from_ = account_->get_information()->get_primary_from();
  // The connection is kept so that update_from_field can block it while it refills the list.
  from_changed_ = widget<Gtk::ComboBoxText>("from_multiple")->signal_changed().connect(
      sigc::mem_fun(*this, &ComposerWidget::on_from_changed));
  update_from_field();
  // Must come before prepare_body_start, which puts the signature in front of the quote stored
  // here.
  if (referred.email) set_up_referred(referred);
  // A draft already holds the signature it was saved with; adding one would double it at each
  // reopening.
  const bool signature = account_ && account_->get_information() &&
                         account_->get_information()->get_use_email_signature() && !referred.is_draft;
  // An e-mail opened again as a new message is its own body: the cursor goes to its start when the
  // editor takes the focus. The marker's line of its own would add an empty first line at every
  // reopening of a draft.
  if (!referred.email || compose_type_ != ComposeType::NEW_MESSAGE || signature) prepare_body_start(signature);

  create_editor(desktop_interface);
  setup_editor_drop();
  connect_actions();
  // The plus sign turns the lambda into a plain function pointer, as the C cast needs. `this` is
  // passed as the handler's data, and the destructor disconnects by that value.
  g_signal_connect(get_editor(), "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) {
                     return static_cast<ComposerWidget*>(self)->on_editor_key_press(event) ? TRUE : FALSE;
                   }),
                   this);
  g_signal_connect(get_editor(), "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer self) {
                     return static_cast<ComposerWidget*>(self)->on_context_menu(menu) ? TRUE : FALSE;
                   }),
                   this);

  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scrolled->set_min_content_height(kEditorMinimum);
  // Without a vertical scroll bar the window asks only what its child asks, which for a web view is
  // nothing: the minimum goes on the window itself.
  scrolled->set_size_request(-1, kEditorMinimum);
  // The web view is a plain C widget, so it is added through the C interface.
  gtk_container_add(GTK_CONTAINER(scrolled->gobj()), get_editor());
  auto* overlay = widget<Gtk::Overlay>("message overlay");
  overlay->add(*scrolled);
  overlay_label_.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  overlay_label_.set_halign(Gtk::ALIGN_START);
  overlay_label_.set_valign(Gtk::ALIGN_END);
  overlay->add_overlay(overlay_label_);

  auto* composer = widget<Gtk::Box>("composer");
  add(*composer);
  check_send();
  // Tab goes from the header fields straight to the text and reaches the toolbar only after that.
  std::vector<Gtk::Widget*> chain{widget<Gtk::Widget>("hidden_on_attachment_drag_over"), overlay,
                                  widget<Gtk::Widget>("toolbar area"), widget<Gtk::Widget>("attachments_scroller")};
  composer->set_focus_chain(chain);
  // A Remove button reached with the keyboard is scrolled into view.
  auto* attachments = widget<Gtk::ScrolledWindow>("attachments_scroller");
  get_attachments_box()->set_focus_vadjustment(attachments->get_vadjustment());
  attachments->get_accessible()->set_name(_("Attachments"));
  apply_state();
  // Reads the visibility that apply_state has just set, so it must stay below it. With no From
  // choice on screen the account is settled, and its draft manager can open now.
  if (!widget<Gtk::Widget>("from_multiple")->get_visible()) open_draft_manager();
  // The list is emptied as it is read, so the files are attached once. Attachments without a file
  // on disk are skipped.
  if (!attach_on_load_.empty()) {
    std::vector<Glib::RefPtr<Gio::File>> files;
    for (const auto& attachment : std::exchange(attach_on_load_, {}))
      if (attachment->get_file()) files.push_back(attachment->get_file());
    Halcyra::spawn(attach_dropped_async(this, alive_, std::move(files), false), "attach original files");
  }

  // Runs at each mapping, so the height is worked out anew after a move to another container.
  signal_map().connect([this] {
    if (dynamic_cast<Gtk::Window*>(get_parent())) {
      set_size_request(-1, 200);
      return;
    }
    // Inline, the composer takes the reading pane's height: the viewer is the stack above its card.
    for (Gtk::Widget* above = get_parent(); above; above = above->get_parent())
      if (auto* viewer = dynamic_cast<Gtk::Stack*>(above)) {
        // A viewer 700 high gives 682. One 210 high would give 192, so the minimum of 200 applies.
        set_size_request(-1, std::max(kEditorMinimum, viewer->get_allocated_height() - 18));
        return;
      }
  });
}

// The builder still holds a reference to the child, so taking it out does not destroy it.
void ComposerWidget::take_out_child(Gtk::Bin& bin) {
  if (GtkWidget* child = gtk_bin_get_child(bin.gobj())) gtk_container_remove(GTK_CONTAINER(bin.gobj()), child);
}

ComposerWidget::~ComposerWidget() {
  *alive_ = false;
  // The timer and the manager's signals are cut off first, so that neither calls into a composer
  // being taken down.
  draft_timer_.disconnect();
  draft_manager_connections_.clear();
  // Closing takes longer than the destructor, so the task owns the manager. It is passed as a
  // parameter because the coroutine keeps its parameters, whereas a capture would die with the
  // temporary lambda.
  if (auto manager = std::exchange(draft_manager_, nullptr))
    Halcyra::spawn([](std::shared_ptr<Mirel::App::DraftManager> m) -> Halcyra::Task<void> {
      co_await m->close_async();
    }(manager), "close draft manager");
  // Emitted while the editor and the other members still exist, so that listeners can still read
  // them.
  destroyed_.emit();
  edit_fixer_.reset();
  document_.reset();
  if (editor_) {
    // The editor state belongs to the web view and has handlers of its own, so it is disconnected
    // while the view is still held.
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_editor_state(WEBKIT_WEB_VIEW(editor_)), this);
    g_signal_handlers_disconnect_by_data(editor_, this);
    g_object_unref(std::exchange(editor_, nullptr));
  }
  if (ui_manager_) g_object_unref(ui_manager_);
}

GtkAction* ComposerWidget::get_action(const char* name) const { return gtk_action_group_get_action(actions_, name); }

// Called again whenever the account changes. The same contact store is not set up twice, and
// without a store the entries keep the completions they have.
void ComposerWidget::set_up_completions() {
  auto store = account_ ? account_->get_contact_store() : nullptr;
  if (!store || (contact_list_store_ && contact_list_store_->get_contact_store() == store)) return;
  contact_list_store_ = ContactListStore::create(store);
  for (auto* entry : {&to_entry_, &cc_entry_, &bcc_entry_, &reply_to_entry_})
    entry->set_completion(ContactEntryCompletion::create(contact_list_store_));
}

// Showing all children also shows those that the state hides, so the From choice, the state and
// the attachments are applied again afterwards.
void ComposerWidget::show_all_vfunc() {
  Gtk::EventBox::show_all_vfunc();
  update_from_field();
  set_state(state_);
  show_attachments();
}

void ComposerWidget::on_map() {
  // The base class maps the children first; focus is set once they are there. Later mappings, such
  // as after a move to a window, leave the focus alone, as on_detach restores it itself.
  Gtk::EventBox::on_map();
  // The focus goes where it belongs as soon as the composer shows, not once the editor is ready:
  // until then the first field of the window had it, and keys typed at once landed among the
  // recipients. The editor keeps what reaches it before it is ready.
  if (std::exchange(mapped_once_, true)) return;
  set_focus();
}

// The signal is emitted even if the state is the same, and show_all_vfunc relies on this to hide
// again what it has shown. While the header bar is being built header_ may still be null.
void ComposerWidget::set_state(ComposerState state) {
  state_ = state;
  if (header_ && header_->get_state() != state) header_->set_state(state);
  state_changed_.emit();
}

// Does nothing if the header bar already has a parent, as a widget can have only one.
void ComposerWidget::embed_header() {
  if (!header_->get_parent()) widget<Gtk::Grid>("header area")->add(*header_);
}

void ComposerWidget::free_header() {
  if (auto* parent = header_->get_parent()) {
    // The header bar moves to a window: kept alive across the move.
    header_->reference();
    parent->remove(*header_);
    // The extra reference goes at the next idle moment, so the new parent must have taken the
    // header bar by then.
    Glib::signal_idle().connect_once([header = header_] { header->unreference(); });
  }
}

// Moves the composer to the place the registered handler gives it, with room for all its fields.
// One already inline in full or in a window stays put, and without a handler nothing happens.
void ComposerWidget::ensure_paned() {
  if (state_ == ComposerState::DETACHED || state_ == ComposerState::INLINE) return;
  if (!paned_handler()) return;
  // Between leaving the old container and entering the new one nothing else need hold the
  // composer, and it would be destroyed.
  reference();
  if (auto* container = get_container()) container->remove_composer();
  paned_handler()(*this);
  set_state(ComposerState::INLINE);
  unreference();
}

void ComposerWidget::on_detach() {
  if (state_ == ComposerState::DETACHED) return;
  ComposerContainer* container = get_container();
  // The focus and the window are asked for before the removal, since the container loses track of
  // both when the composer leaves.
  Gtk::Widget* focus = container ? container->get_focus() : nullptr;
  Gtk::Window* parent = container ? container->get_top_window() : nullptr;
  reference();
  if (container) container->remove_composer();
  ComposerWindow* window = ComposerWindow::create(*this, parent);
  set_state(ComposerState::DETACHED);
  unreference();
  // The focus returns to the same widget if that moved along into the new window. If there was
  // none, or its parent is now hidden, set_focus chooses.
  if (focus && focus->get_parent() && focus->get_parent()->get_visible()) {
    if (focus->get_toplevel() == window) focus->grab_focus();
  } else {
    set_focus();
  }
}

// The compact form hides the recipients, and the full inline form hides the subject. The extended
// fields come last because they may change the state and so run this again.
void ComposerWidget::apply_state() {
  bool compact = state_ == ComposerState::INLINE_COMPACT;
  widget<Gtk::Widget>("recipients")->set_visible(!compact);
  bool inline_ = state_ == ComposerState::INLINE;
  widget<Gtk::Widget>("subject label")->set_visible(!inline_);
  subject_entry_->set_visible(!inline_);
  update_from_field();
  apply_extended_fields();
}

std::string ComposerWidget::get_subject() const { return subject_entry_->get_text().raw(); }
void ComposerWidget::set_subject(const std::string& text) { subject_entry_->set_text(text); }

void ComposerWidget::set_window_title(std::string title) {
  window_title_ = std::move(title);
  window_title_changed_.emit();
}

bool ComposerWidget::get_compose_as_html() const {
  return gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(get_action("compose as html")));
}
void ComposerWidget::set_compose_as_html(bool value) {
  gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(get_action("compose as html")), value);
}
bool ComposerWidget::get_show_extended() const {
  return gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(get_action("show extended")));
}
void ComposerWidget::set_show_extended(bool value) {
  gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(get_action("show extended")), value);
}

void ComposerWidget::apply_extended_fields() {
  bool shown = get_show_extended();
  // The compact form has no room for the extra fields, so it is left first. The nested call finds
  // the state INLINE and goes on to show them, so this does not repeat.
  if (shown && state_ == ComposerState::INLINE_COMPACT) {
    set_state(ComposerState::INLINE);
    return;  // the state change applies the fields again
  }
  for (const char* id : {"bcc label", "reply to label"}) widget<Gtk::Widget>(id)->set_visible(shown);
  bcc_entry_.set_visible(shown);
  reply_to_entry_.set_visible(shown);
  widget<Gtk::Widget>("bcc")->set_visible(shown);
  widget<Gtk::Widget>("reply to")->set_visible(shown);
}

void ComposerWidget::set_draft_save_text(std::optional<std::string> text) {
  draft_save_text_ = std::move(text);
  update_toolbar_text();
  draft_save_text_changed_.emit();
}
void ComposerWidget::set_can_delete_quote(bool value) {
  can_delete_quote_ = value;
  update_toolbar_text();
}
void ComposerWidget::set_toolbar_text(std::optional<std::string> text) {
  toolbar_text_ = std::move(text);
  toolbar_text_changed_.emit();
}
// The hint about Backspace needs a draft text that is set but empty, and a quote that can still be
// deleted. Any other draft text is shown as it is, and an unset one clears the toolbar's text.
void ComposerWidget::update_toolbar_text() {
  if (draft_save_text_ && draft_save_text_->empty() && can_delete_quote_)
    set_toolbar_text(std::string(_("Press Backspace to delete quote")));
  else
    set_toolbar_text(draft_save_text_);
}

// To, Cc and Bcc must each be valid or empty, and at least one must be filled. A valid Bcc alone
// is enough, but an invalid To blocks sending even beside a valid Cc. Reply-To is not looked at.
void ComposerWidget::check_send() {
  send_enabled_ = to_entry_.get_valid_or_empty() && cc_entry_.get_valid_or_empty() && bcc_entry_.get_valid_or_empty() &&
                  (!to_entry_.get_empty() || !cc_entry_.get_empty() || !bcc_entry_.get_empty());
  gtk_action_set_sensitive(get_action("send"), send_enabled_);
  if (header_) header_->set_send_enabled(send_enabled_);
  send_enabled_changed_.emit();
  // The compact form hides the entries, so the header bar sums them up: the texts joined by commas
  // as its label, and one address per line as its tooltip.
  if (state_ == ComposerState::INLINE_COMPACT && header_) {
    std::vector<std::string> texts;
    for (auto* entry : {&to_entry_, &cc_entry_, &bcc_entry_})
      if (!entry->get_text().empty()) texts.push_back(entry->get_text().raw());
    std::string label, tooltip;
    for (size_t i = 0; i < texts.size(); ++i) label += (i ? ", " : "") + texts[i];
    struct Line {
      EmailEntry& entry;
      const char* prefix;
    } lines[] = {{to_entry_, _("To: ")}, {cc_entry_, _("Cc: ")}, {bcc_entry_, _("Bcc: ")}, {reply_to_entry_, _("Reply-To: ")}};
    for (auto& line : lines)
      if (line.entry.get_addresses())
        for (const auto& address : line.entry.get_addresses()->get_all())
          tooltip += line.prefix + address->get_full_address() + "\n";
    // Each address ends with a line break; the last one would leave an empty line in the tooltip.
    if (!tooltip.empty()) tooltip.pop_back();
    header_->set_recipients(label, tooltip);
  }
  reset_draft_timer();
}

// The body is judged by whether there is anything to undo, so an inserted signature or quote does
// not count as the user's work. Before the editor exists the body counts as untouched.
bool ComposerWidget::get_blank() const {
  bool can_undo = editor_ && webkit_editor_state_is_undo_available(
                                 webkit_web_view_get_editor_state(WEBKIT_WEB_VIEW(editor_)));
  return to_entry_.get_empty() && cc_entry_.get_empty() && bcc_entry_.get_empty() && reply_to_entry_.get_empty() &&
         get_subject().empty() && !can_undo && attached_files_.empty();
}

// Focus goes to the first thing still missing: the recipient, then the subject, then the text. A
// reply usually has both and so starts in the text.
void ComposerWidget::set_focus() {
  if (to_entry_.get_text().empty())
    to_entry_.grab_focus();
  else if (get_subject().empty())
    subject_entry_->grab_focus();
  else
    gtk_widget_grab_focus(get_editor());
}

// Null when there is no parent or the parent is not a composer container, so callers have to
// check.
ComposerContainer* ComposerWidget::get_container() { return dynamic_cast<ComposerContainer*>(get_parent()); }
