/*
 * Shows a portal's page in a WebKit view and reports above it why a page failed to load. start()
 * begins a load, and from then on WebKit's signals drive the window through static handlers that
 * get it as a raw pointer. Those handlers and the load timer share loading_uri_, failure_shown_
 * and cancelled_uri_, which a new load resets, so that one failure is not reported twice in
 * different words. Each finished load also starts a connectivity probe whose answer is only
 * logged. The destructor has to detach the timer, the probes and the signal handlers before the
 * members go.
 */
#include "portal-browser.h"

#define GCR_API_SUBJECT_TO_CHANGE
#include <gcr/gcr.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/image.h>
#include <gtkmm/popover.h>

#include <algorithm>
#include <iterator>

#include "common/log.h"
#include "common/time-scale.h"
#include "connectivity-probe.h"

namespace {

// Gio::Settings::create aborts the program when no schema of this name is installed.
constexpr const char* schema_id = "org.halcyra.gatrow-login";

// Why a certificate was refused, in words.
Glib::ustring certificate_problems(GTlsCertificateFlags errors) {
  // N_ only marks the texts for translation; the lookup happens at _(p.text), when the message is
  // built.
  const struct {
    GTlsCertificateFlags flag;
    const char* text;
  } problems[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, N_("its certificate is not signed by a known authority")},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, N_("its certificate belongs to another site")},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, N_("its certificate is not valid yet")},
      {G_TLS_CERTIFICATE_EXPIRED, N_("its certificate has expired")},
      {G_TLS_CERTIFICATE_REVOKED, N_("its certificate has been revoked")},
      {G_TLS_CERTIFICATE_INSECURE, N_("its certificate uses an insecure algorithm")},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, N_("its certificate is not valid")},
  };
  Glib::ustring text;
  for (const auto& p : problems) {
    // Several flags can be set at once, and each adds its text in table order: UNKNOWN_CA with
    // EXPIRED gives "its certificate is not signed by a known authority; its certificate has
    // expired".
    if (!(errors & p.flag)) continue;
    if (!text.empty()) text += "; ";
    text += _(p.text);
  }
  // Flags that the table does not list still yield a sentence, so the caller's message does not
  // end in nothing.
  return text.empty() ? Glib::ustring(_("its certificate is not valid")) : text;
}

// The ports of other protocols that web engines refuse to connect to (the Fetch standard's list).
bool is_refused_port(int port) {
  // Keep this in ascending order: the binary search below misses entries in an unsorted table.
  static constexpr int refused[] = {1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,
                                    37,   42,   43,   53,   69,   77,   79,   87,   95,   101,  102,  103,  104,
                                    109,  110,  111,  113,  115,  117,  119,  123,  135,  137,  139,  143,  161,
                                    179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,  532,  540,
                                    548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720,
                                    1723, 2049, 3659, 4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668,
                                    6669, 6679, 6697, 10080};
  return std::binary_search(std::begin(refused), std::end(refused), port);
}

}  // namespace

// Why the web engine gave up a page that nobody stopped. It refuses the ports of other protocols
// outright, showing a blank page or reporting the load as cancelled; it also cancels loads for reasons
// it does not say (seen for a slow server's TLS handshake), which must not be blamed on the port.
Glib::ustring refusal_reason(const std::string& uri, bool blank_page) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  const int port = parsed ? g_uri_get_port(parsed) : -1;
  if (parsed) g_uri_unref(parsed);
  // A blank page is blamed on whatever port the URI names, a cancelled load only on a listed one.
  // Port 43849 is named with blank_page true and not with false; port 6000 is named either way.
  if (port > 0 && (blank_page || is_refused_port(port)))
    return Glib::ustring::compose(_("the web engine does not connect to port %1"), port);
  return _("the web engine gave it up");
}

namespace {

// The parameters are taken by value because the coroutine outlives the call that spawns it;
// references would dangle once it suspends. It holds no pointer to the window either.
Halcyra::Task<void> probe_after_load(std::string uri, unsigned timeout_ms,
                                     Glib::RefPtr<Gio::Cancellable> cancellable) {
  const bool captive = co_await ConnectivityProbe::is_captive_portal(
      g_network_monitor_get_default(), std::move(uri), timeout_ms, std::move(cancellable));
  HLOG_DEBUG(captive ? "Still not logged in." : "Logged in!");
}

}  // namespace

