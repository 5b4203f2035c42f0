#pragma once
// The title-bar button that shows how the portal page is secured.
#include <gtkmm/togglebutton.h>

#include <string>

enum class CertButtonSecurity { NONE = 0, SECURE = 1, LOADING = 2, MIXED_CONTENT = 3 };

const char* to_string(CertButtonSecurity security);

class CertButton : public Gtk::ToggleButton {
 public:
  CertButton();

  void set_security(CertButtonSecurity security);
  CertButtonSecurity get_security() const { return security_; }
  // The themed icon name the button shows now.
  const std::string& get_icon_name() const { return icon_name_; }

 private:
  CertButtonSecurity security_ = CertButtonSecurity::NONE;
  std::string icon_name_;
};
