/*
 * Checks the memory buffers in two ways: a table of factories runs the same texts through the
 * conversions of four kinds, and separate tests then cover what is particular to each kind.
 * Several tests compare addresses as well as content, because lending memory without a copy is
 * part of the behaviour being checked. The last test expects a process to die for each broken
 * precondition.
 */
#include <giomm/init.h>
#include <giomm/memoryoutputstream.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "mail/engine/memory/byte-buffer.h"
#include "mail/engine/memory/empty-buffer.h"
#include "mail/engine/memory/growable-buffer.h"
#include "mail/engine/memory/offset-buffer.h"
#include "mail/engine/memory/string-buffer.h"

using namespace Mirel::Memory;

namespace {

// Borrows the text's memory, so the span must not outlive the string behind it. A literal passed
// here loses its NUL, since string_view counts only the characters before it.
std::span<const uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string content(const Glib::RefPtr<const Glib::Bytes>& bytes) {
  gsize size = 0;
  auto data = static_cast<const char*>(bytes->get_data(size));
  // GLib can give a null pointer for an empty block, so "" stands in for it; the explicit size
  // keeps any NUL bytes in the result.
  return std::string(data ? data : "", size);
}

std::string content(std::span<const uint8_t> span) {
  return std::string(reinterpret_cast<const char*>(span.data()), span.size());
}

// gtest builds a new fixture for each test, so Gio::init() runs before every one; the stream and
// wrapped GLib types used below need it.
class BufferTest : public ::testing::Test {
 protected:
  void SetUp() override { Gio::init(); }
};

// Every kind holding the same bytes must give the same answers through the generic conversions.
struct Kind {
  const char* name;
  // Returns the base type, so the table test reaches each kind through Buffer's virtual methods.
  std::function<std::shared_ptr<Buffer>(std::string_view)> make;
};

const Kind kinds[] = {
    {"byte", [](std::string_view s) { return ByteBuffer::create(as_bytes(s), s.size()); }},
    {"string", [](std::string_view s) { return StringBuffer::create(std::string(s)); }},
    {"growable",
     [](std::string_view s) {
       auto b = GrowableBuffer::create();
       b->append(as_bytes(s));
       return b;
     }},
    {"offset",
     [](std::string_view s) {
       std::string padded = "xyz" + std::string(s);
       // The view starts after the three bytes of "xyz", so it should equal the plain text. The
       // padded string dies when this lambda returns, so the test also depends on the byte buffer
       // having its own copy.
       return OffsetBuffer::create(ByteBuffer::create(as_bytes(padded), padded.size()), 3);
     }},
};

// Crosses every kind with every text. The cases are plain ASCII, a NUL in the middle, valid
// multi-byte UTF-8, and a lead byte with nothing after it, which is invalid and so converts to ""
// as UTF-8 while the raw string keeps it.
TEST_F(BufferTest, EveryKindConvertsAlike) {
  struct Case {
    std::string text;
    std::string as_string;
    std::string valid_utf8;
  } cases[] = {
      {"hello", "hello", "hello"},
      {std::string("he\0llo", 6), "he", "he"},
      {"gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"},
      {"bad \xc3", "bad \xc3", ""},
  };
  for (const auto& kind : kinds) {
    for (const auto& c : cases) {
      // StringBuffer's to_string() returns the whole string, all 6 bytes of "he\0llo", where the
      // other kinds stop at the NUL and give "he", so this pair has no common answer.
      if (std::string_view(kind.name) == "string" && c.text.find('\0') != std::string::npos) continue;
      SCOPED_TRACE(std::string(kind.name) + ": " + c.as_string);
      auto buffer = kind.make(c.text);
      EXPECT_EQ(buffer->get_size(), c.text.size());
      EXPECT_EQ(content(buffer->get_bytes()), c.text);
      auto array = buffer->get_uint8_array();
      EXPECT_EQ(std::string(array.begin(), array.end()), c.text);
      auto byte_array = buffer->get_byte_array();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(byte_array->get_data()), byte_array->size()), c.text);
      EXPECT_EQ(buffer->to_string(), c.as_string);
      EXPECT_EQ(buffer->get_valid_utf8(), c.valid_utf8);

      auto stream = buffer->get_input_stream();
      // Larger than any text in the table, so read_all() stops at the end of the stream and got is
      // the full content length.
      char read[64] = {};
      gsize got = 0;
      stream->read_all(read, sizeof read, got);
      EXPECT_EQ(std::string(read, got), c.text);

      // A cross-cast between two unrelated bases of the same object; it gives null if a kind does
      // not implement the lending interface, and the ASSERT then stops the test before the pointer
      // is used.
      auto* lender = dynamic_cast<UnownedBytesBuffer*>(buffer.get());
      ASSERT_NE(lender, nullptr);
      EXPECT_EQ(content(lender->to_unowned_uint8_array()), c.text);
    }
  }
}

