/*
 * Gives lifecycle tests controlled surroundings for an engine: passwords from memory, accounts
 * from folders on disk, and results as text that can be compared. A test writes its account
 * folders before the engine looks for them, and afterwards asks EngineEvents and EngineLog what
 * happened. EngineEvents records from its construction on, and EngineLog redirects logging for its
 * own lifetime, so both have to exist before the action under test.
 */
#pragma once
// What the engine's lifecycle tests share: a credentials mediator that keeps passwords in memory, a
// record of the engine's signals, and account folders written into a data folder.
#include <glib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/connections.h"
#include "mail/engine/api/credentials-mediator.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/common/logging.h"
#include "tests/support/test-env.h"

namespace Mirel::Test {

class MemoryMediator : public CredentialsMediator {
 public:
  // Keyed by service and address, so the IMAP and SMTP passwords of one account are separate
  // entries. Tests may fill or inspect it directly; an account without an address uses the empty
  // string in its key.
  std::map<std::pair<Service, std::string>, std::string> stored;

  Halcyra::Task<std::optional<std::string>> get_password_async(Service s,
                                                               std::shared_ptr<AccountInformation> a,
                                                               Glib::RefPtr<Gio::Cancellable>) override {
    auto it = stored.find({s, a->get_email().value_or("")});
    co_return it == stored.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  Halcyra::Task<void> set_password_async(Service s, std::shared_ptr<AccountInformation> a,
                                         Glib::RefPtr<Gio::Cancellable>) override {
    auto& creds = s == Service::IMAP ? a->get_imap_credentials() : a->get_smtp_credentials();
    // A missing password is stored as an empty string, after which get_password_async returns ""
    // and not nullopt; clear_password_async makes the entry absent again.
    stored[{s, a->get_email().value_or("")}] = creds && creds->get_pass() ? *creds->get_pass() : "";
    co_return;
  }
  Halcyra::Task<void> clear_password_async(Service s, std::shared_ptr<AccountInformation> a,
                                           Glib::RefPtr<Gio::Cancellable>) override {
    stored.erase({s, a->get_email().value_or("")});
    co_return;
  }
  Halcyra::Task<PromptResult> prompt_passwords_async(ServiceFlag,
                                                     std::shared_ptr<AccountInformation>) override {
    // Answers at once with default values, so no test waits for a user.
    co_return PromptResult{};
  }
};

// Every signal of the engine as "available ada@example.org", "opened", ...
struct EngineEvents {
  std::vector<std::string> log;
  Halcyra::Connections connections;
  explicit EngineEvents(Engine& engine) {
    auto tag = [this](const char* what) {
      return [this, what](const std::shared_ptr<AccountInformation>& a) {
        log.push_back(std::string(what) + " " + a->get_email().value_or(""));
      };
    };
    connections += engine.signal_account_added().connect(tag("added"));
    connections += engine.signal_account_available().connect(tag("available"));
    connections += engine.signal_account_unavailable().connect(tag("unavailable"));
    connections += engine.signal_account_removed().connect(tag("removed"));
    connections += engine.signal_opened().connect([this] { log.push_back("opened"); });
    connections += engine.signal_closed().connect([this] { log.push_back("closed"); });
  }
  bool saw(const std::string& event) const {
    for (const auto& e : log)
      if (e == event) return true;
    return false;
  }
};

// An account folder `email` in `data_dir` holding `ini` as its key file (none when empty).
inline std::string write_account(const std::string& data_dir, const std::string& email,
                                 const std::string& ini) {
  std::string dir = data_dir + "/" + email;
  g_mkdir_with_parents(dir.c_str(), 0700);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // folder's path is returned.
  if (!ini.empty()) std::ofstream(dir + "/mirel.ini") << ini;
  return dir;
}

inline bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// The engine's log lines go to a file of the test, read back whole.
class EngineLog {
 public:
  EngineLog() : path_(Halcyra::Test::temp_dir() + "/engine.log") {
    Logging::init();
    file_ = fopen(path_.c_str(), "w");
    Logging::log_to(file_);
  }
  ~EngineLog() {
    // Logging is detached before the file is closed; the other order would leave it holding a
    // closed FILE.
    Logging::log_to(nullptr);
    fclose(file_);
  }
  std::string text() const {
    // Lines may still sit in the stdio buffer, and the second stream below sees just what has
    // reached the file.
    fflush(file_);
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }

 private:
  std::string path_;
  FILE* file_;
};

}  // namespace Mirel::Test
