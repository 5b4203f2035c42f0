// The command writer and the response reader against a real server: commands go out through the
// serializer, every line comes back through the deserializer and the classifier.
#include <giomm/socketclient.h>
#include <giomm/socketconnection.h>
#include <gtest/gtest.h>

#include <deque>

#include "common/awaiters.h"
#include "common/connections.h"
#include "common/printf.h"
#include "mail/engine/imap/command/login-command.h"
#include "mail/engine/imap/command/logout-command.h"
#include "mail/engine/imap/command/select-command.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/response/continuation-response.h"
#include "mail/engine/imap/response/response-code.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/serializer.h"
#include "mail/engine/imap/transport/tests/transcript.h"
#include "tests/support/dovecot-fixture.h"

namespace Mirel::Imap::Test {
namespace {

using Halcyra::Test::DovecotFixture;
using Halcyra::Test::run_task;
using Halcyra::Test::run_until;

// One plain connection with a writer and a reader, and the classified responses in arrival order.
struct Wire {
  // The writer and the reader work on this connection's two streams, so it is held for as long as
  // they are.
  Glib::RefPtr<Gio::SocketConnection> connection;
  std::shared_ptr<Serializer> ser;
  std::unique_ptr<Reading> reading;
  Halcyra::ScopedConnection classifying;  // gone before the reader stops (see ~Reading)
  std::deque<std::shared_ptr<ServerResponse>> responses;
  // Error texts of lines that could not be classified. Such lines never enter `responses`, so
  // next() does not return them and a test has to look here for them.
  std::vector<std::string> unclassified;
  int next_tag = 1;

  // The parameters are taken by value so that they live in the coroutine's frame: the lambda
  // refers to them by reference, and a caller's temporary could be gone once the coroutine has
  // suspended.
  static Halcyra::Task<Glib::RefPtr<Gio::SocketConnection>> connect(std::string host, uint16_t port) {
    auto client = Gio::SocketClient::create();
    auto res = co_await Halcyra::gio(
        [&](const Gio::SlotAsyncReady& slot) { client->connect_to_host_async(host, port, slot); });
    co_return client->connect_to_host_finish(res);
  }

  explicit Wire(const DovecotFixture& server) {
    Gio::init();
    connection = run_task(connect(server.host(), server.imap_port()));
    ser = Serializer::create("0001", connection->get_output_stream());
    auto des = Deserializer::create("0001", connection->get_input_stream());
    reading = attach(des);
    // Connected before start_async, because the server sends its greeting unasked and a later
    // handler could miss it. The handler captures `this`, which ties it to this object's address.
    classifying = des->signal_parameters_ready().connect([this](std::shared_ptr<RootParameters> root) {
      try {
        // A throw from here would leave through the signal emission, so a refused line is noted
        // and reading goes on.
        responses.push_back(ServerResponse::migrate_from_server(*root));
      } catch (const Glib::Error& e) {
        unclassified.push_back(e.what());
      }
    });
    run_task(des->start_async());
  }

  // Runs the main loop until a response is queued or the reader has finished. Responses already
  // queued are still handed out after the end of the stream; nullptr means that none is left or
  // that the wait failed, which the EXPECT records without ending the test.
  std::shared_ptr<ServerResponse> next() {
    EXPECT_TRUE(run_until([&] { return !responses.empty() || finished(*reading); }));
    if (responses.empty()) return nullptr;
    auto r = responses.front();
    responses.pop_front();
    return r;
  }