TEST_F(BufferTest, GrowableStartsEmpty) {
  auto b = GrowableBuffer::create();
  // Only the terminator is stored at this point, and get_size() subtracts it: 1 - 1 = 0.
  EXPECT_EQ(b->get_size(), 0u);
  EXPECT_STREQ(b->to_unowned_string(), "");
  EXPECT_EQ(b->get_bytes()->get_size(), 0u);
  EXPECT_EQ(b->to_unowned_uint8_array().size(), 0u);
  // Freezing and thawing again keeps the terminator.
  b->append(as_bytes("x"));
  EXPECT_STREQ(b->to_unowned_string(), "x");
}

TEST_F(BufferTest, GrowableAppendsAndLends) {
  auto b = GrowableBuffer::create();
  b->append(as_bytes("ab"));
  // An empty append must neither add a byte nor disturb the terminator between the two real ones.
  b->append(as_bytes(""));
  b->append(as_bytes("cd"));
  EXPECT_EQ(b->get_size(), 4u);
  EXPECT_EQ(b->get_allocated_size(), 4u);
  EXPECT_STREQ(b->to_unowned_string(), "abcd");
  EXPECT_EQ(b->to_unowned_uint8_array().size(), 4u);
  EXPECT_EQ(b->to_string(), "abcd");
}

TEST_F(BufferTest, GrowableAllocateThenTrim) {
  auto b = GrowableBuffer::create();
  b->append(as_bytes("head:"));
  // Asks for far more than is filled, so trim() has to give back 4086 of the 4096 bytes and leave
  // 5 + 10 = 15.
  auto slice = b->allocate(4096);
  ASSERT_EQ(slice.size(), 4096u);
  std::memcpy(slice.data(), "0123456789", 10);
  b->trim(slice, 10);
  EXPECT_EQ(b->get_size(), 15u);
  // Comparing as a C string shows that the terminator moved to directly after the last filled
  // byte.
  EXPECT_STREQ(b->to_unowned_string(), "head:0123456789");
  // A fully used allocation leaves nothing to trim.
  auto more = b->allocate(2);
  std::memcpy(more.data(), "!!", 2);
  b->trim(more, 2);
  EXPECT_EQ(content(b->get_bytes()), "head:0123456789!!");
}

// Holding first across the later changes forces the buffer to copy before it writes, so the old
// block still reads "abc" while the buffer itself grows to nine bytes.
TEST_F(BufferTest, GrowableKeepsHandedOutBlocks) {
  auto b = GrowableBuffer::create();
  b->append(as_bytes("abc"));
  // Only the address is kept, for the comparison below; the append that follows ends the loan.
  auto lent = b->to_unowned_uint8_array().data();
  auto first = b->get_bytes();
  // Freezing hands the array's own memory out.
  gsize first_size = 0;
  EXPECT_EQ(static_cast<const uint8_t*>(first->get_data(first_size)), lent);
  b->append(as_bytes("def"));
  auto slice = b->allocate(3);
  std::memcpy(slice.data(), "ghi", 3);
  b->trim(slice, 3);
  EXPECT_EQ(content(first), "abc");
  EXPECT_EQ(content(b->get_bytes()), "abcdefghi");
  EXPECT_STREQ(b->to_unowned_string(), "abcdefghi");
}

TEST_F(BufferTest, ByteBufferTakesMemoryOver) {
  std::vector<uint8_t> data = {'a', 'b', 'c', 'd', 'e', 'f'};
  // Moving the vector keeps its storage in place, so the same address afterwards proves that
  // nothing was copied. Size counts the 4 filled bytes, allocated size all 6.
  const uint8_t* raw = data.data();
  auto taken = ByteBuffer::create_take(std::move(data), 4);
  EXPECT_EQ(taken->get_size(), 4u);
  EXPECT_EQ(taken->get_allocated_size(), 6u);
  EXPECT_EQ(taken->to_unowned_uint8_array().data(), raw);
  EXPECT_EQ(taken->to_string(), "abcd");

  auto array = Glib::ByteArray::create();
  array->append(reinterpret_cast<const guint8*>("hello"), 5);
  const guint8* array_data = array->get_data();
  auto from_array = ByteBuffer::create_from_byte_array(array);
  // The array is left empty because its memory now belongs to the buffer.
  EXPECT_EQ(array->size(), 0u);
  EXPECT_EQ(from_array->to_unowned_uint8_array().data(), array_data);
  EXPECT_EQ(from_array->get_allocated_size(), 5u);

  auto copied = ByteBuffer::create(as_bytes("xyz123"), 3);
  EXPECT_EQ(copied->to_string(), "xyz");
  // Unlike the taken vector, a copy holds just the filled bytes: 3 of the 6 passed in.
  EXPECT_EQ(copied->get_allocated_size(), 3u);
  // The block is shared, not remade.
  EXPECT_EQ(copied->get_bytes()->gobj(), copied->get_bytes()->gobj());
}

