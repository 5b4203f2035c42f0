// The captive-portal login against a stub HTTP server on loopback: the probe's answers and time-out,
// a mocked network manager, the login window on a real display, and the program end to end.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <giomm/settings.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/application.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "common/time-scale.h"
#include "connectivity-probe.h"
#include "portal-browser.h"
#include "stub-http-server.h"
#include "tests/support/loopback.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-certificate.h"
#include "tests/support/test-env.h"

using Halcyra::Test::ChildProcess;
using Halcyra::Test::run_task;
using Halcyra::Test::run_until;
using Halcyra::Test::temp_dir;

namespace {

constexpr unsigned no_answer_status = 0;

// A loopback URL whose connections are refused, for as long as `held` lives: a port let go could be
// taken by another program on the machine, which then answers.
std::string refused_url(const Halcyra::Test::HeldLoopbackPort& held, const std::string& path) {
  if (!held.held()) throw std::runtime_error("no loopback port to hold");
  return "http://127.0.0.1:" + std::to_string(held.port()) + path;
}

// A private system bus with a mocked network manager whose connectivity the test sets.
class FakeNetworkManager {
 public:
  explicit FakeNetworkManager(unsigned connectivity) {
    ChildProcess::Options bus_options;
    bus_options.stdout_pipe = true;
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"}, bus_options);
    auto line = bus_->read_line(std::chrono::seconds(20));
    if (!line || line->empty()) throw std::runtime_error("the private bus printed no address");
    address_ = *line;
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), TRUE);
    ChildProcess::Options mock_options;
    mock_options.env = {"DBUS_SYSTEM_BUS_ADDRESS=" + address_};
    mock_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{Halcyra::Test::system_python(), "-m", "dbusmock", "--system", "--template",
                                 "networkmanager"},
        mock_options);
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) throw std::runtime_error(error->message);
    bool owned = false;
    const guint watch = g_bus_watch_name_on_connection(
        connection_, "org.freedesktop.NetworkManager", G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer owned) {
          *static_cast<bool*>(owned) = true;
        },
        nullptr, &owned, nullptr);
    const bool appeared = run_until([&] { return owned; });
    g_bus_unwatch_name(watch);
    if (!appeared) throw std::runtime_error("the mocked network manager did not claim its name");
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
        "org.freedesktop.DBus.Mock", "SetConnectivity", g_variant_new("(u)", connectivity), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) throw std::runtime_error(error->message);
    g_variant_unref(reply);
  }
  ~FakeNetworkManager() {
    g_object_unref(connection_);
    mock_.reset();
    bus_.reset();
  }
  const std::string& address() const { return address_; }

 private:
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> mock_;
  std::string address_;
  GDBusConnection* connection_ = nullptr;
};

constexpr unsigned nm_connectivity_portal = 2;
constexpr unsigned nm_connectivity_limited = 3;

class GatrowLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The base monitor reports full connectivity; a case with a network manager picks that one.
    g_setenv("GIO_USE_NETWORK_MONITOR", "base", TRUE);
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", TRUE);  // the tests run as root
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + temp_dir() + "/no-system-bus").c_str(), TRUE);
    server_.set_reply("/generate_204", {204, "", {}, false});
  }

  bool probe() {
    return run_task(ConnectivityProbe::is_captive_portal(g_network_monitor_get_default(),
                                                         server_.url("/generate_204"), 5000));
  }

  StubHttpServer server_;
};

// The test certificate with its key, for a server of its own.
GTlsCertificate* untrusted_certificate() {
  static GTlsCertificate* certificate = [] {
    const auto test = Halcyra::Test::TestCertificate::shared();
    return g_tls_certificate_new_from_files(test->cert_path().c_str(), test->key_path().c_str(), nullptr);
  }();
  return certificate;
}

