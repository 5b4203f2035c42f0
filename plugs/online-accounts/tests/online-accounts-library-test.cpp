/*
 * Runs the online-accounts library in the test process against an accounts folder of its own, with
 * the user's part of the sign-on played by the test. The OnlineAccountsLibrary fixture writes
 * provider files, installs TestSignOn as the credentials service and, in start, fetches the shared
 * managers and connects a Recorder to the account signals. Stored accounts and the service have to
 * be in place before start, since that call reads the accounts. The cases then follow an account
 * through plug-in, sign-on service, accounts database and list. The PluginFolder suite instead
 * points the loader at prepared folders and compares plug-in counts and log text.
 */
#include <giomm/error.h>
#include <giomm/init.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "halcyra-online-accounts.h"
#include "platform/online-accounts/credentials-service.h"
#include "platform/online-accounts/manager.h"
#include "platform/online-accounts/sign-on-credentials.h"
#include "platform/online-accounts/tests/accounts-sandbox.h"
#include "plugs/online-accounts/tests/scrobbling-web-server.h"
#include "tests/support/case-alone.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace Halcyra::OnlineAccounts {
namespace {

using Halcyra::Test::AccountsSandbox;
using Halcyra::Test::LogCapture;
using Halcyra::Test::run_until;

// The provider ids name the .provider files, and the set-up cases expect them as the captions of
// the stored identities.
constexpr const char* kScrobbling = "halcyra-scrobbling";
constexpr const char* kMail = "halcyra-mail-provider";
// What the user types into the sign-on service's own dialogs.
constexpr const char* kUser = "ada";
constexpr const char* kWebPassword = "w3b-pa55-7781";
// TestSignOn returns this as the mail secret, and the mail case then searches the sandbox files
// and the log for it.
constexpr const char* kMailPassword = "imap-pa55-9143";

// Gives an empty vector both for a missing key and for a value that is not a string array, so
// callers need no error path.
std::vector<std::string> strings(const Dictionary& d, const std::string& key) {
  std::vector<std::string> out;
  auto it = d.find(key);
  if (it == d.end() || !it->second.is_of_type(Glib::VariantType("as"))) return out;
  gsize n = 0;
  // The call returns a new array whose strings still belong to the variant, so the strings are
  // copied and only the array is freed.
  const gchar** items = g_variant_get_strv(const_cast<GVariant*>(it->second.gobj()), &n);
  for (gsize i = 0; i < n; ++i) out.emplace_back(items[i]);
  g_free(items);
  return out;
}

// The sign-on service on the test's bus keeps the identities; its "lastfm" and "mail" methods, which
// the desktop provides and this machine lacks, are played here: the web one signs in on the test's
// own web server, the mail one hands back what the user typed.
class TestSignOn : public CredentialsService {
 public:
  // Records the request before anything can fail, so a refused sign-in still shows in `sessions`.
  // Methods other than the two played here, and pages outside the allowed realms, end in a
  // Gio::Error that reaches whoever awaits the task.
  Task<Dictionary> authenticate_async(unsigned id, std::string method, std::string mechanism,
                                      Dictionary parameters, Glib::RefPtr<Gio::Cancellable>) override {
    sessions.push_back({id, method, mechanism, parameters});
    if (method == "mail")
      co_return Dictionary{{"ImapUser", Glib::Variant<Glib::ustring>::create("ada@example.org")},
                           {"Secret", Glib::Variant<Glib::ustring>::create(kMailPassword)}};
    if (method != "lastfm") throw Gio::Error(Gio::Error::NOT_SUPPORTED, "Method not known");
    auto url = lookup_string(parameters, "AuthUrl").value_or("");
    auto realms = strings(parameters, "AllowedRealms");
    const std::string prefix = "http://127.0.0.1:";
    if (url.rfind(prefix, 0) != 0 || std::find(realms.begin(), realms.end(), "127.0.0.1") == realms.end())
      throw Gio::Error(Gio::Error::PERMISSION_DENIED, "Sign-in page outside the allowed realms");
    // Cutting off the 17-character prefix leaves something like 8080/2.0/, and std::stoi stops at
    // the slash, giving port 8080.
    auto port = uint16_t(std::stoi(url.substr(prefix.size())));
    std::string reply;
    try {
      reply = Halcyra::Test::http_post(
          port, "/2.0/",
          std::string("method=auth.getMobileSession&username=") + kUser + "&password=" + kWebPassword);
    } catch (const std::exception& e) {
      // Failures of the HTTP helper become a Gio::Error, like the other refusals here, and keep
      // their text.
      throw Gio::Error(Gio::Error::FAILED, e.what());
    }
    // 6 and 5 are the lengths of the opening name and key tags. For the name ada-scrobbles the end
    // minus the start is 13, exactly its length.
    auto from = reply.find("<name>") + 6, to = reply.find("</name>");
    auto key_from = reply.find("<key>") + 5, key_to = reply.find("</key>");
    co_return Dictionary{
        {"UserName", Glib::Variant<Glib::ustring>::create(reply.substr(from, to - from))},
        {"Secret", Glib::Variant<Glib::ustring>::create(reply.substr(key_from, key_to - key_from))}};
  }
  Task<unsigned> store_identity_async(std::string caption, std::string user, std::string secret,
                                      std::map<std::string, std::vector<std::string>> methods,
                                      std::vector<SecurityContext> acl,
                                      Glib::RefPtr<Gio::Cancellable> c) override {
    co_return co_await real->store_identity_async(caption, user, secret, methods, acl, c);
  }
  // Notes the attempt first and the id only on success. After a refusal `stored` has grown while
  // `stored_ids` has not, so a case can compare the ids that were really kept with the ids removed
  // later.
  Task<unsigned> store_identity_info_async(IdentityInfo info, Glib::RefPtr<Gio::Cancellable> c) override {
    stored.push_back(info);
    if (refuse_store)
      throw Gio::Error(Gio::Error::PERMISSION_DENIED, "The sign-on service refused the identity");
    const unsigned id = co_await real->store_identity_info_async(info, c);
    stored_ids.push_back(id);
    co_return id;
  }
  Task<IdentityInfo> query_identity_async(unsigned id, Glib::RefPtr<Gio::Cancellable> c) override {
    co_return co_await real->query_identity_async(id, c);
  }
  // Only records the id; the identity itself stays with the real service. The cases check which
  // removals were asked for, and in what order.
  void remove_identity(unsigned id) override { removed.push_back(id); }