  // Sends `command`, letting each literal go after the server's go-ahead, and returns every
  // response up to and including its completion.
  std::vector<std::shared_ptr<ServerResponse>> exchange(const std::shared_ptr<Command>& command) {
    command->assign_tag(Tag::create(Halcyra::format("a%03d", next_tag++)));
    command->serialize(*ser, command->get_tag());
    std::vector<std::shared_ptr<ServerResponse>> seen;
    // A true result means that the writer has stopped in front of a literal and needs the server's
    // continuation before it may send more.
    auto waiting = run_task(ser->flush_async(false));
    while (waiting) {
      auto r = next();
      if (!r) return seen;
      seen.push_back(r);
      // Other responses may arrive while a literal waits; they are kept in `seen`, but only a
      // continuation lets the writer go on. With two literals this happens twice, as the second
      // flush returns true again.
      if (std::dynamic_pointer_cast<ContinuationResponse>(r)) waiting = run_task(ser->flush_async(true));
    }
    for (;;) {
      auto r = next();
      if (!r) return seen;
      seen.push_back(r);
      auto status = std::dynamic_pointer_cast<StatusResponse>(r);
      // An untagged status such as "* OK" or "* BYE" is no completion, so it is collected and the
      // loop goes on until the status that bears this command's own tag.
      if (status && status->get_is_completion() && status->get_tag()->equal_to(*command->get_tag()))
        return seen;
    }
  }
};

// Relies on exchange() stopping at the completion, which makes it the last element. Gives nullptr
// for an empty list or when the last response is no status, as can happen if the stream ended
// early.
std::shared_ptr<StatusResponse> completion(const std::vector<std::shared_ptr<ServerResponse>>& seen) {
  return seen.empty() ? nullptr : std::dynamic_pointer_cast<StatusResponse>(seen.back());
}

TEST(DovecotLive, LiteralLoginSelectFetchLogout) {
  DovecotFixture::Options options;
  options.tls = false;
  // Only a literal can carry this password (8-bit bytes and a double quote).
  options.password = "p\xC3\xA4ss \"w\xC3\xB6rd\"";
  DovecotFixture server(options);
  // The lone parentheses would upset the nesting and the line ends would split the response if the
  // reader took any of these 48 bytes for grammar instead of literal content.
  const std::string body = "Subject: (unbalanced\r\n\r\nline one\r\nline two :-)\r\n";
  server.deliver("INBOX", body);

  Wire wire(server);
  // Takes the greeting off the queue; otherwise it would be the first response of the login
  // exchange below.
  auto greeting = std::dynamic_pointer_cast<StatusResponse>(wire.next());
  ASSERT_TRUE(greeting);
  EXPECT_EQ(greeting->get_status(), Status::OK);
  ASSERT_TRUE(greeting->get_response_code());
  EXPECT_TRUE(greeting->get_text().has_value());

  auto login = wire.exchange(LoginCommand::create(server.user(), server.password()));
  ASSERT_FALSE(login.empty());
  // A continuation in first place shows that the password really went out as a literal and that
  // the writer waited for the go-ahead.
  EXPECT_TRUE(std::dynamic_pointer_cast<ContinuationResponse>(login.front()));
  ASSERT_TRUE(completion(login));
  EXPECT_EQ(completion(login)->get_status(), Status::OK) << completion(login)->to_string();

  auto select = wire.exchange(SelectCommand::create(MailboxSpecifier::get_inbox()));
  ASSERT_TRUE(completion(select));
  EXPECT_EQ(completion(select)->get_status(), Status::OK);
  ASSERT_TRUE(completion(select)->get_response_code());
  EXPECT_TRUE(completion(select)->get_response_code()->get_as_string(0)->equals_ci("READ-WRITE"));
  bool exists = false;
  for (auto& r : select) {
    auto data = std::dynamic_pointer_cast<ServerData>(r);
    // In "* 1 EXISTS" index 0 is the asterisk and index 1 the count, here the one delivered
    // message.
    if (data && data->get_server_data_type() == ServerDataType::EXISTS)
      exists = data->get_as_string(1)->equals_cs("1");
  }
  EXPECT_TRUE(exists);

  auto fetch = Command::create("fetch", {"1"});
  auto items = ListParameter::create();
  // PEEK leaves the \Seen flag alone, so no flag change joins the answer and the count of two
  // below holds: one FETCH line and the completion.
  items->add(AtomParameter::create("BODY.PEEK[]"));
  fetch->add(items);
  auto fetched = wire.exchange(fetch);
  ASSERT_EQ(fetched.size(), 2u);
  auto data = std::dynamic_pointer_cast<ServerData>(fetched[0]);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->get_server_data_type(), ServerDataType::FETCH);
  // In "* 1 FETCH (BODY[] {48} ...)" index 3 of the line is the list; inside it, index 0 is the
  // item's name and index 1 its literal.
  auto literal = data->get_as_list(3)->get_as_literal(1);
  EXPECT_EQ(literal->get_buffer()->to_string(), body);

  auto logout = wire.exchange(LogoutCommand::create());
  ASSERT_GE(logout.size(), 2u);
  auto bye = std::dynamic_pointer_cast<StatusResponse>(logout.front());
  ASSERT_TRUE(bye);
  EXPECT_EQ(bye->get_status(), Status::BYE);
  EXPECT_EQ(completion(logout)->get_status(), Status::OK);

  // The server closes the connection after the logout, but the reader learns of it only while the
  // main loop runs, hence the wait.
  EXPECT_TRUE(run_until([&] { return wire.reading->eos > 0; }));
  EXPECT_TRUE(wire.unclassified.empty());
  EXPECT_EQ(wire.reading->deserialize_failures, 0);
}

TEST(DovecotLive, WrongLiteralPasswordIsRefused) {
  DovecotFixture::Options options;
  options.tls = false;
  DovecotFixture server(options);
  {
    // The inner block destroys the wire, and with it the reader, before the tasks are counted.
    Wire wire(server);
    ASSERT_TRUE(wire.next());
    // The 8-bit bytes make this password a literal too, so the refusal comes after a complete
    // literal exchange. NO means that the server understood the command and declined it; BAD would
    // point to a malformed one.
    auto login = wire.exchange(LoginCommand::create(server.user(), "wr\xC3\xB6ng"));
    ASSERT_TRUE(completion(login));
    EXPECT_EQ(completion(login)->get_status(), Status::NO);
    EXPECT_TRUE(completion(login)->get_is_completion());
  }
  // The connection is still open: the reader's loop ends with the wire, not with the server.
  EXPECT_EQ(Halcyra::spawned_task_count(), 0);
}

}  // namespace
}  // namespace Mirel::Imap::Test
