// A server that answers with far more than was asked for: five 250 MB literals or a million one-byte
// literals to a FETCH of UIDs, a million one-byte literals to a body fetch, five 250 MB literals to the
// body fetch of a message it said has 62 bytes, a search answer of more matches than a line may hold.
// The command fails with one clear error while the connection holds little more than was asked for,
// and the account does not ask that server again until a back-off has passed. No real server does this
// on request: a scripted one on a thread of its own streams the answers from one small block.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "mail/engine/api/email.h"
#include "mail/engine/imap/api/imap-email-properties.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/command/fetch-command.h"
#include "mail/engine/imap/api/tests/imap-api-test-support.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {
namespace {

using namespace ApiTest;

enum class Answer { HUGE_LITERALS, TINY_LITERALS, TINY_BODY_LITERALS, HUGE_BODY_OF_A_SMALL_MESSAGE, FLOOD_OF_MATCHES };

class HostileServer {
 public:
  explicit HostileServer(Answer answer) : answer_(answer) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no listening socket");
    port_ = ntohs(address.sin_port);
    if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    thread_ = std::thread([this] { serve(); });
  }
  ~HostileServer() {
    char byte = 0;
    (void)!write(stop_[1], &byte, 1);
    thread_.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
  }
  uint16_t port() const { return port_; }
  int connections() const { return connections_; }
  int fetches() const { return fetches_; }

 private:
  // Waits for `fd` to be readable; false once the test stops the server.
  bool wait_for(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
    }
    return !(fds[1].revents & POLLIN);
  }
  void serve() {
    while (wait_for(listener_)) {
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      converse(fd);
      close(fd);
    }
  }
  static bool send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
      ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      size -= size_t(sent);
    }
    return true;
  }
  static bool send_text(int fd, const std::string& text) { return send_all(fd, text.data(), text.size()); }
  void converse(int fd) {
    if (!send_text(fd, "* OK [CAPABILITY IMAP4rev1 UIDPLUS UNSELECT] ready\r\n")) return;
    std::string pending;
    char chunk[4096];
    while (true) {
      size_t eol;
      while ((eol = pending.find("\r\n")) == std::string::npos) {
        if (!wait_for(fd)) return;
        ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return;
        pending.append(chunk, size_t(got));
      }
      const std::string line = Ascii::strdown(pending.substr(0, eol));
      pending.erase(0, eol + 2);
      const std::string tag = line.substr(0, line.find(' '));
      const std::string command = line.substr(tag.size() + 1);
      std::string reply;
      if (command.rfind("login ", 0) == 0) {
        reply = tag + " OK [CAPABILITY IMAP4rev1 UIDPLUS UNSELECT] logged in\r\n";
      } else if (command.rfind("select ", 0) == 0 || command.rfind("examine ", 0) == 0) {
        reply = "* 3 EXISTS\r\n* OK [UIDVALIDITY 7] v\r\n* OK [UIDNEXT 4] n\r\n" + tag + " OK [READ-WRITE] selected\r\n";
      } else if (command.rfind("uid fetch ", 0) == 0 && command.find("body") == std::string::npos &&
                 command.find("rfc822.size") != std::string::npos) {
        // What it says of the message before it is asked for the text.
        reply = "* 1 FETCH (UID 1 INTERNALDATE \"07-Dec-2026 10:00:00 +0000\" RFC822.SIZE 62)\r\n" + tag +
                " OK done\r\n";
      } else if (command.rfind("uid fetch ", 0) == 0 || command.rfind("uid search ", 0) == 0) {
        ++fetches_;
        if (!answer(fd)) return;
        reply = tag + " OK done\r\n";
      } else if (command.rfind("logout", 0) == 0) {
        send_text(fd, "* BYE bye\r\n" + tag + " OK done\r\n");
        return;
      } else {
        reply = tag + " OK done\r\n";
      }
      if (!send_text(fd, reply)) return;
    }
  }
  // The hostile answer, streamed; false once the client has gone.
  bool answer(int fd) {
    if (answer_ == Answer::FLOOD_OF_MATCHES) {
      std::string block;
      for (int n = 0; n < 4096; ++n) block += " 1";
      if (!send_text(fd, "* SEARCH")) return false;
      for (int n = 0; n < 2 * 1024 * 1024 / 4096; ++n)
        if (!send_text(fd, block)) return false;
      return send_text(fd, "\r\n");
    }
    if (answer_ == Answer::HUGE_LITERALS || answer_ == Answer::HUGE_BODY_OF_A_SMALL_MESSAGE) {
      const std::string block(64 * 1024, 'x');
      const size_t size = 250u * 1024 * 1024;
      if (!send_text(fd, "* 1 FETCH (UID 1")) return false;
      for (int n = 0; n < 5; ++n) {
        const std::string name =
            answer_ == Answer::HUGE_LITERALS ? " X-PAD" + std::to_string(n) : std::string(" BODY[TEXT]");
        if (!send_text(fd, name + " {" + std::to_string(size) + "}\r\n")) return false;
        for (size_t sent = 0; sent < size; sent += block.size())
          if (!send_all(fd, block.data(), std::min(block.size(), size - sent))) return false;
      }
      return send_text(fd, ")\r\n");
    }
    const std::string item = answer_ == Answer::TINY_BODY_LITERALS ? " BODY[] {1}\r\nx" : " X {1}\r\nx";
    std::string block;
    for (int n = 0; n < 4096; ++n) block += item;
    if (!send_text(fd, "* 1 FETCH (UID 1")) return false;
    for (int n = 0; n < 1024 * 1024 / 4096; ++n)
      if (!send_text(fd, block)) return false;
    return send_text(fd, ")\r\n");
  }

  Answer answer_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<int> fetches_{0};
  std::thread thread_;
};