  // One sign-in request as it arrived. `id` is the identity it was made for, with which the cases
  // query the real service.
  struct Session {
    unsigned id;
    std::string method, mechanism;
    Dictionary parameters;
  };
  // Cases also query this one directly, to read back what the service kept instead of what was
  // sent to it.
  std::shared_ptr<SignOnCredentials> real = std::make_shared<SignOnCredentials>();
  // While set, store attempts fail before they reach the real service.
  bool refuse_store = false;
  std::vector<IdentityInfo> stored;
  std::vector<unsigned> stored_ids;
  std::vector<Session> sessions;
  std::vector<unsigned> removed;
};

// Replaces a file that already exists, which lets a case rewrite a provider file in place.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A file that cannot be opened reads as empty; copy_plugin checks for that.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// `plugin` serves as plug-in name, method and mechanism alike, and `auth` is raw XML placed in the
// innermost group. With the plug-in mail, a Host setting ends up under auth/mail/mail, and the
// first case expects it among the login parameters.
void write_provider(const std::string& dir, const std::string& id, const std::string& plugin,
                    const std::string& auth) {
  write_file(dir + "/providers/" + id + ".provider",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<provider id=\"" + id + "\">\n  <name>" + id +
                 "</name>\n  <plugin>" + plugin +
                 "</plugin>\n  <template>\n    <group name=\"auth\">\n      <setting name=\"method\">" +
                 plugin + "</setting>\n      <setting name=\"mechanism\">" + plugin +
                 "</setting>\n      <group name=\"" + plugin + "\"><group name=\"" + plugin + "\">\n" + auth +
                 "      </group></group>\n    </group>\n  </template>\n</provider>\n");
}

// The pointers are kept without a reference, so they serve to compare identity and order. The
// handlers receive the recorder as user data and have to be disconnected before it is destroyed.
struct Recorder {
  std::vector<OnlineAccountsAccount*> added, removed;
  static void on_added(OnlineAccountsAccountsManager*, OnlineAccountsAccount* a, gpointer self) {
    static_cast<Recorder*>(self)->added.push_back(a);
  }
  static void on_removed(OnlineAccountsAccountsManager*, OnlineAccountsAccount* a, gpointer self) {
    static_cast<Recorder*>(self)->removed.push_back(a);
  }
};

// The cases of one process share the library's managers, as a host's pages do: each has a sandbox of
// its own, the stored accounts are read again from it, and what a case left listed is removed.
class OnlineAccountsLibrary : public ::testing::Test {
 public:
  void SetUp() override {
    Gio::init();
    LogCapture::install(true);
    // Earlier cases of the process may have logged criticals, and several cases assert that there
    // are none.
    LogCapture::clear();
    // The server comes first because the provider file below has to carry its port.
    web = std::make_unique<Halcyra::Test::ScrobblingWebServer>(kUser, kWebPassword, "ada-scrobbles");
    write_provider(
        sandbox.dir(), kScrobbling, "lastfm",
        "        <setting name=\"AuthUrl\">http://127.0.0.1:" + std::to_string(web->port()) +
            "/2.0/</setting>\n        <setting type=\"as\" name=\"AllowedRealms\">['127.0.0.1']</setting>\n");
    write_provider(sandbox.dir(), kMail, "mail",
                   "        <setting name=\"Host\">imap.example.org</setting>\n");
    g_setenv("HALCYRA_ONLINE_ACCOUNTS_PLUGIN_DIR", OA_BUILD_PLUGIN_DIR, TRUE);
    CredentialsService::set_default(sign_on);
  }
  void TearDown() override {
    if (accounts) {
      // The removals below would otherwise still be written into the recorder.
      g_signal_handlers_disconnect_by_data(accounts, &recorder);
      // What the case left listed goes: a stored account removed as the host removes one, while this
      // case's sign-on service is still the one its deletion reaches; one that is no longer stored (an
      // own manager deleted it) only taken off the list, as deleting it again is no host's doing. Each
      // deletion holds its account until it is done, and all are done before the case ends.
      std::vector<std::unique_ptr<GObject*>> gone;
      // listed returns a copy, so the loop may change the manager's own list.
      for (auto* account : listed()) {
        // Each weak pointer slot lives on the heap, so its address stays put while the vector
        // grows. GObject sets the slot to null when the account goes, and the wait below watches
        // for that.
        gone.push_back(std::make_unique<GObject*>(G_OBJECT(account)));
        g_object_add_weak_pointer(G_OBJECT(account), reinterpret_cast<gpointer*>(gone.back().get()));
        // The order of the tests matters: there may be no database account, and an id of 0 means
        // it was never stored, so the database is asked last.
        if (account->ag_account && account->ag_account->id && stored(account->ag_account->id)) {
          online_accounts_accounts_manager_remove_account(accounts, account);
        } else {
          // Drops the entry together with the reference the list held, without starting a
          // deletion.
          accounts->accounts = g_list_remove(accounts->accounts, account);
          g_object_unref(account);
        }
      }
      // The account removed last is still held for an undo. No later removal would push it out, so
      // its deletion is carried out here.
      online_accounts_accounts_manager_remove_cached_account(accounts);
      EXPECT_TRUE(run_until([&] {
        return std::all_of(gone.begin(), gone.end(), [](auto& g) { return !*g; });
      })) << "the deletion of an account the case left never ended";
      // Slots that are not null remain only when the wait ran out. They are withdrawn from GObject
      // before their memory goes, or a late end of the account would write into freed storage.
      for (auto& g : gone)
        if (*g) g_object_remove_weak_pointer(*g, reinterpret_cast<gpointer*>(g.get()));
      g_object_unref(accounts);
    }
    if (plugins) g_object_unref(plugins);
    CredentialsService::set_default(nullptr);
  }

