/*
 * Builds one web view ahead of need and gives it away once it is usable. prepare() queues the
 * view's making and then its page load; the end of that load starts gate_async(), whose good
 * answer sets ready_, and only then does take() hand the view out. drop() returns everything to
 * empty. The shared alive_ record and generation_ tell the waiting coroutine whether its owner and
 * its view are still there.
 */
#include "mail/client/conversation-viewer/ready-web-view.h"

#include <glibmm/main.h>

#include "common/log.h"
#include "mail/client/util/util-random.h"
#include "platform/webkit-dom/web-dom.h"

ReadyWebView::~ReadyWebView() {
  // A waiting gate_async() holds its own share of alive_, so it finds null here instead of a
  // destroyed owner.
  alive_->owner = nullptr;
  drop();
}

StylishWebView* ReadyWebView::make_view(GSettings* desktop_interface, WebKitWebView* related) {
  StylishWebView* made = StylishWebView::create(desktop_interface, related);
  // Turns a floating reference into a full one, which the caller must release or pass on.
  g_object_ref_sink(made);
  WebKitWebView* view = WEBKIT_WEB_VIEW(made);
  WebKitDom::apply_mail_settings(webkit_web_view_get_settings(view));
  // Pictures load at once: the gate decides which may, and data URIs are how every one is shown.
  g_object_set(webkit_web_view_get_settings(view), "auto-load-images", TRUE, nullptr);
  WebKitDom::install(view);
  // Search terms are marked without touching the document.
  WebKitUserStyleSheet* marks = webkit_user_style_sheet_new(
      "::highlight(halcyra-search) { background-color: #fce94f; color: #000; }",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view), marks);
  webkit_user_style_sheet_unref(marks);
  // A page of its own, as mail is written for: a transparent view over the card is drawn black.
  GdkRGBA white{1, 1, 1, 1};
  webkit_web_view_set_background_color(view, &white);
  gtk_widget_set_can_focus(GTK_WIDGET(made), FALSE);
  gtk_widget_set_hexpand(GTK_WIDGET(made), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(made), TRUE);
  return made;
}

std::string ReadyWebView::blank_page(const std::string& policy) {
  // The policy goes unescaped into a double-quoted attribute: it may hold single quotes, but no
  // double quote.
  return "<!DOCTYPE html><html><head><meta charset='utf-8'><meta http-equiv='Content-Security-Policy' "
         "content=\"" + policy + "\"></head><body></body></html>";
}

void ReadyWebView::prepare(GSettings* desktop_interface, WebKitWebView* related) {
  if (gate_missing_ || view_ || idle_.connected()) return;
  idle_ = Glib::signal_idle().connect(
      [this, desktop_interface, related] {
        view_ = make_view(desktop_interface, related);
        // Connected before the load starts, so that its first decision is already judged here.
        // Passing this as data lets take() and drop() remove all three handlers at once.
        g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
        g_signal_connect(view_, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                           // Unlike an unanswered gate, this leaves gate_missing_ alone, so a
                           // later prepare() can try again.
                           static_cast<ReadyWebView*>(self)->drop();
                         }),
                         this);
        ++generation_;
        // The page on a turn of its own: the view's making and the load's start are each a few
        // milliseconds on a busy machine.
        idle_ = Glib::signal_idle().connect(
            [this] {
              const std::string page = blank_page(WebKitDom::content_security_policy());
              webkit_web_view_load_html(WEBKIT_WEB_VIEW(view_), page.c_str(), nullptr);
              return false;
            },
            G_PRIORITY_LOW);
        // Ends the first idle only; idle_ already refers to the second, which drop() can still
        // cancel.
        return false;
      },
      G_PRIORITY_LOW);
}

std::optional<ReadyWebView::Taken> ReadyWebView::take() {
  if (!ready_) return std::nullopt;
  // Otherwise the taker's own navigations would still be judged, and refused, by
  // on_decide_policy().
  g_signal_handlers_disconnect_by_data(view_, this);
  Taken taken{std::exchange(view_, nullptr), std::move(allow_prefix_)};
  ready_ = loaded_ = false;
  return taken;
}

void ReadyWebView::drop() {
  idle_.disconnect();
  ready_ = loaded_ = false;
  // Outdates an answer still on its way: a first view has generation 1, dropping it makes 2 and
  // the next view 3, so the late answer carrying 1 matches nothing.
  ++generation_;
  if (!view_) return;
  // The pending gate call can keep the view alive past the unref below, so its handlers must go
  // first.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(std::exchange(view_, nullptr));
}

// Only the blank page is ever shown.
gboolean ReadyWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  const bool loading = !static_cast<ReadyWebView*>(self)->loaded_;
  bool ours = loading && type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE;
  if (loading && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Loading HTML without a base URI navigates to about:blank; other addresses are refused even
    // during the load.
    ours = uri && g_str_equal(uri, "about:blank");
  }
  if (ours)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

void ReadyWebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* ready = static_cast<ReadyWebView*>(self);
  // A second finish would replace the prefix the gate has been told.
  if (event != WEBKIT_LOAD_FINISHED || ready->loaded_) return;
  ready->loaded_ = true;
  ready->allow_prefix_ = random_string(10) + ":";
  Halcyra::spawn(gate_async(ready->alive_, ready->generation_), "ready web view: gate");
}

Halcyra::Task<void> ReadyWebView::gate_async(std::shared_ptr<Alive> alive, unsigned generation) {
  ReadyWebView* ready = alive->owner;
  // A copy in the coroutine's own frame stays valid through the wait, whatever happens to the
  // owner.
  const std::string prefix = ready->allow_prefix_;
  const bool answered = co_await WebKitDom::set_allow_prefix_async(WEBKIT_WEB_VIEW(ready->view_), prefix);
  // Read again, since the owner may have been destroyed during the wait.
  ready = alive->owner;
  if (!ready || ready->generation_ != generation || !ready->view_) co_return;
  if (answered) {
    ready->ready_ = true;
    co_return;
  }
  // The cards make their own views, and tell of the missing gate.
  ready->gate_missing_ = true;
  // gate_missing_ is never cleared, so prepare() does nothing from here on.
  ready->drop();
}
