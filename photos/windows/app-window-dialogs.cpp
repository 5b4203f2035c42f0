// The application window's message and question dialogs and its fatal paths.
#include <glib/gi18n-lib.h>
#include <gtkmm/messagedialog.h>

#include <cstdlib>

#include "common/log.h"
#include "common/printf.h"
#include "photos/main/app-window-seam.h"
#include "photos/util/string-utilities.h"
#include "photos/windows/alert-body-text.h"
#include "photos/windows/app-window.h"

std::string build_alert_body_text(const std::string& title, const std::string& body, bool should_escape) {
  // The escaped strings are temporaries that live until the end of this whole expression, so the
  // pointers taken from them stay valid while the text is formatted. Storing such a pointer in a
  // variable first would leave it dangling.
  return Halcyra::format("<span weight=\"Bold\" size=\"larger\">%s</span>\n%s",
                         guarded_markup_escape_text(title).c_str(),
                         should_escape ? guarded_markup_escape_text(body).c_str() : body.c_str());
}

namespace {

// Still null when no parent is given and the main window does not exist yet, so callers test the
// result before using it.
Gtk::Window* parent_or_app(Gtk::Window* parent) { return parent ? parent : AppWindow::get_instance(); }

// One button of a question; the response is what ask() returns when it is pressed.
struct Button {
  std::string label;
  int response;
};

// A question dialog with the buttons in the order given, run through the seam. With `markup` the
// text is markup; `window_title` empty leaves the dialog without a title.
int ask(Gtk::Window* parent, const std::string& text, bool markup, const std::string& window_title,
        const std::vector<Button>& buttons, bool urgent = false) {
  // The dialog starts without stock buttons, as the caller's are added below, and is modal.
  Gtk::MessageDialog dialog(text, markup, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
  if (Gtk::Window* p = parent_or_app(parent)) dialog.set_transient_for(*p);
  if (!window_title.empty()) dialog.set_title(window_title);
  for (const Button& b : buttons) dialog.add_button(b.label, b.response);
  if (urgent) dialog.set_urgency_hint(true);
  // The dialog lives on the stack and goes when this returns. The result is not limited to the
  // given buttons, since closing the window yields delete-event.
  return AppWindowSeam::run_dialog(dialog);
}

// Only a missing title gets the default. A title that is present but empty stays empty, and ask()
// then sets no window title.
std::string title_or_photos(const std::optional<std::string>& title) { return title ? *title : _("Photos"); }

}  // namespace

// Escaping is on, so angle brackets and ampersands in the message are shown as typed.
void AppWindow::error_message(const std::string& message, Gtk::Window* parent) {
  error_message_with_title(_("Photos"), message, parent, true);
}

void AppWindow::error_message_with_title(const std::string& title, const std::string& message, Gtk::Window* parent,
                                         bool should_escape) {
  // The dialog reads its text as markup whatever `should_escape` says, so a caller passing false
  // has to escape any variable parts of the message itself.
  Gtk::MessageDialog dialog(build_alert_body_text(title, message, should_escape), true, Gtk::MESSAGE_ERROR,
                            Gtk::BUTTONS_OK, true);
  if (Gtk::Window* p = parent_or_app(parent)) dialog.set_transient_for(*p);
  // The response is dropped: OK and closing the window mean the same here.
  AppWindowSeam::run_dialog(dialog);
}

// Cancelling cannot be told from a no: every response but yes, delete-event included, returns
// false. The title becomes the bold first line of the text, not the window title, and a missing
// one leaves that line empty. This is the one question that raises the urgency hint.
bool AppWindow::negate_affirm_question(const std::string& message, const std::string& negative,
                                       const std::string& affirmative, const std::optional<std::string>& title,
                                       Gtk::Window* parent) {
  return ask(parent, build_alert_body_text(title.value_or(""), message, true), true, "",
             {{negative, Gtk::RESPONSE_NO}, {affirmative, Gtk::RESPONSE_YES}}, true) == Gtk::RESPONSE_YES;
}

// Returns the raw response, so the caller can tell no from cancel and must also expect
// delete-event. Title and message are both escaped.
int AppWindow::negate_affirm_cancel_question(const std::string& message, const std::string& negative,
                                             const std::string& affirmative, const std::optional<std::string>& title,
                                             Gtk::Window* parent) {
  return ask(parent, build_alert_body_text(title.value_or(""), message, true), true, "",
             {{negative, Gtk::RESPONSE_NO}, {affirmative, Gtk::RESPONSE_YES}, {_("_Cancel"), Gtk::RESPONSE_CANCEL}});
}

// Gives the same responses as the question above; only the order of the buttons differs, with the
// affirmative first and the negative last.
int AppWindow::affirm_cancel_negate_question(const std::string& message, const std::string& affirmative,
                                             const std::string& negative, const std::optional<std::string>& title,
                                             Gtk::Window* parent) {
  return ask(parent, build_alert_body_text(title.value_or(""), message, true), true, "",
             {{affirmative, Gtk::RESPONSE_YES}, {_("_Cancel"), Gtk::RESPONSE_CANCEL}, {negative, Gtk::RESPONSE_NO}});
}

// Unlike the questions above, the message goes in as markup without escaping, so the caller
// escapes names and other variable text in it. The title goes to the window's title bar, with the
// default when none is given.
int AppWindow::affirm_cancel_question(const std::string& message, const std::string& affirmative,
                                      const std::optional<std::string>& title, Gtk::Window* parent) {
  return ask(parent, message, true, title_or_photos(title),
             {{affirmative, Gtk::RESPONSE_YES}, {_("_Cancel"), Gtk::RESPONSE_CANCEL}});
}

// The same question with Cancel added first. The responses stay tied to their labels, so callers
// handle both alike.
int AppWindow::cancel_affirm_question(const std::string& message, const std::string& affirmative,
                                      const std::optional<std::string>& title, Gtk::Window* parent) {
  return ask(parent, message, true, title_or_photos(title),
             {{_("_Cancel"), Gtk::RESPONSE_CANCEL}, {affirmative, Gtk::RESPONSE_YES}});
}

// The message is plain text here, so markup in it would show literally. Apply stands for the
// affirmative-for-all button and lets the caller stop asking for the remaining items.
int AppWindow::negate_affirm_all_cancel_question(const std::string& message, const std::string& negative,
                                                 const std::string& affirmative, const std::string& affirmative_all,
                                                 const std::optional<std::string>& title, Gtk::Window* parent) {
  return ask(parent, message, false, title_or_photos(title),
             {{negative, Gtk::RESPONSE_NO},
              {affirmative, Gtk::RESPONSE_YES},
              {affirmative_all, Gtk::RESPONSE_APPLY},
              {_("_Cancel"), Gtk::RESPONSE_CANCEL}});
}

void AppWindow::panic(const std::string& message) {
  // One fatal path for the whole program: it logs, shows the message and ends through the
  // application's panic, also before this window exists.
  AppWindowSeam::panic(message);
}

// The error text is passed as an argument of the format, so percent signs in it are not read as
// conversions. Control does not come back, as panic() does not return.
void AppWindow::database_error(const Glib::Error& error) {
  panic(Halcyra::format(_("A fatal error occurred when accessing Lumbra's library.  Lumbra cannot continue.\n\n%s"),
                        error.what().c_str()));
}