  // A stored account of `provider`, switched on or off, whose identity is `credentials_id`.
  unsigned store_account(const std::string& provider, const std::string& name, bool enabled,
                         unsigned credentials_id) {
    auto account = sandbox.manager()->create_account(provider);
    account->set_display_name(name);
    // No selected service means the account itself, so the switch and the credentials id below
    // become account-wide settings.
    account->select_service(std::nullopt);
    account->set_enabled(enabled);
    account->set_value("CredentialsId", Glib::Variant<guint32>::create(credentials_id));
    account->store();
    // Read after the store, which is what assigns the id.
    return account->get_id();
  }

  void start() {
    // The first start in a process makes the managers, which read the stored accounts; a later one reads
    // them as a host does after a change.
    static bool made = false;
    plugins = online_accounts_plugins_manager_get_default();
    // std::exchange returns the old value: false on the first start, where making the manager has
    // already read the accounts, and true on later ones, where they have to be read again.
    if (std::exchange(made, true)) online_accounts_plugins_manager_load_accounts(plugins);
    accounts = online_accounts_accounts_manager_get_default();
    // Connected after the accounts are read, so the recorder sees only what happens after start.
    // Accounts found at start show up in listed.
    g_signal_connect(accounts, "account-added", G_CALLBACK(Recorder::on_added), &recorder);
    g_signal_connect(accounts, "account-removed", G_CALLBACK(Recorder::on_removed), &recorder);
  }