// One application for the process: an earlier case's may still be registered under the name (its
// windows hold it), and a second would fail to register.
Glib::RefPtr<Gtk::Application> test_application() {
  static const Glib::RefPtr<Gtk::Application> app = [] {
    auto made = Gtk::Application::create("org.halcyra.gatrow-login.test", Gio::APPLICATION_NON_UNIQUE);
    made->register_application();
    return made;
  }();
  return app;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// What each answer to the check means; an unanswered check ends at its time-out (shortened through
// the time seam) and the main loop keeps running while it waits.
TEST_F(GatrowLoginTest, ProbeAnswers) {
  // A portal's login page behind a certificate nobody trusts.
  StubHttpServer login(untrusted_certificate());
  login.set_reply("/login", {200, "<html>Log in</html>", {}, false});
  struct Case {
    const char* name;
    unsigned status;  // no_answer_status: the server never answers
    bool captive;
    std::vector<std::string> headers = {};
  };
  const Case cases[] = {
      {"no content", 204, false},
      {"a portal's own page", 200, true},
      {"a server error", 500, false},
      {"not found", 404, false},
      {"no answer", no_answer_status, false},
      {"a redirect to a login page over TLS", 302, true, {"Location: " + login.url("/login")}},
      {"a redirect to a plain login page", 307, true, {"Location: http://127.0.0.1:1/login"}},
      {"a redirect status without a place", 302, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the unanswered check waits for its time-out; the others must not race it on a busy machine.
    Halcyra::set_time_scale(c.status == no_answer_status ? 0.01 : 1.0);
    StubHttpServer server;
    server.set_reply("/generate_204", {c.status, c.status == 200 ? "<html>Log in</html>" : "", c.headers,
                                       c.status == no_answer_status});
    unsigned ticks = 0;
    const guint ticker = g_idle_add(
        [](gpointer ticks) -> gboolean {
          ++*static_cast<unsigned*>(ticks);
          return G_SOURCE_CONTINUE;
        },
        &ticks);
    const bool captive = run_task(ConnectivityProbe::is_captive_portal(g_network_monitor_get_default(),
                                                                       server.url("/generate_204"), 5000),
                                  20000);
    g_source_remove(ticker);
    EXPECT_EQ(captive, c.captive);
    EXPECT_EQ(server.requests(), std::vector<std::string>{"/generate_204"});
    if (c.status == no_answer_status) {
      EXPECT_GT(ticks, 0u) << "the probe held up the main loop";
    }
  }
}

TEST_F(GatrowLoginTest, ProbeTransportFailureIsNoPortal) {
  const Halcyra::Test::HeldLoopbackPort refused_port(0, geteuid());
  const std::string refused = refused_url(refused_port, "/generate_204");
  EXPECT_FALSE(
      run_task(ConnectivityProbe::is_captive_portal(g_network_monitor_get_default(), refused, 5000)));
  EXPECT_FALSE(
      run_task(ConnectivityProbe::is_captive_portal(g_network_monitor_get_default(), "not a uri", 5000)));
}

TEST_F(GatrowLoginTest, ProbeCancelledByCaller) {
  server_.set_reply("/generate_204", {0, "", {}, true});
  auto cancellable = Gio::Cancellable::create();
  g_idle_add(
      [](gpointer c) {
        g_cancellable_cancel(static_cast<GCancellable*>(c));
        return G_SOURCE_REMOVE;
      },
      cancellable->gobj());
  try {
    run_task(ConnectivityProbe::is_captive_portal(g_network_monitor_get_default(),
                                                  server_.url("/generate_204"), 60000, cancellable));
    FAIL() << "a cancelled probe answered";
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(Halcyra::is_cancelled(e));
  }
}

// With the network manager reporting a portal (or limited connectivity), no request is made.
TEST_F(GatrowLoginTest, ProbeTrustsNetworkManager) {
  for (unsigned connectivity : {nm_connectivity_portal, nm_connectivity_limited}) {
    SCOPED_TRACE(connectivity);
    FakeNetworkManager network(connectivity);
    g_network_monitor_get_default();  // loads the built-in monitors
    GNetworkMonitor* monitor = G_NETWORK_MONITOR(g_initable_new(
        g_io_extension_get_type(g_io_extension_point_get_extension_by_name(
            g_io_extension_point_lookup(G_NETWORK_MONITOR_EXTENSION_POINT_NAME), "networkmanager")),
        nullptr, nullptr, nullptr));
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(run_task(ConnectivityProbe::is_captive_portal(monitor, server_.url("/generate_204"), 5000)));
    g_object_unref(monitor);
    EXPECT_TRUE(server_.requests().empty());
  }
}

// The window shows the portal's page; whatever cookies the portal sets stay in a store of the
// window's own, never in the desktop browser's cookie file.
TEST_F(GatrowLoginTest, WindowShowsPortalWithOwnCookieStore) {
  const std::string store_dir = Glib::build_filename(Glib::get_user_config_dir(), "epiphany");
  g_mkdir_with_parents(store_dir.c_str(), 0700);
  const std::string store = Glib::build_filename(store_dir, "cookies.sqlite");
  Glib::file_set_contents(store, "the browser's own cookies");
  server_.set_reply("/portal", {200,
                                "<html><head><title>Hotel Wi-Fi</title></head><body>Log in</body></html>",
                                {"Content-Type: text/html", "Set-Cookie: planted=1; Path=/; Max-Age=86400",
                                 "Set-Cookie: other=1; Domain=bank.example; Path=/"},
                                false});

  auto app = test_application();
  auto browser = std::make_unique<PortalBrowser>(app);
  EXPECT_EQ(browser->get_title_label().get_text(), "Log in");
  browser->start(server_.url("/portal"));
  ASSERT_TRUE(run_until([&] { return browser->get_title_label().get_text() == "Hotel Wi-Fi"; }));
  EXPECT_TRUE(browser->get_mapped());
  ASSERT_TRUE(run_until([&] { return !webkit_web_view_is_loading(browser->get_web_view()); }));
  // A plain-HTTP page: the unprotected icon, and nothing to show behind the button.
  auto& button = browser->get_security_button();
  EXPECT_EQ(button.get_security(), CertButtonSecurity::NONE);
  EXPECT_FALSE(button.get_sensitive());
  EXPECT_EQ(button.get_tooltip_text(), "The page is served over an unprotected connection.");
  button.set_active(true);
  EXPECT_FALSE(button.get_active());
  EXPECT_EQ(browser->get_security_popover(), nullptr);

  WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(browser->get_web_view());
  EXPECT_TRUE(webkit_website_data_manager_is_ephemeral(data));
  struct Cookies {
    bool done = false;
    std::vector<std::string> names;
  } cookies;
  webkit_cookie_manager_get_cookies(
      webkit_website_data_manager_get_cookie_manager(data), server_.url("/portal").c_str(), nullptr,
      [](GObject* manager, GAsyncResult* result, gpointer data) {
        auto* cookies = static_cast<Cookies*>(data);
        GList* list =
            webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
        for (GList* l = list; l; l = l->next)
          cookies->names.push_back(soup_cookie_get_name((SoupCookie*)l->data));
        g_list_free_full(list, (GDestroyNotify)soup_cookie_free);
        cookies->done = true;
      },
      &cookies);
  ASSERT_TRUE(run_until([&] { return cookies.done; }));
  // The portal's own cookie works for the login; the one for another site was refused.
  EXPECT_EQ(cookies.names, std::vector<std::string>{"planted"});
  browser.reset();
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(read_file(store), "the browser's own cookies");
  EXPECT_EQ(Glib::Dir(store_dir).begin() == Glib::Dir(store_dir).end(), false);
}

// A page that fails to load leaves the window open, saying what failed.
TEST_F(GatrowLoginTest, WindowSaysWhyAPageFailed) {
  // The untrusted page comes from a process of its own: the web engine gives up a TLS handshake
  // after ten seconds, which a server in this process takes when every allocation's stack is unwound
  // on a busy machine.
  const auto certificate = Halcyra::Test::TestCertificate::shared();
  ChildProcess::Options page_options;
  page_options.stdout_pipe = true;
  page_options.output_path = temp_dir() + "/tls-page-server.txt";
  ChildProcess untrusted({Halcyra::Test::system_python(), TLS_PAGE_SERVER, certificate->cert_path(),
                          certificate->key_path()},
                         page_options);
  const auto listening = untrusted.read_line(std::chrono::seconds(60));
  unsigned untrusted_port = 0;
  ASSERT_TRUE(listening && std::sscanf(listening->c_str(), "port %u", &untrusted_port) == 1)
      << "the TLS page server did not start";
  const std::string untrusted_url = "https://127.0.0.1:" + std::to_string(untrusted_port) + "/login";
  const Halcyra::Test::HeldLoopbackPort refused_port(0, geteuid());
  const std::string refused = refused_url(refused_port, "/login");
  server_.set_reply("/slow", {0, "", {}, true});
  // A host name the resolver refuses to look up (a label longer than 63 bytes): nothing leaves the
  // machine.
  const std::string unresolvable = "http://" + std::string(70, 'a') + ".invalid/login";
  const struct {
    const char* name;
    std::string uri;
    std::string says;
  } cases[] = {
      {"an untrusted certificate", untrusted_url,
       "cannot be trusted: its certificate is not signed by a known authority"},
      {"a refused connection", refused, "refused"},
      {"an unresolvable host", unresolvable, std::string(70, 'a') + ".invalid"},
      {"no answer", server_.url("/slow"), "did not answer within 30 seconds"},
      // The web engine refuses ports of other protocols and shows a blank page in their place.
      {"a port the web engine refuses", "http://127.0.0.1:1/", "does not connect to port 1"},
  };
  auto app = test_application();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the unanswered page waits for the time-out, shortened through the time seam.
    Halcyra::set_time_scale(c.says.find("did not answer") != std::string::npos ? 0.01 : 1.0);
    auto browser = std::make_unique<PortalBrowser>(app);
    browser->start(c.uri);
    auto& label = browser->get_failure_label();
    // The engine may say a load was cancelled and is over before it names the refused certificate,
    // which the window then shows in place of its first word: the last word is the one that counts.
    run_until([&] { return label.get_mapped() && label.get_text().find(c.says) != Glib::ustring::npos; },
              60000);
    ASSERT_TRUE(label.get_mapped());
    const std::string text = label.get_text();
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_NE(text.find(c.uri.substr(0, c.uri.find('/', 8))), std::string::npos) << "names no page: " << text;
    EXPECT_TRUE(browser->get_mapped());
    EXPECT_EQ(browser->get_security_button().get_security(), CertButtonSecurity::NONE);
    browser.reset();
    Halcyra::Test::drain_main_loop();
  }
}

// A cancelled load blames its port only when the web engine refuses that port; a blank page in the
// place of the page asked for is a refusal whatever the port.
TEST(RefusalReason, NamesThePortOnlyWhereTheWebEngineRefusesIt) {
  const struct {
    const char* uri;
    bool blank_page;
    const char* says;
  } cases[] = {
      {"http://127.0.0.1:1/", false, "the web engine does not connect to port 1"},
      {"http://portal.example:6000/login", false, "the web engine does not connect to port 6000"},
      {"https://127.0.0.1:10080/", false, "the web engine does not connect to port 10080"},
      {"https://127.0.0.1:43849/login", false, "the web engine gave it up"},
      {"https://127.0.0.1:43849/login", true, "the web engine does not connect to port 43849"},
      {"http://portal.example/login", false, "the web engine gave it up"},
      {"not a uri", true, "the web engine gave it up"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal_reason(c.uri, c.blank_page), c.says) << c.uri << " " << c.blank_page;
}

namespace {

// The program with its settings in a key file the child reads too.
class ProgramTest : public GatrowLoginTest {
 protected:
  void SetUp() override {
    GatrowLoginTest::SetUp();
    g_setenv("GSETTINGS_BACKEND", "keyfile", TRUE);
    g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
    auto settings = program_settings();
    settings->set_string("check-uri", server_.url("/generate_204"));
    settings->set_string("start-uri", server_.url("/start"));
    g_settings_sync();
    server_.set_reply(
        "/start",
        {200, "<html><head><title>Portal</title></head></html>", {"Content-Type: text/html"}, false});
    log_ = Glib::build_filename(temp_dir(), "gatrow-login.log");
  }

  // The program's key file (GLib's own one below the case's config folder) through a backend of its
  // own: the process's default backend stays the one its first case had.
  static Glib::RefPtr<Gio::Settings> program_settings() {
    const std::string file = Glib::build_filename(Glib::get_user_config_dir(), "glib-2.0", "settings", "keyfile");
    GSettingsBackend* backend = g_keyfile_settings_backend_new(file.c_str(), "/", nullptr);
    auto settings = Glib::wrap(g_settings_new_with_backend("org.halcyra.gatrow-login", backend));
    g_object_unref(backend);
    return settings;
  }

  std::unique_ptr<ChildProcess> start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), GATROW_LOGIN_PROGRAM);
    ChildProcess::Options options;
    options.output_path = log_;
    options.under_test = "the greeter";
    return std::make_unique<ChildProcess>(args, options);
  }
  bool requested(const std::string& path) {
    const auto r = server_.requests();
    return std::find(r.begin(), r.end(), path) != r.end();
  }

  std::string log_;
};

}  // namespace

