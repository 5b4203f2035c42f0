/*
 * Builds the modal dialog from a UI resource, fills its labels and turns the user's response into
 * a Result. The constructor does all the filling, from the account, the service and the failed
 * checks; run_async then shows the dialog, suspends until a response comes and destroys it, so one
 * object serves one run. warnings_markup stands apart from the dialog and depends on the flags
 * alone.
 */
#include "mail/client/accounts/certificate-warning-dialog.h"

#include <glib/gi18n-lib.h>
#include <glibmm/markup.h>
#include <gtkmm/builder.h>
#include <gtkmm/window.h>

#include "common/printf.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/endpoint.h"

namespace {
constexpr const char* kUiFile = "/io/orvane/halcyra-mail/ui/certificate_warning_dialog.ui";
}

// Each table bit is tested on its own, and lines come out in table order.
// G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_UNKNOWN_CA gives two lines, the unknown authority
// first; no flags give an empty string, and a bit without a row adds nothing.
std::string CertificateWarningDialog::warnings_markup(GTlsCertificateFlags flags) {
  // N_ only marks the texts for translators; the look-up happens at _(text) in the loop, in the
  // language then in force.
  const std::pair<GTlsCertificateFlags, const char*> texts[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, N_("The server's certificate is not signed by a known authority")},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, N_("The server's identity does not match the identity in the certificate")},
      {G_TLS_CERTIFICATE_EXPIRED, N_("The server's certificate has expired")},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, N_("The server's certificate has not been activated")},
      {G_TLS_CERTIFICATE_REVOKED, N_("The server's certificate has been revoked and is now invalid")},
      {G_TLS_CERTIFICATE_INSECURE, N_("The server's certificate is considered insecure")},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, N_("An error has occurred processing the server's certificate")},
  };
  std::string markup;
  // The translated text is escaped because a "<" or "&" in it would spoil the markup; the bullet
  // entity stays outside the escaping so that it is still read as a character.
  for (const auto& [flag, text] : texts)
    if (flags & flag) markup += "&#8226; " + Glib::Markup::escape_text(_(text)).raw() + "\n";
  return markup;
}

CertificateWarningDialog::CertificateWarningDialog(Gtk::Window* parent,
                                                   const std::shared_ptr<Mirel::AccountInformation>& info,
                                                   Mirel::Service service, GTlsCertificateFlags warnings,
                                                   bool validating) {
  auto builder = Gtk::Builder::create_from_resource(kUiFile);
  Gtk::Dialog* dialog = nullptr;
  builder->get_widget("CertificateWarningDialog", dialog);
  // A top-level window fetched from a builder belongs to the caller, so the unique_ptr takes it
  // over. The labels below belong to the dialog and are not kept past the constructor.
  dialog_.reset(dialog);
  Gtk::Label *untrusted = nullptr, *top = nullptr, *warnings_label = nullptr, *trust = nullptr, *dont_trust = nullptr,
             *contact = nullptr;
  builder->get_widget("untrusted_connection_label", untrusted);
  builder->get_widget("top_label", top);
  builder->get_widget("warnings_label", warnings_label);
  builder->get_widget("trust_label", trust);
  builder->get_widget("dont_trust_label", dont_trust);
  builder->get_widget("contact_label", contact);

  if (parent) dialog_->set_transient_for(*parent);
  dialog_->set_modal(true);
  untrusted->set_text(Halcyra::format(_("Untrusted Connection: %s"), info->get_email().value_or("").c_str()));
  auto endpoint = info->get_endpoint_for_service(service);
  const auto& address = endpoint->get_remote_address();
  top->set_text(Halcyra::format(_("The identity of the %s mail server at %s:%u could not be verified."),
                                Mirel::user_label(service).c_str(), address->get_hostname().c_str(),
                                unsigned(address->get_port())));
  // Markup here, unlike the plain set_text above, because the string carries entities and is
  // already escaped.
  warnings_label->set_markup(warnings_markup(warnings));
  trust->set_markup("<b>" +
                    Glib::Markup::escape_text(_("Selecting \"Trust This Server\" or \"Always Trust This Server\" may "
                                                "cause your username and password to be transmitted insecurely."))
                        .raw() +
                    "</b>");
  // While validating, the account is not yet set up, so refusing merely leaves it unadded;
  // otherwise refusing stops an account already in use.
  const char* dont_first = validating ? _("Selecting \"Don't Trust This Server\" will cause Mail not to access this server.")
                                      : _("Selecting \"Don't Trust This Server\" will cause Mail to stop accessing this account.");
  const char* dont_second = validating ? _("Mail will not add or update this email account.")
                                       : _("Mail will exit if you have no other open email accounts.");
  // The two sentences are escaped separately so that the bold tags around the first survive.
  dont_trust->set_markup("<b>" + Glib::Markup::escape_text(dont_first).raw() + "</b> " +
                         Glib::Markup::escape_text(dont_second).raw());
  contact->set_text(_("Contact your system administrator or email service provider if you have any question about "
                      "these issues."));
}

CertificateWarningDialog::~CertificateWarningDialog() = default;

Halcyra::Task<CertificateWarningDialog::Result> CertificateWarningDialog::run_async() {
  dialog_->show_all();
  const int response = co_await Dialogs::run(*dialog_);
  // The response is already copied out, so the dialog can go before the answer is returned;
  // get_dialog() gives null from here on.
  dialog_.reset();
  // 1 and 2 are the only responses that grant trust. The toolkit's own ids are negative, such as
  // -4 for a closed window, and fall to the default.
  switch (response) {
    case 1:
      co_return Result::TRUST;
    case 2:
      co_return Result::ALWAYS_TRUST;
    default:
      co_return Result::DONT_TRUST;
  }
}
