/*
 * Runs the password conversation of one authentication request until it succeeds or is cancelled.
 * Choosing an identity starts a session, whose signals set the prompt, show errors and report
 * completion; authenticate() hands it the entry's text. A failed attempt wipes the entry and
 * starts a fresh session, while success and both kinds of cancellation meet in finish(), which
 * emits done. The flags finished_ and canceling_ keep callbacks that arrive during the teardown
 * from ending the request twice. The code expects to run on the GTK main thread.
 */
#include "polkit-dialog.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <grp.h>
#include <gtkmm/icontheme.h>
#include <pwd.h>

#include "common/log.h"
#include "common/time-scale.h"

namespace Ag::Widgets {

namespace {

// Ten ticks move the window and an eleventh puts it back, so a shake takes about 110 ms before
// scaling.
constexpr int shake_moves = 10;
constexpr unsigned shake_interval_ms = 10;

// An id without an account or group entry falls through to polkit's own text form, so its row
// still gets a label. The names from getpwuid and getgrgid lie in static storage and are copied at
// once.
Glib::ustring identity_text(PolkitIdentity* identity) {
  if (POLKIT_IS_UNIX_USER(identity)) {
    if (const passwd* pw = getpwuid(polkit_unix_user_get_uid(POLKIT_UNIX_USER(identity)))) return pw->pw_name;
  } else if (POLKIT_IS_UNIX_GROUP(identity)) {
    if (const group* gr = getgrgid(polkit_unix_group_get_gid(POLKIT_UNIX_GROUP(identity))))
      return Glib::ustring::compose(_("Group: %1"), gr->gr_name);
  }
  gchar* text = polkit_identity_to_string(identity);
  Glib::ustring result = text;
  g_free(text);
  return result;
}

}  // namespace

PolkitDialog::PolkitDialog(const std::string& message, const std::string& icon_name,
                           const std::string& cookie, GList* identities,
                           const Glib::RefPtr<Gio::Cancellable>& cancellable, AgentSessionFactory sessions)
    : cancellable_(cancellable), cookie_(cookie), sessions_(std::move(sessions)) {
  set_title(_("Authentication Dialog"));
  set_position(Gtk::WIN_POS_CENTER);
  set_resizable(false);
  set_deletable(false);
  set_skip_taskbar_hint(true);
  set_keep_above(true);

  heading_.set_text(_("Authentication Required"));
  heading_.get_style_context()->add_class("primary");
  heading_.set_valign(Gtk::ALIGN_END);
  heading_.set_xalign(0);
  message_.set_text(message);
  message_.set_line_wrap(true);
  message_.set_valign(Gtk::ALIGN_START);
  message_.set_xalign(0);
  message_.set_max_width_chars(60);
  password_entry_.set_hexpand(true);
  password_entry_.set_visibility(false);
  password_label_.set_text(_("Password:"));
  password_label_.set_halign(Gtk::ALIGN_END);
  feedback_label_.set_halign(Gtk::ALIGN_END);
  feedback_label_.get_style_context()->add_class("error");
  feedback_revealer_.add(feedback_label_);
  identity_combo_.set_hexpand(true);
  identity_combo_.pack_start(identity_cell_, true);
  identity_combo_.add_attribute(identity_cell_.property_text(), columns_.text);
  identity_label_.set_text(_("Identity:"));
  identity_label_.set_halign(Gtk::ALIGN_END);

  credentials_.set_column_spacing(12);
  credentials_.set_row_spacing(6);
  credentials_.set_margin_top(12);
  credentials_.attach(identity_label_, 0, 0);
  credentials_.attach(identity_combo_, 1, 0);
  credentials_.attach(password_label_, 0, 2);
  credentials_.attach(password_entry_, 1, 2);
  credentials_.attach(feedback_revealer_, 0, 3, 2, 1);

  password_image_.set_from_icon_name("dialog-password", Gtk::ICON_SIZE_DIALOG);
  picture_.add(password_image_);
  picture_.set_valign(Gtk::ALIGN_START);
  if (!icon_name.empty() && Gtk::IconTheme::get_default()->has_icon(icon_name)) {
    request_image_.set_from_icon_name(icon_name, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    request_image_.set_halign(Gtk::ALIGN_END);
    request_image_.set_valign(Gtk::ALIGN_END);
    picture_.add_overlay(request_image_);
  }
  main_grid_.set_column_spacing(12);
  main_grid_.set_row_spacing(6);
  main_grid_.set_margin_start(12);
  main_grid_.set_margin_end(12);
  main_grid_.attach(picture_, 0, 0, 1, 2);
  main_grid_.attach(heading_, 1, 0);
  main_grid_.attach(message_, 1, 1);
  main_grid_.attach(credentials_, 1, 2);
  get_content_area()->add(main_grid_);

  // Cancel is added first, and the request tests rely on it being the first child of the action
  // area.
  auto* cancel_button = add_button(_("Cancel"), Gtk::RESPONSE_CANCEL);
  cancel_button->signal_clicked().connect(sigc::mem_fun(*this, &PolkitDialog::cancel));
  auto* authenticate_button = add_button(_("Authenticate"), Gtk::RESPONSE_APPLY);
  authenticate_button->get_style_context()->add_class("suggested-action");
  authenticate_button->signal_clicked().connect(sigc::mem_fun(*this, &PolkitDialog::authenticate));
  authenticate_button->set_can_default(true);
  set_default(*authenticate_button);
  if (auto* actions = get_action_area()) {
    actions->set_margin_end(6);
    actions->set_margin_bottom(6);
    actions->set_margin_top(14);
  }

  // The authority withdraws the request: the dialog ends, whatever it was doing.
  if (cancellable_)
    cancelled_handler_ =
        g_cancellable_connect(cancellable_->gobj(), G_CALLBACK(+[](GCancellable*, gpointer self) {
                                static_cast<PolkitDialog*>(self)->on_authority_cancelled();
                              }),
                              this, nullptr);

  model_ = Gtk::ListStore::create(columns_);
  int rows = 0;
  for (GList* l = identities; l; l = l->next) {
    if (!l->data) continue;
    auto row = *model_->append();
    row[columns_.text] = identity_text(POLKIT_IDENTITY(l->data));
    row[columns_.identity] = l->data;
    ++rows;
  }
  identity_combo_.set_model(model_);
  identity_combo_.set_id_column(0);
  // Connected before the first row is activated, so that set_active(0) already starts a session
  // for the first identity.
  identity_combo_.signal_changed().connect(sigc::mem_fun(*this, &PolkitDialog::on_identity_changed));
  identity_combo_.set_active(0);
  // With one identity there is no choice to show. The no_show_all flag is needed besides hide(),
  // because the agent calls show_all() on the dialog afterwards.
  if (rows < 2) {
    identity_label_.set_no_show_all(true);
    identity_combo_.set_no_show_all(true);
    identity_label_.hide();
    identity_combo_.hide();
  }
}

PolkitDialog::~PolkitDialog() {
  if (shake_timer_) g_source_remove(shake_timer_);
  // g_cancellable_disconnect waits for a running handler; the handler only runs on this thread.
  if (cancelled_handler_) g_cancellable_disconnect(cancellable_->gobj(), cancelled_handler_);
  deselect_session();
  if (identity_) g_object_unref(identity_);
}

void PolkitDialog::on_show() {
  Gtk::Dialog::on_show();
  present();
  password_entry_.grab_focus();
}

// Switching identity abandons the running conversation and opens another with the same cookie.
// With no active row the session ends and identity_ stays as it was.
void PolkitDialog::on_identity_changed() {
  auto active = identity_combo_.get_active();
  if (!active) {
    deselect_session();
    return;
  }
  if (identity_) g_object_unref(identity_);
  gpointer chosen = (*active)[columns_.identity];
  identity_ = POLKIT_IDENTITY(g_object_ref(chosen));
  select_session();
}

// Ends the previous session first, so at most one is held. Nothing starts without an identity or
// after the request has finished.
void PolkitDialog::select_session() {
  deselect_session();
  if (!identity_ || finished_) return;
  session_ = sessions_(identity_, cookie_);
  session_connections_.add(
      session_->signal_show_error().connect(sigc::mem_fun(*this, &PolkitDialog::show_error)));
  session_connections_.add(
      session_->signal_request().connect(sigc::mem_fun(*this, &PolkitDialog::on_request)));
  session_connections_.add(
      session_->signal_show_info().connect([](const std::string& text) { HLOG_INFO("%s", text.c_str()); }));
  session_connections_.add(
      session_->signal_completed().connect(sigc::mem_fun(*this, &PolkitDialog::on_completed)));
  // Last, because a session may emit its request from inside initiate(), and the handlers must be
  // connected by then.
  session_->initiate();
}

void PolkitDialog::deselect_session() {
  session_connections_.clear();
  session_.reset();
}

void PolkitDialog::on_request(const std::string& text, bool echo_on) {
  password_entry_.set_visibility(echo_on);
  // A prompt such as "Password: " keeps the translated label; another, such as "Code: ", replaces
  // it.
  if (text.rfind("Password:", 0) != 0) password_label_.set_text(text);
}

void PolkitDialog::authenticate() {
  if (finished_) return;
  if (!session_) select_session();
  password_entry_.unset_icon(Gtk::ENTRY_ICON_SECONDARY);
  feedback_revealer_.set_reveal_child(false);
  // Blocks a second submission until on_completed() lifts it. It comes before response(), since a
  // session may complete inside that call and the dialog would then stay disabled.
  set_sensitive(false);
  // The entry's own buffer, not a copy: a copy would leave the password behind in freed memory.
  session_->response(gtk_entry_get_text(password_entry_.gobj()));
}

void PolkitDialog::on_completed(bool gained) {
  set_sensitive(true);
  // A session answers its cancel() with "completed" from inside it; the cancel ends the request.
  if (finished_ || canceling_) return;
  // A request the authority withdrew ends here, even when the helper still said yes.
  if (gained || (cancellable_ && cancellable_->is_cancelled())) {
    finish();
    return;
  }
  // Failure keeps the request open: the error is shown, the entry emptied, and a new session
  // started for the next attempt. Attempts are not counted here.
  show_error(_("Authentication failed. Please try again."));
  deselect_session();
  password_entry_.set_text("");
  password_entry_.grab_focus();
  select_session();
}

void PolkitDialog::cancel() { end_by_cancel(true); }

void PolkitDialog::end_by_cancel(bool by_user) {
  if (finished_ || canceling_) return;
  // Set before either cancel call. Cancelling the cancellable runs on_authority_cancelled() at
  // once, which would otherwise re-enter with by_user false and lose the dismissal; the session's
  // completed signal would destroy the session inside its own cancel().
  canceling_ = true;
  dismissed_ = by_user;
  if (cancellable_ && !cancellable_->is_cancelled()) cancellable_->cancel();
  if (session_) session_->cancel();
  canceling_ = false;
  finish();
}

void PolkitDialog::on_authority_cancelled() { end_by_cancel(false); }

void PolkitDialog::finish() {
  if (finished_) return;
  // Set first, so that handlers triggered by the teardown return early. The done signal is emitted
  // last, when the session is gone and the entry is empty.
  finished_ = true;
  deselect_session();
  // The buffer wipes what it drops.
  password_entry_.set_text("");
  done_.emit();
}

void PolkitDialog::show_error(const std::string& text) {
  password_entry_.set_icon_from_icon_name("dialog-error-symbolic", Gtk::ENTRY_ICON_SECONDARY);
  feedback_label_.set_text(text);
  feedback_revealer_.set_reveal_child(true);
  if (shake_timer_) return;  // already shaking
  // Read only when no shake is running: a position taken mid-shake would be 15 pixels off and
  // become the place to return to.
  get_position(shake_x_, shake_y_);
  shake_step_ = 0;
  shake_timer_ = g_timeout_add(Halcyra::scaled_ms(shake_interval_ms), &PolkitDialog::on_shake, this);
}

// For a window at x = 400, steps 0 to 9 alternate between 385 and 415, and the next tick restores
// 400.
gboolean PolkitDialog::on_shake(gpointer data) {
  auto* self = static_cast<PolkitDialog*>(data);
  if (self->shake_step_ < shake_moves) {
    self->move(self->shake_x_ + (self->shake_step_ % 2 == 0 ? -15 : 15), self->shake_y_);
    ++self->shake_step_;
    return G_SOURCE_CONTINUE;
  }
  self->move(self->shake_x_, self->shake_y_);
  self->shake_timer_ = 0;
  return G_SOURCE_REMOVE;
}

// The dialog's own Escape binding would close the window on the press and leave the request
// unanswered: Escape acts on its release, as the other keys do.
bool PolkitDialog::on_key_press_event(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Escape) return true;
  return Gtk::Dialog::on_key_press_event(event);
}

bool PolkitDialog::on_key_release_event(GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      authenticate();
      return true;
    case GDK_KEY_Escape:
      cancel();
      return true;
    default:
      return Gtk::Dialog::on_key_release_event(event);
  }
}

// Closing the window counts as giving up. Returning true stops GTK from destroying the window,
// which the request's owner does after done.
bool PolkitDialog::on_delete_event(GdkEventAny*) {
  cancel();
  return true;
}

}  // namespace Ag::Widgets
