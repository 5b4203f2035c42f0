#pragma once
// The preferences every part of the file manager follows, as one shared object whose properties
// the program binds to its settings ("notify::show-hidden-files" and so on reach every listener).
#include <glibmm/object.h>
#include <glibmm/property.h>
#include <glibmm/ustring.h>

namespace GOF {

class Preferences : public Glib::Object {
 public:
  // The shared object, created on first use.
  static Glib::RefPtr<Preferences> get_default();
  // Tests only: the next get_default() makes a fresh object with the defaults.
  static void reset_for_tests();

  Glib::PropertyProxy<bool> property_show_hidden_files() { return show_hidden_files_.get_proxy(); }
  Glib::PropertyProxy<bool> property_show_remote_thumbnails() { return show_remote_thumbnails_.get_proxy(); }
  Glib::PropertyProxy<bool> property_confirm_trash() { return confirm_trash_.get_proxy(); }
  // "locale", "iso" or "informal".
  Glib::PropertyProxy<Glib::ustring> property_date_format() { return date_format_.get_proxy(); }
  Glib::PropertyProxy<bool> property_interpret_desktop_files() {
    return interpret_desktop_files_.get_proxy();
  }
  Glib::PropertyProxy<bool> property_force_icon_size() { return force_icon_size_.get_proxy(); }

  bool get_show_hidden_files() const { return show_hidden_files_.get_value(); }
  bool get_show_remote_thumbnails() const { return show_remote_thumbnails_.get_value(); }

 private:
  Preferences();

  Glib::Property<bool> show_hidden_files_;
  Glib::Property<bool> show_remote_thumbnails_;
  Glib::Property<bool> confirm_trash_;
  Glib::Property<Glib::ustring> date_format_;
  Glib::Property<bool> interpret_desktop_files_;
  Glib::Property<bool> force_icon_size_;
};

}  // namespace GOF