PortalBrowser::PortalBrowser(const Glib::RefPtr<Gtk::Application>& application)
    : Gtk::ApplicationWindow(application), settings_(Gio::Settings::create(schema_id)) {
  set_default_size(1000, 680);
  set_keep_above(true);
  set_skip_taskbar_hint(true);
  stick();

  title_label_.set_text(_("Log in"));
  title_label_.get_style_context()->add_class("title");
  title_grid_.set_column_spacing(6);
  title_grid_.set_margin_top(3);
  title_grid_.set_margin_bottom(3);
  title_grid_.add(security_button_);
  title_grid_.add(title_label_);
  header_.set_show_close_button(true);
  header_.get_style_context()->add_class("compact");
  header_.set_custom_title(title_grid_);
  set_titlebar(header_);

  // The portal is an untrusted network: its page gets a store of its own that lives as long as the
  // window, so nothing it sets reaches the desktop browser or outlives the login, and it may set
  // cookies for its own site only.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  // The context keeps its own reference to the data manager, and the view one to the context, so
  // the local references can be dropped at once.
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_cookie_manager_set_accept_policy(webkit_web_context_get_cookie_manager(context),
                                          WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
  web_view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  g_object_unref(context);
  // A new widget has a floating reference. Sinking it gives the window a reference of its own,
  // apart from the one the box takes, which keeps web_view_ valid until the destructor releases
  // it.
  g_object_ref_sink(web_view_);
  failure_label_.set_line_wrap(true);
  failure_label_.set_selectable(true);
  failure_label_.set_margin_top(12);
  failure_label_.set_margin_bottom(12);
  failure_label_.set_margin_start(12);
  failure_label_.set_margin_end(12);
  failure_label_.get_style_context()->add_class("error");
  // Without this, show_all() in start() would reveal the empty failure label; only show_failure()
  // is to show it.
  failure_label_.set_no_show_all(true);
  content_.pack_start(failure_label_, false, false);
  gtk_box_pack_start(content_.gobj(), GTK_WIDGET(web_view_), TRUE, TRUE, 0);
  add(content_);

  security_button_.signal_toggled().connect(sigc::mem_fun(*this, &PortalBrowser::on_security_toggled));
  // These C connections carry a bare `this` and are not undone when the window goes, unlike the
  // sigc::mem_fun one above; the destructor disconnects them.
  g_signal_connect(web_view_, "notify::title", G_CALLBACK(&PortalBrowser::on_title), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(&PortalBrowser::on_load_changed), this);
  g_signal_connect(web_view_, "insecure-content-detected", G_CALLBACK(&PortalBrowser::on_insecure_content),
                   this);
  g_signal_connect(web_view_, "load-failed", G_CALLBACK(&PortalBrowser::on_load_failed), this);
  g_signal_connect(web_view_, "load-failed-with-tls-errors", G_CALLBACK(&PortalBrowser::on_tls_errors), this);
}

PortalBrowser::~PortalBrowser() {
  // The timer's callback holds a bare pointer to this window, so it must not fire after this
  // point.
  stop_load_timer();
  // Ends the probes still under way, which were all given this cancellable.
  cancellable_->cancel();
  // content_ still holds the view after the unref below, so a signal could otherwise reach a
  // half-destroyed window.
  g_signal_handlers_disconnect_by_data(web_view_, this);
  popover_.reset();
  g_object_unref(web_view_);
}

// Destroying the window cancels the probe, and the task then ends with a cancellation error
// instead of an answer.
Halcyra::Task<bool> PortalBrowser::is_captive_portal() {
  return ConnectivityProbe::is_captive_portal(g_network_monitor_get_default(),
                                              settings_->get_string("check-uri"),
                                              settings_->get_uint("probe-timeout"), cancellable_);
}

void PortalBrowser::start(const std::optional<std::string>& uri) {
  show_all();
  // Only an absent URI falls back to the setting; an empty string that is present is passed on as
  // it is.
  const std::string target = uri ? *uri : std::string(settings_->get_string("start-uri"));
  webkit_web_view_load_uri(web_view_, target.c_str());
}

// The state is kept here as well as in the button, because the popover picks its colour from it.
void PortalBrowser::set_security(CertButtonSecurity security) {
  security_ = security;
  security_button_.set_security(security);
}

void PortalBrowser::on_title(GObject*, GParamSpec*, gpointer self) {
  auto* browser = static_cast<PortalBrowser*>(self);
  // The title is null while the page has none, and the label is then emptied.
  const char* title = webkit_web_view_get_title(browser->web_view_);
  browser->title_label_.set_text(title ? title : "");
}

void PortalBrowser::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* browser = static_cast<PortalBrowser*>(self);
  switch (event) {
    case WEBKIT_LOAD_STARTED: {
      browser->set_security(CertButtonSecurity::LOADING);
      const char* uri = webkit_web_view_get_uri(view);
      browser->loading_uri_ = uri ? uri : "";
      // Forgets the previous page's outcome. If failure_shown_ stayed set, on_load_failed() would
      // swallow this page's errors.
      browser->failure_shown_ = false;
      browser->cancelled_uri_.clear();
      browser->failure_label_.hide();
      // A load can start while another is still waiting. Without this the old timer's id would be
      // lost, and it would later stop the wrong page.
      browser->stop_load_timer();
      browser->load_timer_ =
          g_timeout_add(Halcyra::scaled_ms(default_load_timeout_ms), &PortalBrowser::on_load_timeout, browser);
      break;
    }
    case WEBKIT_LOAD_COMMITTED: {
      // The time-out covers only the wait for the first answer; a page that has begun to arrive
      // may take as long as it likes.
      browser->stop_load_timer();
      GTlsCertificate* certificate = nullptr;
      GTlsCertificateFlags errors{};
      const bool tls = webkit_web_view_get_tls_info(view, &certificate, &errors);
      // HTTPS alone is not enough for SECURE: a connection with certificate errors is shown like
      // plain HTTP.
      browser->set_security(tls && errors == 0 ? CertButtonSecurity::SECURE : CertButtonSecurity::NONE);
      // A blank page in the place of the one asked for is a refusal.
      const char* uri = webkit_web_view_get_uri(view);
      if (uri && std::string(uri) == "about:blank" && !browser->loading_uri_.empty() &&
          browser->loading_uri_ != "about:blank" && !browser->failure_shown_)
        browser->show_failure(Glib::ustring::compose(_("The page %1 could not be loaded: %2"),
                                                     browser->loading_uri_, refusal_reason(browser->loading_uri_, true)));
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      // WebKit also reports a failed load as finished, after its failure signal, so this branch
      // runs in both cases.
      browser->stop_load_timer();
      // Cancelled without a reason of ours, and no refused certificate came after.
      if (!browser->cancelled_uri_.empty() && browser->cancelled_uri_ == browser->loading_uri_ &&
          !browser->failure_shown_)
        browser->show_failure(Glib::ustring::compose(_("The page %1 could not be loaded: %2"),
                                                     browser->loading_uri_, refusal_reason(browser->loading_uri_, false)));
      // Said or not, the cancellation belongs to this load alone.
      browser->cancelled_uri_.clear();
      // Runs detached, after failed loads too. The cancellable is what ties it to the window's
      // life.
      Halcyra::spawn(probe_after_load(browser->settings_->get_string("check-uri"),
                                      browser->settings_->get_uint("probe-timeout"), browser->cancellable_));
      break;
    case WEBKIT_LOAD_REDIRECTED: {
      const char* uri = webkit_web_view_get_uri(view);
      // Failure texts and the comparison with cancelled_uri_ must follow the redirect. The timer
      // is not restarted, so a whole chain of redirects shares one time-out.
      browser->loading_uri_ = uri ? uri : "";
      break;
    }
  }
}

void PortalBrowser::on_insecure_content(WebKitWebView*, WebKitInsecureContentEvent, gpointer self) {
  // Replaces the state set at commit and stays until the next load or failure sets another.
  static_cast<PortalBrowser*>(self)->set_security(CertButtonSecurity::MIXED_CONTENT);
}

void PortalBrowser::stop_load_timer() {
  // GLib never hands out source id 0, so it can stand for "no timer". Clearing the id makes
  // repeated calls harmless; removing a stale id would draw a GLib warning.
  if (load_timer_) g_source_remove(load_timer_);
  load_timer_ = 0;
}

void PortalBrowser::show_failure(const Glib::ustring& text) {
  // Silences the later, vaguer reports about the same load. on_tls_errors() does not look at it,
  // so a refused certificate still replaces an earlier text.
  failure_shown_ = true;
  failure_label_.set_text(text);
  failure_label_.show();
  set_security(CertButtonSecurity::NONE);
}

// The window stays open on a failure and says what went wrong: behind a portal the user's next step
// depends on it.
gboolean PortalBrowser::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                       gpointer self) {
  auto* browser = static_cast<PortalBrowser*>(self);
  browser->stop_load_timer();
  // Also catches the cancellation that on_load_timeout() causes itself by stopping the load. TRUE
  // keeps WebKit from putting its own error page in the view.
  if (browser->failure_shown_) return TRUE;
  // The network layer cancels the load of a page whose certificate it refused, in either error domain,
  // and may say so before the certificate's own signal; a load replaced by the next is cancelled too.
  // Only a cancellation that neither follows is reported, once the load is over.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    // Only noted here; WEBKIT_LOAD_FINISHED decides whether to report it.
    browser->cancelled_uri_ = uri ? uri : browser->loading_uri_;
    return TRUE;
  }
  browser->show_failure(Glib::ustring::compose(_("The page %1 could not be loaded: %2"),
                                               uri ? uri : browser->loading_uri_.c_str(), error->message));
  return TRUE;
}

