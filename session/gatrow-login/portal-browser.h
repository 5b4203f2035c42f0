#pragma once
// The window in which the user logs in to a captive portal.
#include <giomm/cancellable.h>
#include <giomm/settings.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/grid.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "cert-button.h"
#include "common/task.h"

class PortalBrowser : public Gtk::ApplicationWindow {
 public:
  explicit PortalBrowser(const Glib::RefPtr<Gtk::Application>& application);
  ~PortalBrowser() override;

  // Asynchronous, bounded by the "probe-timeout" setting; never holds up the window.
  Halcyra::Task<bool> is_captive_portal();
  void start(const std::optional<std::string>& uri);

  WebKitWebView* get_web_view() const { return web_view_; }
  CertButton& get_security_button() { return security_button_; }
  Gtk::Label& get_title_label() { return title_label_; }
  Gtk::Popover* get_security_popover() { return popover_.get(); }

 private:
  static void on_title(GObject*, GParamSpec*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_insecure_content(WebKitWebView*, WebKitInsecureContentEvent, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  void set_security(CertButtonSecurity security);
  void on_security_toggled();

  Glib::RefPtr<Gio::Settings> settings_;
  Glib::RefPtr<Gio::Cancellable> cancellable_ = Gio::Cancellable::create();
  Gtk::HeaderBar header_;
  Gtk::Grid title_grid_;
  CertButton security_button_;
  Gtk::Label title_label_;
  WebKitWebView* web_view_ = nullptr;
  CertButtonSecurity security_ = CertButtonSecurity::LOADING;
  std::unique_ptr<Gtk::Popover> popover_;
};
