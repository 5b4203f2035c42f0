#pragma once
// Asks whether to trust a server whose TLS certificate did not validate: once, always, or not at all,
// listing the checks that failed and what each answer means.
#include <gio/gio.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>

#include <memory>

#include "common/task.h"
#include "mail/engine/api/service.h"

namespace Gtk {
class Window;
}

namespace Mirel {
class AccountInformation;
}

class CertificateWarningDialog {
 public:
  enum class Result { DONT_TRUST = 0, TRUST = 1, ALWAYS_TRUST = 2 };

  // `validating`: the question comes while new account settings are checked.
  CertificateWarningDialog(Gtk::Window* parent, const std::shared_ptr<Mirel::AccountInformation>& info,
                           Mirel::Service service, GTlsCertificateFlags warnings, bool validating);
  ~CertificateWarningDialog();
  CertificateWarningDialog(const CertificateWarningDialog&) = delete;
  CertificateWarningDialog& operator=(const CertificateWarningDialog&) = delete;

  // Shows the dialog, waits for the answer and destroys it; a closed window answers DONT_TRUST.
  Halcyra::Task<Result> run_async();

  // The toolkit dialog until it has run.
  Gtk::Dialog* get_dialog() const { return dialog_.get(); }

  // The warnings text for `flags`, one bulleted line a problem (markup).
  static std::string warnings_markup(GTlsCertificateFlags flags);

 private:
  std::unique_ptr<Gtk::Dialog> dialog_;
};