  // A snapshot of borrowed pointers in list order; it takes no references.
  std::vector<OnlineAccountsAccount*> listed() const {
    std::vector<OnlineAccountsAccount*> out;
    for (GList* l = accounts->accounts; l; l = l->next) out.push_back(ONLINE_ACCOUNTS_ACCOUNT(l->data));
    return out;
  }
  OnlineAccountsAccount* listed_by_id(unsigned id) const {
    for (auto* a : listed())
      if (a->ag_account->id == id) return a;
    return nullptr;
  }
  // Opens a manager for each question, so the answer does not come from an object that a case
  // already holds.
  static bool stored(unsigned id) {
    auto ids = Manager::create()->list_accounts();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  OnlineAccountsMethodPlugin* method(const std::string& name) const {
    for (const GList* l = online_accounts_plugins_manager_get_method_plugins(plugins); l; l = l->next)
      if (online_accounts_method_plugin_get_plugin_name(ONLINE_ACCOUNTS_METHOD_PLUGIN(l->data)) == name)
        return ONLINE_ACCOUNTS_METHOD_PLUGIN(l->data);
    return nullptr;
  }
  // A new, unstored account of `provider`, as the host makes one for the user to set up.
  AgAccount* new_account(const std::string& provider) {
    // Made on first use and then kept. The failure case resets it, so that its next account comes
    // from a manager made after the provider file was rewritten.
    if (!ag_manager) ag_manager = AgManagerPtr(ag_manager_new());
    // The caller owns the returned account; the cases drop it right after handing it to
    // add_account.
    return ag_manager_create_account(ag_manager.get(), provider.c_str());
  }

  // Members are destroyed in reverse order, so being the first keeps the accounts folder in place
  // until the web server, the credentials service and `ag_manager` are gone.
  AccountsSandbox sandbox;
  std::unique_ptr<Halcyra::Test::ScrobblingWebServer> web;
  std::shared_ptr<TestSignOn> sign_on = std::make_shared<TestSignOn>();
  OnlineAccountsPluginsManager* plugins = nullptr;
  OnlineAccountsAccountsManager* accounts = nullptr;
  Recorder recorder;
  using AgManagerPtr = std::unique_ptr<AgManager, decltype([](AgManager* m) { g_object_unref(m); })>;
  // The deleter is the type of a lambda without captures, so the pointer can be built from a raw
  // pointer alone.
  AgManagerPtr ag_manager;
};

TEST_F(OnlineAccountsLibrary, BothPluginsLoadAndEveryEnabledStoredAccountGetsOneObjectOfItsPlugin) {
  // Of these four accounts two may appear: one is switched off, and one belongs to a provider that
  // neither plug-in serves.
  unsigned scrobbling = store_account(kScrobbling, "ada-scrobbles", true, 21);
  store_account(kScrobbling, "switched-off", false, 22);
  unsigned mail = store_account(kMail, "ada@example.org", true, 23);
  store_account(AccountsSandbox::kProvider, "no plug-in", true, 24);
  start();

  ASSERT_TRUE(online_accounts_plugins_manager_has_method_plugins(plugins));
  EXPECT_FALSE(online_accounts_plugins_manager_has_provider_plugins(plugins));
  ASSERT_TRUE(method("lastfm"));
  ASSERT_TRUE(method("mail"));
  EXPECT_EQ(g_list_length(const_cast<GList*>(online_accounts_plugins_manager_get_method_plugins(plugins))),
            2u);

  // Registered at once, before any sign-on call.
  ASSERT_EQ(listed().size(), 2u);
  auto* a = listed_by_id(scrobbling);
  auto* m = listed_by_id(mail);
  ASSERT_TRUE(a && m);
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(a), "OnlineAccountsPluginsLastFMAccount");
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(m), "OnlineAccountsPluginsMailAccount");
  // Reading stored accounts must not touch the sign-on service: no identity is stored and no
  // sign-in is started.
  EXPECT_TRUE(sign_on->stored.empty());
  EXPECT_TRUE(sign_on->sessions.empty());
  // The login parameters are the provider's, for the plug-in's method.
  auto parameters = dictionary_from_variant(Glib::wrap(a->login_parameters, true));
  EXPECT_EQ(lookup_string(parameters, "AuthUrl"),
            "http://127.0.0.1:" + std::to_string(web->port()) + "/2.0/");
  EXPECT_EQ(lookup_string(dictionary_from_variant(Glib::wrap(m->login_parameters, true)), "Host"),
            "imap.example.org");

  // Asking again gives the same manager, and the list keeps its two entries.
  OnlineAccountsPluginsManager* again = online_accounts_plugins_manager_get_default();
  EXPECT_EQ(again, plugins);
  g_object_unref(again);
  EXPECT_EQ(listed().size(), 2u);
}

// Takes the undo cache through its states with accounts whose identities are 31, 32 and 33: hold,
// restore, push out by a newer removal, and delete on request.
TEST_F(OnlineAccountsLibrary, RemovalWaitsInTheCacheUntilTheNextRemovalOrAFinalDelete) {
  unsigned first = store_account(kScrobbling, "first", true, 31);
  unsigned second = store_account(kScrobbling, "second", true, 32);
  unsigned third = store_account(kScrobbling, "third", true, 33);
  start();
  auto* a = listed_by_id(first);
  auto* b = listed_by_id(second);
  auto* c = listed_by_id(third);
  ASSERT_TRUE(a && b && c);

  online_accounts_accounts_manager_remove_account(accounts, a);
  EXPECT_EQ(listed().size(), 2u);
  EXPECT_EQ(recorder.removed, std::vector<OnlineAccountsAccount*>{a});
  // Gives a deletion that was started too early the time to finish, so that the check below would
  // notice it.
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(stored(first)) << "a removal stays undoable until the next one";

  // Removing the held account once more must not delete what an undo would bring back.
  online_accounts_accounts_manager_remove_account(accounts, a);
  online_accounts_accounts_manager_restore_cached_account(accounts);
  EXPECT_EQ(listed_by_id(first), a);
  EXPECT_EQ(recorder.added, std::vector<OnlineAccountsAccount*>{a});
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(stored(first));
  EXPECT_TRUE(sign_on->removed.empty());

  online_accounts_accounts_manager_remove_account(accounts, a);
  // The cache has one place, so taking in b pushes a out: a and its identity 31 are deleted, and b
  // is now the account that can be restored.
  online_accounts_accounts_manager_remove_account(accounts, b);
  ASSERT_TRUE(run_until([&] { return !stored(first); })) << "the older removal is carried out";
  EXPECT_EQ(sign_on->removed, std::vector<unsigned>{31});
  EXPECT_TRUE(stored(second));

  // The restore of a is already checked; clearing makes the restore of b the only entry.
  recorder.added.clear();
  online_accounts_accounts_manager_restore_cached_account(accounts);
  EXPECT_EQ(recorder.added, std::vector<OnlineAccountsAccount*>{b});
  EXPECT_EQ(listed().size(), 2u);
  EXPECT_FALSE(listed_by_id(first));
  online_accounts_accounts_manager_restore_cached_account(accounts);
  EXPECT_EQ(recorder.added.size(), 1u) << "nothing is cached any more";

  online_accounts_accounts_manager_remove_account(accounts, c);
  online_accounts_accounts_manager_remove_cached_account(accounts);
  ASSERT_TRUE(run_until([&] { return !stored(third); }));
  // With the cache empty both calls have to do nothing: one addition stays on record and no
  // further identity is removed.
  online_accounts_accounts_manager_remove_cached_account(accounts);
  online_accounts_accounts_manager_restore_cached_account(accounts);
  EXPECT_EQ(recorder.added.size(), 1u);
  // Identity 32 is absent because b was restored and is still in use.
  EXPECT_EQ(sign_on->removed, (std::vector<unsigned>{31, 33}));
  EXPECT_TRUE(stored(second));
  EXPECT_FALSE(LogCapture::contains("", G_LOG_LEVEL_CRITICAL));
}