TEST_F(BufferTest, ByteBufferFromClosedMemoryStream) {
  auto mouts = Gio::MemoryOutputStream::create();
  gsize written = 0;
  mouts->write_all("streamed", 8, written);
  // The stream has to be closed before its memory can be taken; an open one ends the process, as
  // the death test below shows.
  mouts->close();
  auto b = ByteBuffer::create_from_memory_output_stream(mouts);
  EXPECT_EQ(b->to_string(), "streamed");
  EXPECT_EQ(b->get_allocated_size(), 8u);
}

TEST_F(BufferTest, OffsetBuffer) {
  auto inner = ByteBuffer::create(as_bytes("01234"), 5);
  auto b = OffsetBuffer::create(inner, 2);
  EXPECT_EQ(b->get_size(), 3u);
  EXPECT_EQ(b->to_string(), "234");
  EXPECT_EQ(b->get_bytes()->gobj(), b->get_bytes()->gobj());
  // The view shares the inner block's memory.
  EXPECT_EQ(b->to_unowned_uint8_array().data(), inner->to_unowned_uint8_array().data() + 2);

  // Covers an offset exactly at the end of the 5 bytes, one past it and one far beyond; all must
  // give an empty view rather than a wrapped size.
  for (uint64_t past : {5, 6, 100}) {
    auto empty = OffsetBuffer::create(inner, past);
    EXPECT_EQ(empty->get_size(), 0u);
    EXPECT_EQ(empty->get_bytes()->get_size(), 0u);
    EXPECT_EQ(empty->to_string(), "");
  }
}

TEST_F(BufferTest, EmptyBufferIsOneObject) {
  auto a = EmptyBuffer::get_instance();
  EXPECT_EQ(a, EmptyBuffer::get_instance());
  EXPECT_EQ(a->get_size(), 0u);
  EXPECT_EQ(a->get_allocated_size(), 0u);
  EXPECT_STREQ(a->to_unowned_string(), "");
  EXPECT_EQ(a->to_unowned_uint8_array().size(), 0u);
  EXPECT_EQ(a->to_unowned_byte_array()->size(), 0u);
  EXPECT_EQ(a->to_string(), "");
}

TEST_F(BufferTest, StringBufferLendsItsString) {
  auto valid = StringBuffer::create("text");
  // Both sides are const char*, so this compares addresses: valid text is lent from the same
  // memory, not copied.
  EXPECT_EQ(valid->get_unowned_valid_utf8(), valid->to_unowned_string());
  EXPECT_EQ(valid->get_bytes()->gobj(), valid->get_bytes()->gobj());
  EXPECT_EQ(valid->get_bytes()->get_size(), 4u);
  // The byte 0xff never occurs in UTF-8, so the checked getters give "" while to_string() still
  // returns the raw bytes.
  auto invalid = StringBuffer::create("a\xff");
  EXPECT_STREQ(invalid->get_unowned_valid_utf8(), "");
  EXPECT_EQ(invalid->get_valid_utf8(), "");
  EXPECT_EQ(invalid->to_string(), "a\xff");
}

using BufferDeathTest = BufferTest;

// Each statement runs in a child process, whose error output must match the pattern. The pattern
// is a regular expression, hence the escaped parentheses in one of them. The "threadsafe" style
// starts the test binary afresh for each child instead of continuing from a fork, which matters
// once GLib may have started threads.
TEST_F(BufferDeathTest, BrokenPreconditionsEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ByteBuffer::create(as_bytes("ab"), 3), "filled <= data.length");
  EXPECT_DEATH(ByteBuffer::create_take(std::vector<uint8_t>(2), 3), "filled <= data.length");
  EXPECT_DEATH(ByteBuffer::create_from_memory_output_stream(Gio::MemoryOutputStream::create()),
               "mouts.is_closed\\(\\)");
  EXPECT_DEATH(
      {
        auto b = GrowableBuffer::create();
        auto slice = b->allocate(4);
        b->trim(slice, 5);
      },
      "filled_bytes <= allocation.length");
  // Handing out a block between allocate() and trim() freezes the buffer, so trim() no longer has
  // a growable array to shorten.
  EXPECT_DEATH(
      {
        auto b = GrowableBuffer::create();
        auto slice = b->allocate(4);
        b->get_bytes();
        b->trim(slice, 2);
      },
      "byte_array != null");
  // The cast comes before the addition, so the sum is done in size_t and does not overflow int.
  EXPECT_DEATH(GrowableBuffer::create()->allocate(size_t(INT32_MAX) + 1), "requested_bytes");
}

}  // namespace
