// The mail web views in a real engine under Xvfb: fonts that follow the desktop, the document
// utilities through our script layer, and the request gate against a loopback server that counts.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include "common/awaiters.h"
#include "mail/client/components/stylish-web-view.h"
#include "mail/client/components/tests/counting-server.h"
#include "mail/client/components/tests/web-init.h"
#include "mail/client/util/util-webkit.h"
#include "platform/webkit-dom/web-dom.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::run_task;
using MailClientTest::CountingServer;
using Halcyra::Test::run_until;

void init_web() { MailClientTest::init_web(MAIL_CLIENT_TEST_SCHEMAS); }

// A mail view in a shown window, with our scripts installed.
class WebView : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to precede the first GSettings object: GLib reads GSETTINGS_SCHEMA_DIR when it sets up
    // its default schema source.
    init_web();
    interface_ = g_settings_new("org.gnome.desktop.interface");
    view_ = StylishWebView::create(interface_);
    WebKitDom::apply_mail_settings(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view_)));
    WebKitDom::install(WEBKIT_WEB_VIEW(view_));
    // load() waits on this counter, so the handler is connected before a test can load a page.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_FINISHED) ++static_cast<WebView*>(self)->loads_;
                     }),
                     this);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 600, 400);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    document_ = std::make_unique<WebKitDom::Document>(WEBKIT_WEB_VIEW(view_));
  }
  // The document was built on the view, so it is dropped before destroying the window takes the
  // view down with it.
  void TearDown() override {
    document_.reset();
    gtk_widget_destroy(window_);
    g_object_unref(interface_);
  }
  // Compares with the count from before the call, so an earlier page's finish does not end the
  // wait. A failed ASSERT leaves just this helper; the test body goes on.
  void load(const std::string& html, const char* base = nullptr) {
    const int before = loads_;
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view_), html.c_str(), base);
    ASSERT_TRUE(run_until([&] { return loads_ > before; })) << "the page did not load";
  }
  // `body` is the body of a function, so a value comes back through "return". A script error is
  // recorded as a test failure and yields an empty string, letting the rest of the test run.
  std::string eval(const std::string& body) {
    try {
      return run_task(document_->call(body)).to_string();
    } catch (const Glib::Error& e) {
      ADD_FAILURE() << "script failed: " << e.what() << "\n" << body;
      return {};
    }
  }

  GSettings* interface_ = nullptr;
  StylishWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::unique_ptr<WebKitDom::Document> document_;
  int loads_ = 0;
};

// The first view sets the shared context up: caching as a document browser (and the request gate,
// which the hostile markup case below goes through).
TEST_F(WebView, ViewsShareTheDefaultContextCachingAsADocumentBrowser) {
  WebKitWebContext* context = webkit_web_view_get_context(WEBKIT_WEB_VIEW(view_));
  EXPECT_EQ(context, webkit_web_context_get_default());
  EXPECT_EQ(webkit_web_context_get_cache_model(context), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
}

TEST_F(WebView, FontsFollowTheDesktopWithoutReloadAndNeverWriteItBack) {
  load("<p>text</p><pre>code</pre>");
  // Kept to show at the end that new fonts reached the page without another load.
  const int loads = loads_;
  int document_changes = 0;
  g_signal_connect(view_, "document-font-changed", G_CALLBACK(+[](StylishWebView*, gpointer n) { ++*static_cast<int*>(n); }),
                   &document_changes);
  // The main loop does not run between these writes and the checks on the settings, so the view
  // has to react within the write itself.
  g_settings_set_string(interface_, "document-font-name", "DejaVu Serif 10.5");
  g_settings_set_string(interface_, "monospace-font-name", "DejaVu Sans Mono 9.9");
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view_));
  EXPECT_STREQ(webkit_settings_get_default_font_family(settings), "DejaVu Serif");
  EXPECT_EQ(webkit_settings_get_default_font_size(settings), 14u);  // 10.5 pt at 96 dpi
  EXPECT_STREQ(webkit_settings_get_monospace_font_family(settings), "DejaVu Sans Mono");
  // 9.9 pt * 96 / 72 is 13.2 px, and the setting holds whole pixels: 13.
  EXPECT_EQ(webkit_settings_get_default_monospace_font_size(settings), 13u);
  // Two keys were written, but the monospace one must not raise this signal.
  EXPECT_EQ(document_changes, 1);
  // The shown document takes the new size (its family shows only as the engine's generic name).
  EXPECT_TRUE(run_until([&] { return eval("return getComputedStyle(document.querySelector('p')).fontSize;") == "14px"; }));
  EXPECT_EQ(loads_, loads) << "the document was reloaded";

  // The interface font is kept for the view's users and moves no web setting.
  g_settings_set_string(interface_, "font-name", "Cantarell 20");
  EXPECT_STREQ(view_->get_interface_font(), "Cantarell 20");
  EXPECT_EQ(webkit_settings_get_default_font_size(settings), 14u);

  // A font set on the view itself stays there: the desktop's key must still hold the value written
  // above.
  view_->set_document_font("Sans 30");
  gchar* key = g_settings_get_string(interface_, "document-font-name");
  EXPECT_STREQ(key, "DejaVu Serif 10.5");
  g_free(key);

  // The view asks for a small fixed minimum width whatever the page holds, so a wide message
  // cannot force the window wider.
  gint minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(GTK_WIDGET(view_), &minimum, &natural);
  EXPECT_EQ(minimum, 100);
  EXPECT_GE(natural, 100);
}