// A host's own manager that goes away with a removal still held carries it out.
TEST_F(OnlineAccountsLibrary, AManagerThatGoesAwayDeletesTheAccountItStillHolds) {
  unsigned kept = store_account(kScrobbling, "kept", true, 41);
  unsigned dropped = store_account(kScrobbling, "dropped", true, 42);
  start();
  // A second manager beside the shared one, with both accounts listed in each. Only `own` holds
  // the removal, so the deletion has to come from it.
  auto* own = static_cast<OnlineAccountsAccountsManager*>(
      g_object_new(ONLINE_ACCOUNTS_TYPE_ACCOUNTS_MANAGER, nullptr));
  online_accounts_accounts_manager_add_account(own, listed_by_id(kept));
  online_accounts_accounts_manager_add_account(own, listed_by_id(dropped));
  online_accounts_accounts_manager_remove_account(own, listed_by_id(dropped));
  g_object_unref(own);
  ASSERT_TRUE(run_until([&] { return !stored(dropped); }));
  EXPECT_TRUE(stored(kept));
  // `dropped` has left the database but not the shared list, which is the case that TearDown takes
  // off the list without a second deletion.
  EXPECT_EQ(sign_on->removed, std::vector<unsigned>{42});
}

TEST_F(OnlineAccountsLibrary, ScrobblingAccountSignsInOnTheWebAndIsRegisteredOnce) {
  start();
  AgAccount* fresh = new_account(kScrobbling);
  // Returns the account object before the sign-in is done. The main loop has not run yet, so the
  // list checked below is still empty.
  OnlineAccountsAccount* account = online_accounts_method_plugin_add_account(method("lastfm"), fresh);
  g_object_unref(fresh);
  ASSERT_TRUE(account);
  EXPECT_TRUE(listed().empty()) << "registered only once signed in";
  ASSERT_TRUE(run_until([&] { return !recorder.added.empty(); }));
  EXPECT_EQ(recorder.added, std::vector<OnlineAccountsAccount*>{account});

  // The identity as stored, and the one web sign-in made with the provider's parameters.
  ASSERT_EQ(sign_on->stored.size(), 1u);
  const auto& info = sign_on->stored[0];
  EXPECT_EQ(info.caption, kScrobbling);
  EXPECT_EQ(info.type, 1);
  EXPECT_EQ(info.secret, "");
  EXPECT_EQ(info.methods, (std::map<std::string, std::vector<std::string>>{{"lastfm", {"lastfm"}}}));
  ASSERT_EQ(sign_on->sessions.size(), 1u);
  EXPECT_EQ(sign_on->sessions[0].method, "lastfm");
  EXPECT_EQ(sign_on->sessions[0].mechanism, "lastfm");
  auto requests = web->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("username=ada&password="), std::string::npos);

  // The sign-in was made for the new identity. Querying the real service with its id shows what
  // was kept, such as the realm from the provider file's AllowedRealms.
  unsigned id = sign_on->sessions[0].id;
  auto described = Halcyra::Test::run_task(sign_on->real->query_identity_async(id, {}));
  EXPECT_EQ(described.realms, std::vector<std::string>{"127.0.0.1"});
  ASSERT_EQ(described.access_control_list.size(), 1u);
  EXPECT_EQ(described.access_control_list[0].system, "*");
  EXPECT_EQ(described.access_control_list[0].application, "*");

  // Enabled, named and tied to its identity in the accounts database.
  EXPECT_EQ(lookup_string(dictionary_from_variant(Glib::wrap(account->session_data, true)), "UserName"),
            "ada-scrobbles");
  // Storing may end after the registration. The id stays 0 until the database has assigned one, so
  // the id and then the entry are waited for.
  ASSERT_TRUE(run_until([&] { return account->ag_account->id != 0; }));
  unsigned account_id = account->ag_account->id;
  ASSERT_TRUE(run_until([&] { return stored(account_id); }));
  auto reread = Manager::create()->get_account(account_id);
  EXPECT_EQ(reread->get_display_name(), "ada-scrobbles");
  // Selects the account-wide settings, where the switch and the credentials id are expected.
  reread->select_service(std::nullopt);
  EXPECT_TRUE(reread->get_enabled());
  EXPECT_EQ(uint16_value(*reread->get_value("CredentialsId")), id);

  // A later sign-in of the same object does not register it again.
  GModule* module = g_module_open(
      (std::string(OA_BUILD_PLUGIN_DIR) + "/liblastfm-accounts-plugin.so").c_str(), G_MODULE_BIND_LAZY);
  ASSERT_TRUE(module);
  using Authenticate = void (*)(OnlineAccountsAccount*, guint32, GAsyncReadyCallback, gpointer);
  using Finish = void (*)(OnlineAccountsAccount*, GAsyncResult*);
  // The sign-in functions are looked up by name in the module and cast to the signatures declared
  // above.
  gpointer start_fn = nullptr, finish_fn = nullptr;
  ASSERT_TRUE(g_module_symbol(module, "online_accounts_plugins_last_fm_account_authenticate", &start_fn));
  ASSERT_TRUE(
      g_module_symbol(module, "online_accounts_plugins_last_fm_account_authenticate_finish", &finish_fn));
  // A C callback cannot capture, so the finish function and the flag travel through the user data
  // pointer. `done` has to stay alive until the callback has run, which the wait below sees to.
  struct Done {
    Finish finish;
    bool done = false;
  } done{reinterpret_cast<Finish>(finish_fn)};
  reinterpret_cast<Authenticate>(start_fn)(
      account, id,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* d = static_cast<Done*>(data);
        // The flag is set last, so the wait ends only after the result has been collected.
        d->finish(ONLINE_ACCOUNTS_ACCOUNT(source), result);
        d->done = true;
      },
      &done);
  ASSERT_TRUE(run_until([&] { return done.done; }));
  // One request comes from the set-up and one from this sign-in.
  EXPECT_EQ(web->requests().size(), 2u);
  // A second registration could arrive on a later turn of the loop, so pending work is run before
  // counting.
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(recorder.added.size(), 1u);
  EXPECT_EQ(listed().size(), 1u);
  // Balances the open above. The loader made the module resident, so its code stays loaded for the
  // account that is released next.
  g_module_close(module);
  g_object_unref(account);
  EXPECT_FALSE(LogCapture::contains("", G_LOG_LEVEL_CRITICAL));
}

