/*
 * Shows a page's security state as an icon, a tooltip and whether the button can be pressed.
 * set_security() derives all three from one enum value and then records it; the constructor goes
 * through it too, so the button starts out as loading.
 */
#include "cert-button.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/image.h>

#include <vector>

const char* to_string(CertButtonSecurity security) {
  switch (security) {
    case CertButtonSecurity::NONE:
      return "none";
    case CertButtonSecurity::SECURE:
      return "secure";
    case CertButtonSecurity::LOADING:
      return "loading";
    case CertButtonSecurity::MIXED_CONTENT:
      return "mixed-content";
  }
  // Reached only by a value outside the enum; without a default case, compilers can warn about an
  // enumerator left out above.
  return "none";
}

CertButton::CertButton() {
  get_style_context()->add_class("flat");
  get_style_context()->add_class("titlebutton");
  set_security(CertButtonSecurity::LOADING);
}

// Names are listed in order of preference, and the first one the theme has wins.
void CertButton::set_security(CertButtonSecurity security) {
  std::vector<const char*> names;
  const char* tooltip = "";
  bool sensitive = false;
  switch (security) {
    case CertButtonSecurity::NONE:
      names = {"channel-insecure-symbolic", "security-low"};
      tooltip = _("The page is served over an unprotected connection.");
      break;
    case CertButtonSecurity::SECURE:
      names = {"channel-secure-symbolic", "security-high"};
      tooltip = _("The page is served over a protected connection.");
      sensitive = true;
      break;
    case CertButtonSecurity::LOADING:
      names = {"content-loading-symbolic"};
      tooltip = _("Loading captive portal.");
      break;
    case CertButtonSecurity::MIXED_CONTENT:
      names = {"channel-insecure-symbolic", "security-low"};
      tooltip = _("Some elements of this page are served over an unprotected connection.");
      sensitive = true;
      break;
  }
  auto theme = Gtk::IconTheme::get_default();
  // Keeps the first choice when the theme has none of them, so the name is not left empty.
  icon_name_ = *names.begin();
  for (const char* name : names)
    if (theme->has_icon(name)) {
      icon_name_ = name;
      break;
    }
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon_name_, Gtk::ICON_SIZE_BUTTON);
  set_image(*image);
  set_tooltip_text(tooltip);
  set_sensitive(sensitive);
  security_ = security;
}