TEST_F(WebView, DocumentUtilitiesWalkTheShownDocument) {
  load("<body><div id=d>one<br>two</div><blockquote>quoted</blockquote>"
       "<p>see ftp://host/x. and <a href='https://kept.example/'>https://kept.example/</a> host.org/x</p>"
       "<blockquote id=q><span id=s>in</span></blockquote></body>");
  auto& doc = *document_;
  try {
  const auto span = run_task(Util::DOM::select(doc, WebKitDom::Node{0}, "#s"));
  ASSERT_TRUE(span);
  EXPECT_TRUE(run_task(node_is_child_of(doc, *span, "BLOCKQUOTE")));
  // The name is compared with the DOM's own tag name, upper case in an HTML document, so lower
  // case does not match. closest_ancestor below does accept lower case.
  EXPECT_FALSE(run_task(node_is_child_of(doc, *span, "blockquote")));
  EXPECT_TRUE(run_task(is_descendant_of(doc, span, "#q")));
  // No node at all is a valid argument and counts as a descendant of nothing.
  EXPECT_FALSE(run_task(is_descendant_of(doc, std::nullopt, "#q")));
  const auto quote = run_task(closest_ancestor(doc, *span, "blockquote"));
  ASSERT_TRUE(quote);
  // Both lookups must give equal handles for the same element, or nodes could not be compared on
  // this side.
  EXPECT_EQ(run_task(Util::DOM::select(doc, WebKitDom::Node{0}, "#q")), quote);
  EXPECT_FALSE(run_task(Util::DOM::select(doc, WebKitDom::Node{0}, "[[bad")));  // logged, none

  run_task(Util::DOM::toggle_class(doc, *quote, "marked", true));
  EXPECT_EQ(eval("return document.getElementById('q').className;"), "marked");

  // Taking the text leaves out the elements matching the selector; the markup is compared
  // afterwards to show that the page itself did not lose them.
  const std::string before = eval("return document.body.innerHTML;");
  const std::string text = run_task(Util::DOM::get_text_representation(doc, "blockquote"));
  EXPECT_NE(text.find("one\ntwo"), std::string::npos) << text;
  EXPECT_EQ(text.find("quoted"), std::string::npos) << text;
  EXPECT_EQ(eval("return document.body.innerHTML;"), before);

  run_task(linkify_document(doc));
  EXPECT_EQ(eval("return [...document.querySelectorAll('a')].map(a => a.getAttribute('href') + '=' + a.textContent).join(' ');"),
            "ftp://host/x=ftp://host/x https://kept.example/=https://kept.example/");
  // Text that was not turned into a link must still be there unchanged.
  EXPECT_NE(eval("return document.querySelector('p').textContent;").find("host.org/x"), std::string::npos);

  std::vector<std::string> clicks;
  doc.signal_event().connect([&](const std::string& channel, WebKitDom::Node, const std::string& type) {
    clicks.push_back(channel + ":" + type);
  });
  run_task(bind_event(doc, "a", "click", "link"));
  run_task(bind_event(doc, "a", "click", "link"));  // binding twice leaves one listener
  eval("document.querySelector('a').dispatchEvent(new MouseEvent('click', {cancelable: true})); return '';");
  // The click is dispatched inside the page and its message reaches this process through the main
  // loop, so it has to be waited for.
  EXPECT_TRUE(run_until([&] { return !clicks.empty(); }));
  eval("return '';");  // a round trip after which a second event would have come
  EXPECT_EQ(clicks, std::vector<std::string>{"link:click"});
  } catch (const Glib::Error& e) { FAIL() << e.what(); }
}