TEST_F(OnlineAccountsLibrary, SetUpThatFailsAtTheSignOnServiceRegistersNothing) {
  // `arrange` sets up the failure on the fixture, and `logged` is text that the resulting critical
  // has to contain.
  struct Case {
    const char* name;
    std::function<void(OnlineAccountsLibrary&)> arrange;
    const char* logged;
  };
  std::vector<Case> cases = {
      {"identity refused", [](OnlineAccountsLibrary& t) { t.sign_on->refuse_store = true; },
       "The sign-on service refused the identity"},
      // The web sign-in page answers with a refusal.
      {"web sign-in refused",
       [](OnlineAccountsLibrary& t) {
         // This server expects another password than the one TestSignOn posts, so the sign-in is
         // turned down. The provider file is written again because it has to carry the new
         // server's port.
         t.web = std::make_unique<Halcyra::Test::ScrobblingWebServer>(kUser, "another-password", "x");
         write_provider(
             t.sandbox.dir(), kScrobbling, "lastfm",
             "        <setting name=\"AuthUrl\">http://127.0.0.1:" + std::to_string(t.web->port()) +
                 "/2.0/</setting>\n        <setting type=\"as\" name=\"AllowedRealms\">['127.0.0.1']"
                 "</setting>\n");
       },
       "refused"},
  };
  // Started once for both cases, so the list and the recorder have to stay empty through the whole
  // loop.
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture::clear();
    // Takes back what the first case arranged, so that the second one gets its identity stored and
    // fails only at the web page.
    sign_on->refuse_store = false;
    c.arrange(*this);
    ag_manager.reset();
    AgAccount* fresh = new_account(kScrobbling);
    OnlineAccountsAccount* account = online_accounts_method_plugin_add_account(method("lastfm"), fresh);
    g_object_unref(fresh);
    // The set-up fails in the background, and the logged critical is the sign of it. Draining the
    // loop afterwards gives a late registration the chance to show.
    ASSERT_TRUE(run_until([&] { return LogCapture::contains(c.logged, G_LOG_LEVEL_CRITICAL); }));
    Halcyra::Test::drain_main_loop();
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(recorder.added.empty());
    EXPECT_EQ(account->ag_account->id, 0u) << "never stored";
    // An identity stored for the failed set-up is removed again.
    EXPECT_EQ(sign_on->removed, sign_on->stored_ids);
    g_object_unref(account);
  }
  EXPECT_EQ(sign_on->stored_ids.size(), 1u) << "the web sign-in came after a stored identity";
}

