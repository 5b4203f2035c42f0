#pragma once
// The window in which the user logs in to a captive portal.
#include <giomm/cancellable.h>
#include <giomm/settings.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/grid.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "cert-button.h"
#include "common/task.h"

// Why the web engine gave up a page that nobody stopped, in words: for a blank page shown in its
// place, or for a load cancelled without a reason (then the port only when it is one the engine
// refuses).
Glib::ustring refusal_reason(const std::string& uri, bool blank_page);

class PortalBrowser : public Gtk::ApplicationWindow {
 public:
  explicit PortalBrowser(const Glib::RefPtr<Gtk::Application>& application);
  ~PortalBrowser() override;

  // Asynchronous, bounded by the "probe-timeout" setting; never holds up the window.
  Halcyra::Task<bool> is_captive_portal();
  void start(const std::optional<std::string>& uri);

  // How long a page may take to start answering before the window says so and stops it, at the
  // time scale.
  static constexpr unsigned default_load_timeout_ms = 30000;

  WebKitWebView* get_web_view() const { return web_view_; }
  // What went wrong with the last page, shown above it; hidden while nothing did.
  Gtk::Label& get_failure_label() { return failure_label_; }
  CertButton& get_security_button() { return security_button_; }
  Gtk::Label& get_title_label() { return title_label_; }
  Gtk::Popover* get_security_popover() { return popover_.get(); }

 private:
  static void on_title(GObject*, GParamSpec*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_insecure_content(WebKitWebView*, WebKitInsecureContentEvent, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                gpointer self);
  static gboolean on_load_timeout(gpointer self);
  void show_failure(const Glib::ustring& text);
  void stop_load_timer();
  void set_security(CertButtonSecurity security);
  void on_security_toggled();

  Glib::RefPtr<Gio::Settings> settings_;
  Glib::RefPtr<Gio::Cancellable> cancellable_ = Gio::Cancellable::create();
  Gtk::HeaderBar header_;
  Gtk::Grid title_grid_;
  CertButton security_button_;
  Gtk::Label title_label_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label failure_label_;
  WebKitWebView* web_view_ = nullptr;
  guint load_timer_ = 0;
  // The page being loaded, for the failure texts.
  std::string loading_uri_;
  bool failure_shown_ = false;
  // The page whose load was cancelled, not by this window: said once that load is over, unless a
  // certificate's refusal or the next load came first.
  std::string cancelled_uri_;
  CertButtonSecurity security_ = CertButtonSecurity::LOADING;
  std::unique_ptr<Gtk::Popover> popover_;
};