gboolean PortalBrowser::on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                      gpointer self) {
  auto* browser = static_cast<PortalBrowser*>(self);
  browser->stop_load_timer();
  browser->show_failure(Glib::ustring::compose(_("The page %1 cannot be trusted: %2."),
                                               uri ? uri : browser->loading_uri_.c_str(),
                                               certificate_problems(errors)));
  return TRUE;
}

gboolean PortalBrowser::on_load_timeout(gpointer self) {
  auto* browser = static_cast<PortalBrowser*>(self);
  // Returning G_SOURCE_REMOVE destroys this source, so its id is cleared first; handlers run by
  // the stop below would otherwise remove it a second time.
  browser->load_timer_ = 0;
  // Must come before the stop, whose cancellation is ignored only once failure_shown_ is set. The
  // text gives the unscaled time, 30000 / 1000 = 30 seconds, even when the time scale shortens the
  // wait.
  browser->show_failure(Glib::ustring::compose(_("The page %1 did not answer within %2 seconds."),
                                               browser->loading_uri_,
                                               default_load_timeout_ms / 1000));
  webkit_web_view_stop_loading(browser->web_view_);
  return G_SOURCE_REMOVE;
}

void PortalBrowser::on_security_toggled() {
  // Setting the button inactive, as the guard below and the closing popover do, emits this signal
  // again; that second call ends here.
  if (!security_button_.get_active()) return;
  GTlsCertificate* certificate = nullptr;
  GTlsCertificateFlags errors{};
  // A page without TLS has no certificate to show, so the button springs back and popover_ stays
  // as it was.
  if (!webkit_web_view_get_tls_info(web_view_, &certificate, &errors) || !certificate) {
    security_button_.set_active(false);
    return;
  }
  // Built anew at each opening, so that it describes the page now in the view. The previous one
  // lives until it is replaced here or the window goes.
  popover_ = std::make_unique<Gtk::Popover>(security_button_);
  popover_->set_border_width(12);
  const char* tone = security_ == CertButtonSecurity::SECURE ? "success" : "warning";

  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(security_button_.get_icon_name(), Gtk::ICON_SIZE_DIALOG);
  image->get_style_context()->add_class(tone);
  image->set_valign(Gtk::ALIGN_START);
  const char* current = webkit_web_view_get_uri(web_view_);
  auto* uri = Gtk::make_managed<Gtk::Label>(current ? current : "");
  uri->get_style_context()->add_class("h3");
  uri->set_halign(Gtk::ALIGN_START);
  uri->set_margin_start(9);
  auto* tooltip = Gtk::make_managed<Gtk::Label>(security_button_.get_tooltip_text());
  tooltip->get_style_context()->add_class(tone);
  tooltip->set_halign(Gtk::ALIGN_START);
  tooltip->set_margin_start(9);

  GByteArray* der = nullptr;
  // g_object_get returns a reference that must be released. That can happen right after the Gcr
  // certificate is made, since it copies the bytes.
  g_object_get(certificate, "certificate", &der, nullptr);
  GcrCertificate* gcr = gcr_simple_certificate_new(der ? der->data : nullptr, der ? der->len : 0);
  if (der) g_byte_array_unref(der);
  GtkWidget* view = GTK_WIDGET(gcr_certificate_widget_new(gcr));
  // The certificate widget keeps a reference of its own.
  g_object_unref(gcr);

  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_column_spacing(3);
  grid->attach(*image, 0, 0, 1, 2);
  grid->attach(*uri, 1, 0);
  grid->attach(*tooltip, 1, 1);
  // The certificate widget is a plain C object without a gtkmm wrapper, hence the C call; it sits
  // under the two labels, in the column beside the icon.
  gtk_grid_attach(grid->gobj(), view, 1, 2, 1, 1);
  popover_->add(*grid);
  // A click outside closes the popover; the button springs back with it.
  popover_->signal_closed().connect([this] { security_button_.set_active(false); });
  popover_->show_all();
}