TEST_F(OnlineAccountsLibrary, MailCredentialsStayWithTheSignOnServiceOpenToTheSettingsHostOnly) {
  start();
  AgAccount* fresh = new_account(kMail);
  OnlineAccountsAccount* account = online_accounts_method_plugin_add_account(method("mail"), fresh);
  g_object_unref(fresh);
  // Registration, database id and stored entry may come one after the other, so each is waited for
  // before the database is read.
  ASSERT_TRUE(run_until([&] { return recorder.added.size() == 1; }));
  ASSERT_TRUE(run_until([&] { return account->ag_account->id != 0; }));
  unsigned account_id = account->ag_account->id;
  ASSERT_TRUE(run_until([&] { return stored(account_id); }));
  EXPECT_STREQ(ag_account_get_display_name(account->ag_account), "ada@example.org");

  ASSERT_EQ(sign_on->sessions.size(), 1u);
  EXPECT_EQ(sign_on->sessions[0].method, "mail");
  EXPECT_EQ(lookup_string(sign_on->sessions[0].parameters, "Host"), "imap.example.org");
  // Read back from the real service: the mail identity has no realms, and its access entry names
  // one program where the scrobbling one has a star.
  auto described = Halcyra::Test::run_task(sign_on->real->query_identity_async(sign_on->sessions[0].id, {}));
  EXPECT_EQ(described.caption, kMail);
  EXPECT_TRUE(described.realms.empty());
  EXPECT_EQ(described.methods, (std::map<std::string, std::vector<std::string>>{{"mail", {"mail"}}}));
  ASSERT_EQ(described.access_control_list.size(), 1u);
  EXPECT_EQ(described.access_control_list[0].system, "/usr/bin/settara");
  EXPECT_EQ(described.access_control_list[0].application, "*");

  // Neither the accounts database nor any log line holds the password.
  g_autoptr(GDir) dir = g_dir_open(sandbox.dir().c_str(), 0, nullptr);
  ASSERT_TRUE(dir);
  // Counted so that an empty folder cannot let the search pass without a file having been read.
  int files = 0;
  for (const char* name; (name = g_dir_read_name(dir));) {
    std::string path = sandbox.dir() + "/" + name;
    // Only files directly in the sandbox folder are searched; subfolders such as providers are
    // skipped.
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) continue;
    ++files;
    EXPECT_EQ(read_file(path).find(kMailPassword), std::string::npos) << path;
  }
  EXPECT_GT(files, 0);
  EXPECT_FALSE(LogCapture::contains(kMailPassword));
  EXPECT_FALSE(LogCapture::contains("", G_LOG_LEVEL_CRITICAL));
  g_object_unref(account);
}

// The plug-in folder as the host's loader finds it; each case in a process of its own, as the loader
// runs once per process.
struct FolderCase {
  // Also becomes part of the generated test name, so it has to be unique and made of letters,
  // digits or underscores.
  const char* name;
  std::function<std::string(const std::string& folder)> arrange;  // returns the folder to scan
  size_t method_plugins;
  const char* logged;  // a warning or critical the scan must log; empty: none at all
  // Stands last with a default because only the provider case sets it.
  size_t provider_plugins = 0;
};

// GoogleTest finds this overload by itself and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class PluginFolder : public ::testing::TestWithParam<FolderCase> {};

// The prefix picks the source folder: names starting with liboa-fixture- come from the fixture
// modules, others from the built plug-ins. A failed assertion leaves only this function, before
// the target is written, and still fails the running case.
void copy_plugin(const std::string& name, const std::string& to) {
  bool fixture = name.rfind("liboa-fixture-", 0) == 0;
  auto bytes = read_file(std::string(fixture ? OA_FIXTURE_MODULE_DIR : OA_BUILD_PLUGIN_DIR) + "/" + name);
  ASSERT_FALSE(bytes.empty());
  std::ofstream(to, std::ios::binary) << bytes;
}

TEST_P(PluginFolder, LoadsWhatItFinds) {
  // A later case of a program run whole meets the manager an earlier case made, with what it found:
  // this one runs alone in a process of its own, as ctest runs it.
  if (!Halcyra::Test::first_case_of_process()) return Halcyra::Test::run_case_alone();
  Gio::init();
  LogCapture::install(true);
  AccountsSandbox sandbox;
  std::string folder = Halcyra::Test::make_temp_subdir("plugins");
  // The folder has to be complete before the manager is requested below, since that request runs
  // the scan.
  std::string scanned = GetParam().arrange(folder);
  g_setenv("HALCYRA_ONLINE_ACCOUNTS_PLUGIN_DIR", scanned.c_str(), TRUE);
  OnlineAccountsPluginsManager* plugins = online_accounts_plugins_manager_get_default();
  EXPECT_EQ(g_list_length(const_cast<GList*>(online_accounts_plugins_manager_get_method_plugins(plugins))),
            GetParam().method_plugins);
  // Compared with the expected count as well, so the yes-or-no answer and the list cannot disagree
  // unnoticed.
  EXPECT_EQ(online_accounts_plugins_manager_has_method_plugins(plugins), GetParam().method_plugins > 0);
  const GList* providers = online_accounts_plugins_manager_get_provider_plugins(plugins);
  EXPECT_EQ(g_list_length(const_cast<GList*>(providers)), GetParam().provider_plugins);
  EXPECT_EQ(online_accounts_plugins_manager_has_provider_plugins(plugins), GetParam().provider_plugins > 0);
  if (*GetParam().logged) {
    EXPECT_TRUE(LogCapture::contains(GetParam().logged));
  } else {
    EXPECT_FALSE(LogCapture::contains("", G_LOG_LEVEL_WARNING));
    EXPECT_FALSE(LogCapture::contains("", G_LOG_LEVEL_CRITICAL));
  }
  // Stands after the log checks because the operation called here logs a critical on purpose. With
  // no provider plug-in the loop does nothing.
  for (const GList* l = providers; l; l = l->next) {
    auto* provider = static_cast<OnlineAccountsProviderPlugin*>(l->data);
    EXPECT_STREQ(online_accounts_provider_plugin_get_plugin_name(provider), "fixture");
    EXPECT_STREQ(online_accounts_provider_plugin_get_provider_name(provider), "Fixture");
    // Operations the plug-in leaves out are reported, not run.
    online_accounts_provider_plugin_get_user_name(provider, nullptr);
    EXPECT_TRUE(LogCapture::contains(
        "does not implement abstract method `online_accounts_provider_plugin_get_user_name'",
        G_LOG_LEVEL_CRITICAL));
  }
  g_object_unref(plugins);
}

