// Classifying server lines into continuations, status responses and server data.
#include <gtest/gtest.h>

#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/imap/response/continuation-response.h"
#include "mail/engine/imap/response/response-code.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/tests/transcript.h"

namespace Mirel::Imap::Test {
namespace {

std::shared_ptr<RootParameters> line(const std::string& wire) {
  auto r = read_all(wire + "\r\n");
  EXPECT_EQ(r->lines.size(), 1u) << wire;
  return r->lines.empty() ? RootParameters::create() : r->lines[0];
}

struct StatusCase {
  const char* wire;
  Status status;
  bool completion;
  const char* code;  // "" for none
  const char* text;  // "" for none
};

TEST(StatusResponse, ClassifiedWithCodeAndText) {
  for (const StatusCase& c : {
           StatusCase{"* OK [CAPABILITY IMAP4rev1 IDLE] ready", Status::OK, false,
                      "[CAPABILITY IMAP4rev1 IDLE]", "ready"},
           StatusCase{"a1 no [TRYCREATE] nope", Status::NO, true, "[TRYCREATE]", "nope"},
           StatusCase{"a2 OK [READ-WRITE] SELECT completed", Status::OK, true, "[READ-WRITE]",
                      "SELECT completed"},
           StatusCase{"* OK [UNSEEN 3]", Status::OK, false, "[UNSEEN 3]", ""},
           StatusCase{"a3 BAD what?", Status::BAD, true, "", "what?"},
           StatusCase{"* BYE bye", Status::BYE, false, "", "bye"},
           StatusCase{"a4 BYE bye", Status::BYE, false, "", "bye"},
           StatusCase{"* PREAUTH welcome", Status::PREAUTH, false, "", "welcome"},
           StatusCase{"* NO", Status::NO, false, "", ""},
       }) {
    auto response = ServerResponse::migrate_from_server(*line(c.wire));
    auto status = std::dynamic_pointer_cast<StatusResponse>(response);
    ASSERT_TRUE(status) << c.wire;
    EXPECT_EQ(status->get_status(), c.status) << c.wire;
    EXPECT_EQ(status->get_is_completion(), c.completion) << c.wire;
    EXPECT_EQ(status->get_response_code() ? status->get_response_code()->to_string() : "", c.code) << c.wire;
    EXPECT_EQ(status->get_text().value_or(""), c.text) << c.wire;
  }
}

TEST(ServerData, KindsByPosition) {
  struct Case {
    const char* wire;
    ServerDataType type;
  };
  for (const Case& c :
       {Case{"* CAPABILITY IMAP4rev1", ServerDataType::CAPABILITY},
        Case{"* 3 EXISTS", ServerDataType::EXISTS}, Case{"* 3 EXPUNGE", ServerDataType::EXPUNGE},
        Case{"* 3 expunged", ServerDataType::EXPUNGE}, Case{"* 2 RECENT", ServerDataType::RECENT},
        Case{"* 1 FETCH (UID 7)", ServerDataType::FETCH}, Case{"* LIST () \"/\" INBOX", ServerDataType::LIST},
        Case{"* LIST (\\Noselect) \"/\" fetch", ServerDataType::LIST},
        Case{"* lsub () \".\" x", ServerDataType::LSUB}, Case{"* SEARCH", ServerDataType::SEARCH},
        Case{"* STATUS INBOX (MESSAGES 1)", ServerDataType::STATUS},
        Case{"* XLIST () \"/\" x", ServerDataType::XLIST}, Case{"* FLAGS (\\Seen)", ServerDataType::FLAGS}}) {
    auto data = std::dynamic_pointer_cast<ServerData>(ServerResponse::migrate_from_server(*line(c.wire)));
    ASSERT_TRUE(data) << c.wire;
    EXPECT_EQ(data->get_server_data_type(), c.type) << c.wire;
    EXPECT_EQ(data->get_tag()->get_ascii(), "*");
  }
}

TEST(ContinuationResponse, PlusWhateverFollows) {
  for (const char* wire : {"+ OK", "+ Ready for literal data", "+ idling"}) {
    auto root = line(wire);
    EXPECT_TRUE(ContinuationResponse::is_continuation_response(*root));
    auto response = ServerResponse::migrate_from_server(*root);
    EXPECT_TRUE(std::dynamic_pointer_cast<ContinuationResponse>(response)) << wire;
    EXPECT_TRUE(response->get_tag()->is_continuation());
  }
  auto bare = RootParameters::create();
  bare->add(AtomParameter::create("+"));
  EXPECT_TRUE(std::dynamic_pointer_cast<ContinuationResponse>(ServerResponse::migrate_from_server(*bare)));
}

TEST(ServerResponse, UnknownLinesFail) {
  auto expect_unknown = [](RootParameters& root) {
    try {
      ServerResponse::migrate_from_server(root);
      ADD_FAILURE() << "classified " << root.to_string();
    } catch (const Glib::Error& e) {
      EXPECT_TRUE(is_error(e, Error::PARSE_ERROR));
      EXPECT_EQ(e.what().raw().rfind("Unknown server response: ", 0), 0u) << e.what();
    }
  };
  auto quoted = RootParameters::create();
  quoted->add(QuotedStringParameter::create("a1"));
  quoted->add(AtomParameter::create("OK"));
  expect_unknown(*quoted);
  auto star = RootParameters::create();
  star->add(AtomParameter::create("*"));
  expect_unknown(*star);
  expect_unknown(*line("* UNKNOWN"));
  expect_unknown(*line("* 5 WHATEVER"));
  auto list_first = RootParameters::create();
  list_first->add(ListParameter::create());
  expect_unknown(*list_first);
  auto empty_tag = RootParameters::create();
  empty_tag->add(AtomParameter::create(""));
  expect_unknown(*empty_tag);
}

TEST(ServerResponse, ConstructorsCheckWhatTheyTakeOver) {
  auto root = line("* 3 EXISTS");
  try {
    ContinuationResponse::create_migrate(*root);
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(is_error(e, Error::INVALID));
    EXPECT_EQ(e.what(), "Tag * is not a continuation");
  }
  EXPECT_EQ(root->get_size(), 0);
  auto untagged = RootParameters::create();
  untagged->add(QuotedStringParameter::create("x"));
  try {
    StatusResponse::create_migrate(*untagged);
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(is_error(e, Error::INVALID));
    EXPECT_EQ(e.what(), "Server response does not have a tag token: \"x\"");
  }
  try {
    server_data_type_from_parameter(AtomParameter("nope"));
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& e) {
    EXPECT_EQ(e.what(), "\"nope\" is not a valid server data type");
  }
  try {
    status_from_parameter(AtomParameter("FINE"));
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& e) {
    EXPECT_EQ(e.what(), "Unrecognized status response \"FINE\"");
  }
  EXPECT_STREQ(status_to_string(Status::PREAUTH), "preauth");
  EXPECT_EQ(server_data_type_to_parameter(ServerDataType::XLIST)->get_ascii(), "xlist");
}

}  // namespace
}  // namespace Mirel::Imap::Test