// One ">" is put before a line for each blockquote around it: "a" is one deep and gets "> ", "b"
// is two deep and gets ">> ". The end of a block ends the line even without a line break in the
// markup.
TEST_F(WebView, FlowedTextOfNestedQuotes) {
  load("<body><div id=e contenteditable=true>Hello<blockquote>a<blockquote>b</blockquote></blockquote>Bye</div></body>");
  const auto element = run_task(Util::DOM::select(*document_, WebKitDom::Node{0}, "#e"));
  ASSERT_TRUE(element);
  const std::string html = eval("return document.getElementById('e').innerHTML;");
  EXPECT_EQ(run_task(html_to_flowed_text(*document_, *element)), "Hello\n> a\n>> b\nBye\n");
  // The conversion must not alter the element the user is still editing.
  EXPECT_EQ(eval("return document.getElementById('e').innerHTML;"), html);
}

// Each address names the construct it sits in, so a request that slips through tells in paths()
// which one made it.
TEST_F(WebView, HostileMarkupRunsNothingAndRequestsNothing) {
  CountingServer server;
  const std::string s = server.base();
  load("<html><head><link rel=stylesheet href='" + s + "style.css'><link rel=prefetch href='" + s + "prefetch'>"
       "<link rel=preconnect href='" + s + "'><link rel=dns-prefetch href='" + s + "'>"
       "<meta http-equiv=refresh content='0; url=" + s + "refresh'>"
       "<style>body { background: url(" + s + "css-url); }</style>"
       "<script>document.title = 'script ran';</script></head>"
       "<body><img src='" + s + "img' onerror=\"document.title='handler ran'\">"
       "<img srcset='" + s + "srcset 2x'><iframe src='" + s + "iframe'></iframe>"
       "<video poster='" + s + "poster'></video><a ping='" + s + "ping' href='" + s + "a'>x</a></body></html>");
  // The inline script and the image's error handler would each set a title, so an empty one shows
  // that neither ran. The test's own script still runs through the document's call().
  EXPECT_EQ(eval("return document.title;"), "");

  // An allowed image goes through exactly once, its prefix stripped; nothing of the first page came.
  WebKitDom::set_allow_prefix(WEBKIT_WEB_VIEW(view_), "allowpfx:");
  load("<img src='allowpfx:" + s + "allowed'><img src='" + s + "blocked'>");
  ASSERT_TRUE(run_until([&] { return !server.paths().empty(); }));
  // The reply has no image data, but a broken image counts as complete as well; this waits until
  // the engine is done with the allowed one.
  EXPECT_TRUE(run_until([&] { return eval("return String(document.images[0].complete);") == "true"; }));
  // Comparing the whole list covers the blocked image and the first page's addresses too, and the
  // bare path shows that the prefix was removed.
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/allowed"});
  // A preconnect opens a connection without asking for a path, so the list alone would miss it.
  EXPECT_EQ(server.connections(), 1);
}

}  // namespace