// Each entry gives the name, the arrangement, the expected number of method plug-ins, the expected
// log text and, in one case, the number of provider plug-ins.
INSTANTIATE_TEST_SUITE_P(
    Cases, PluginFolder,
    ::testing::Values(
        FolderCase{"Missing", [](const std::string& f) { return f + "/absent"; }, 0,
                   "Unable to scan plugins folder: "},
        FolderCase{"Empty", [](const std::string& f) { return f; }, 0, ""},
        FolderCase{"SubfolderAndTextFile",
                   [](const std::string& f) {
                     // The one plug-in is found only if the scan descends into subfolders. The
                     // text file is a regular file of another content type and has to be passed
                     // over.
                     g_mkdir((f + "/deeper").c_str(), 0700);
                     copy_plugin("libmail-accounts-plugin.so", f + "/deeper/libmail-accounts-plugin.so");
                     write_file(f + "/README", "not a module\n");
                     return f;
                   },
                   1, ""},
        FolderCase{"LinkBackUpIsNotFollowedTwice",
                   [](const std::string& f) {
                     copy_plugin("liblastfm-accounts-plugin.so", f + "/liblastfm-accounts-plugin.so");
                     // The link reports as a directory, but its resolved path is the scanned
                     // folder, which is already marked. The scan does not enter it, so the module
                     // is loaded once and the count stays at 1.
                     symlink(f.c_str(), (f + "/loop").c_str());
                     return f;
                   },
                   1, ""},
        FolderCase{"LibraryWithoutEntry",
                   [](const std::string& f) {
                     // A valid plug-in beside the plain library shows that a failed load does not
                     // end the scan, whichever of the two comes first.
                     copy_plugin("liblastfm-accounts-plugin.so", f + "/liblastfm-accounts-plugin.so");
                     // A shared library that is no plug-in.
                     symlink((std::string(OA_BUILD_PLUGIN_DIR) + "/../libhalcyra-online-accounts.so").c_str(),
                             (f + "/libhalcyra-online-accounts.so").c_str());
                     return f;
                   },
                   1, "neither get_method_plugin () nor get_provider_plugin () functions found in"},
        FolderCase{"ProviderPlugin",
                   [](const std::string& f) {
                     // This module exports get_provider_plugin alone, so the loader goes on to its
                     // second lookup and the object lands in the provider list.
                     copy_plugin("liboa-fixture-provider.so", f + "/liboa-fixture-provider.so");
                     return f;
                   },
                   0, "", 1},
        FolderCase{"EntryThatGivesNothing",
                   [](const std::string& f) {
                     // The entry exists but returns null, so the expected message is the one for a
                     // refused object, not the one for a missing entry.
                     copy_plugin("liboa-fixture-null-method.so", f + "/liboa-fixture-null-method.so");
                     return f;
                   },
                   0, "Unknown plugin type for"},
        // The method entry decides alone: its wrong answer is not made up for by the provider entry.
        FolderCase{"BothEntries",
                   [](const std::string& f) {
                     // get_method_plugin hands out a provider object here. The type check refuses
                     // it and the second entry is not tried, so both counts stay at 0.
                     copy_plugin("liboa-fixture-both.so", f + "/liboa-fixture-both.so");
                     return f;
                   },
                   0, "Unknown plugin type for"},
        FolderCase{"BrokenModule",
                   [](const std::string& f) {
                     // The escape stands in a literal of its own because E is a hex digit and
                     // would be read as part of it. Four magic bytes and 60 zero bytes make 64,
                     // which start like an ELF file but hold no loadable library.
                     std::string elf =
                         "\x7f"
                         "ELF" +
                         std::string(60, '\0');
                     // The expected log text is this file's name, which comes with the module
                     // error that the loader logs.
                     std::ofstream(f + "/libbroken.so", std::ios::binary) << elf;
                     return f;
                   },
                   0, "libbroken.so"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Halcyra::OnlineAccounts
