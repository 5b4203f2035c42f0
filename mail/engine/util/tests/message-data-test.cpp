#include <gtest/gtest.h>

#include <unordered_set>

#include "mail/engine/memory/empty-buffer.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/util/block-message-data.h"
#include "mail/engine/util/int-message-data.h"
#include "mail/engine/util/int64-message-data.h"
#include "mail/engine/util/searchable-message-data.h"
#include "mail/engine/util/string-message-data.h"
#include "tests/support/log-capture.h"

using namespace Mirel;
using namespace Mirel::MessageData;

namespace {

// Small concrete values, as the message and protocol layers derive them.
struct Subject : StringMessageData, SearchableMessageData {
  explicit Subject(std::string v) : StringMessageData(std::move(v)) {}
  std::string to_searchable_string() const override { return "subject:" + get_value(); }
};
struct Size : Int64MessageData {
  explicit Size(int64_t v) : Int64MessageData(v) {}
};
struct Sequence : IntMessageData {
  explicit Sequence(int32_t v) : IntMessageData(v) {}
};
struct Body : BlockMessageData {
  Body(std::string name, std::shared_ptr<const Memory::Buffer> buffer) : BlockMessageData(std::move(name), std::move(buffer)) {}
};
// Case-insensitive subclass: the container adaptors must follow its overrides.
struct Token : StringMessageData {
  explicit Token(std::string v) : StringMessageData(std::move(v)) {}
  bool equal_to(const StringMessageData& other) const override { return g_ascii_strcasecmp(get_value().c_str(), other.get_value().c_str()) == 0; }
  uint32_t hash() const override {
    std::string lower = get_value();
    for (char& c : lower) c = g_ascii_tolower(c);
    return g_str_hash(lower.c_str());
  }
};

}  // namespace

TEST(MessageDataTest, StringValues) {
  Subject a("Re: lunch"), b("Re: lunch"), c("Re: dinner");
  EXPECT_TRUE(a.equal_to(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(a.hash(), g_str_hash("Re: lunch"));
  EXPECT_FALSE(a.equal_to(c));
  EXPECT_TRUE(a.equal_to(a));
  EXPECT_EQ(a.to_string(), "Re: lunch");
  EXPECT_EQ(a.to_searchable_string(), "subject:Re: lunch");
  // Equal hashes alone do not make values equal: "Ez" and "FY" collide under g_str_hash.
  ASSERT_EQ(g_str_hash("Ez"), g_str_hash("FY"));
  EXPECT_FALSE(Subject("Ez").equal_to(Subject("FY")));
  EXPECT_FALSE(Subject("a").equal_to(Subject(std::string("a\0b", 3))));
}

TEST(MessageDataTest, NumberValues) {
  EXPECT_EQ(Size(0).to_string(), "0");
  EXPECT_EQ(Size(-5).to_string(), "-5");
  EXPECT_EQ(Size(INT64_MAX).to_string(), "9223372036854775807");
  int64_t big = 1LL << 40;
  EXPECT_EQ(Size(big).hash(), g_int64_hash(&big));
  EXPECT_TRUE(Size(7).equal_to(Size(7)));
  EXPECT_FALSE(Size(7).equal_to(Size(8)));

  EXPECT_EQ(Sequence(-3).to_string(), "-3");
  EXPECT_EQ(Sequence(-1).hash(), 0xFFFFFFFFu);
  EXPECT_TRUE(Sequence(4).equal_to(Sequence(4)));
}

TEST(MessageDataTest, ContainersFollowOverrides) {
  std::unordered_set<std::shared_ptr<StringMessageData>, DataHash, DataEqual> set;
  set.insert(std::make_shared<Token>("IDLE"));
  set.insert(std::make_shared<Token>("idle"));
  EXPECT_EQ(set.size(), 1u);
  EXPECT_TRUE(set.contains(std::make_shared<Token>("Idle")));
}

TEST(MessageDataTest, BlockValues) {
  Body body("body", Memory::StringBuffer::create(std::string(1234, 'x')));
  EXPECT_EQ(body.to_string(), "body (1234b)");
  Body empty("header", Memory::EmptyBuffer::get_instance());
  EXPECT_EQ(empty.to_string(), "header (0b)");
  EXPECT_EQ(empty.get_data_name(), "header");
}

TEST(MessageDataTest, BlockWithoutBufferHoldsTheEmptyOne) {
  Halcyra::Test::LogCapture::install(true);
  Body body("body", nullptr);
  EXPECT_EQ(body.get_buffer(), Memory::EmptyBuffer::get_instance());
  EXPECT_EQ(body.to_string(), "body (0b)");
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("MIREL_MEMORY_IS_BUFFER (buffer)", G_LOG_LEVEL_CRITICAL));
}