// The process's resident set, or its peak since the last reset, in bytes.
long status_bytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field)) * 1024;
  return -1;
}
void reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

struct Case {
  const char* name;
  Answer answer;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class HostileAnswer : public ::testing::TestWithParam<Case> {};

TEST_P(HostileAnswer, IsRefusedWithOneErrorAndLittleMemoryAndTheServerIsNotAskedAgainAtOnce) {
  HostileServer server(GetParam().answer);
  AccountHarness h(server.port(), "user", "secret");
  auto manager = h.account->get_session_manager();
  manager->set_refusal_backoff_sec(600);
  auto folder = inbox(h);
  run_task(folder->open_async());
  h.opened.push_back(folder);

  reset_peak();
  const long before = status_bytes("VmRSS:");
  std::string error;
  switch (GetParam().answer) {
    case Answer::TINY_BODY_LITERALS:
      error = error_of(folder->list_email_async(MessageSet::create_uid_custom("1"), EmailField::BODY));
      break;
    case Answer::HUGE_BODY_OF_A_SMALL_MESSAGE: {
      // The text is asked for with the bound the size the server gave allows, as the engine asks.
      auto listed = run_task(folder->list_email_async(MessageSet::create_uid_custom("1"), EmailField::PROPERTIES));
      ASSERT_EQ(listed.size(), 1u);
      auto props = std::dynamic_pointer_cast<EmailProperties>(listed.front()->get_properties());
      ASSERT_TRUE(props && props->get_rfc822_size());
      const int64_t size = props->get_rfc822_size()->get_value();
      EXPECT_EQ(size, 62);
      error = error_of(folder->list_email_async(MessageSet::create_uid_custom("1"), EmailField::BODY, {},
                                                FetchCommand::answer_bound_for({size})));
      break;
    }
    case Answer::FLOOD_OF_MATCHES:
      error = error_of(folder->list_uids_async(MessageSet::create_uid_custom("1:*")));
      break;
    default:
      error = error_of(folder->list_email_async(MessageSet::create_uid_custom("1"), EmailField::NONE));
  }
  const long peak = status_bytes("VmHWM:");
  ASSERT_GT(before, 0);
  std::printf("resident %ld MB before, peak %ld MB\n", before >> 20, peak >> 20);
  EXPECT_LT(peak - before, 64l * 1024 * 1024) << "peak " << (peak >> 20) << " MB";
  if (GetParam().answer == Answer::FLOOD_OF_MATCHES)
    EXPECT_NE(error.find("Unable to deserialize from"), std::string::npos) << error;
  else
    EXPECT_NE(error.find("sent more than was asked for"), std::string::npos) << error;
  // Naming the server.
  EXPECT_NE(error.find("127.0.0.1:" + std::to_string(server.port())), std::string::npos) << error;
  EXPECT_EQ(server.fetches(), 1);

  // Not asked again while the back-off runs: a claim fails at once, saying why.
  ASSERT_TRUE(run_until([&] { return manager->get_is_backing_off(); }));
  EXPECT_EQ(manager->get_refusal_backoff_sec(), 1200u);
  const int connections = server.connections();
  std::string claim = error_of(manager->claim_authorized_session_async());
  EXPECT_NE(claim.find("sent more than was asked for: not asked again for 600 s"), std::string::npos) << claim;
  EXPECT_EQ(server.connections(), connections);
}

// Once the back-off has passed the pool connects again, and the next refusal waits twice as long.
TEST(HostileServer, TheServerIsAskedAgainOnceTheBackOffHasPassed) {
  HostileServer server(Answer::TINY_LITERALS);
  AccountHarness h(server.port(), "user", "secret");
  auto manager = h.account->get_session_manager();
  manager->set_refusal_backoff_sec(1);
  auto folder = inbox(h);
  run_task(folder->open_async());
  h.opened.push_back(folder);
  EXPECT_NE(error_of(folder->list_email_async(MessageSet::create_uid_custom("1"), EmailField::NONE)), "");
  ASSERT_TRUE(run_until([&] { return manager->get_is_backing_off(); }));
  const int connections = server.connections();
  EXPECT_TRUE(run_until([&] { return !manager->get_is_backing_off() && server.connections() > connections; }));
  EXPECT_EQ(manager->get_refusal_backoff_sec(), 2u);
}

INSTANTIATE_TEST_SUITE_P(EachAnswer, HostileAnswer,
                         ::testing::Values(Case{"FiveHugeLiteralsToAFetchOfUids", Answer::HUGE_LITERALS},
                                           Case{"AMillionTinyLiteralsToAFetchOfUids", Answer::TINY_LITERALS},
                                           Case{"AMillionTinyLiteralsToABodyFetch", Answer::TINY_BODY_LITERALS},
                                           Case{"FiveHugeLiteralsToTheBodyFetchOfASmallMessage",
                                                Answer::HUGE_BODY_OF_A_SMALL_MESSAGE},
                                           Case{"MoreMatchesThanALineHolds", Answer::FLOOD_OF_MATCHES}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Mirel::Imap