TEST_F(ProgramTest, QuitsWithoutWindowWhenOnline) {
  for (bool hang : {false, true}) {
    SCOPED_TRACE(hang ? "no answer" : "204");
    server_.set_reply("/generate_204", {204, "", {}, hang});
    // The unanswered check ends at its time-out, shortened through the time seam.
    if (hang) g_setenv("HALCYRA_TIME_SCALE", "0.01", TRUE);
    auto program = start();
    ASSERT_TRUE(program->wait_for_exit(std::chrono::seconds(30)));
    EXPECT_EQ(program->exit_status(), 0);
    EXPECT_NE(
        read_file(log_).find("Already logged in and connected, or no internet connection. Shutting down."),
        std::string::npos)
        << read_file(log_);
    EXPECT_FALSE(requested("/start"));
  }
}

TEST_F(ProgramTest, OpensPortalWhenCaptiveOrForced) {
  struct Case {
    const char* name;
    unsigned status;
    std::vector<std::string> args;
    std::string page;
  };
  const Case cases[] = {
      {"a portal", 200, {}, "/start"},
      {"forced", 204, {"--force-window"}, "/start"},
      {"forced with a URL", 204, {"-f", "--url", "/own-page"}, "/own-page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubHttpServer server;
    auto settings = program_settings();
    settings->set_string("check-uri", server.url("/generate_204"));
    settings->set_string("start-uri", server.url("/start"));
    g_settings_sync();
    server.set_reply("/generate_204", {c.status, "", {}, false});
    auto args = c.args;
    if (args.size() == 3) args[2] = server.url(args[2]);
    auto program = start(args);
    const auto seen = [&] {
      const auto r = server.requests();
      return std::find(r.begin(), r.end(), c.page) != r.end();
    };
    ASSERT_TRUE(run_until(seen, 60000)) << read_file(log_);
    EXPECT_TRUE(program->running());
    EXPECT_NE(read_file(log_).find("Opening browser to login"), std::string::npos);
    program->stop();
  }
}

TEST_F(ProgramTest, OpensWithoutRequestBehindNetworkManagerPortal) {
  FakeNetworkManager network(nm_connectivity_portal);
  g_setenv("GIO_USE_NETWORK_MONITOR", "networkmanager", TRUE);
  auto program = start();
  ASSERT_TRUE(
      run_until([&] { return read_file(log_).find("Opening browser to login") != std::string::npos; }, 60000))
      << read_file(log_);
  EXPECT_TRUE(program->running());
  EXPECT_FALSE(requested("/generate_204"));
  program->stop();
}

TEST_F(ProgramTest, OptionErrorExitsWithUsage) {
  auto result = Halcyra::Test::run_command({GATROW_LOGIN_PROGRAM, "--no-such-option"});
  EXPECT_EQ(result.exit_status, 255);
  EXPECT_NE(result.out.find("error: Unknown option --no-such-option\n"), std::string::npos) << result.out;
  EXPECT_NE(
      result.out.find("Run '" GATROW_LOGIN_PROGRAM " --help' to see a full list of available command line "
                      "options.\n"),
      std::string::npos);
}
