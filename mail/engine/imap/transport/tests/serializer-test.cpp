// The command writer: queued chunks, synchronizing literals that wait for the server's go-ahead.
#include <giomm/converter.h>
#include <giomm/zlibcompressor.h>
#include <gtest/gtest.h>

#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/tests/wire.h"
#include "mail/engine/memory/string-buffer.h"

namespace Mirel::Imap::Test {
namespace {

std::shared_ptr<Command> tagged(const std::string& tag, std::shared_ptr<Command> command) {
  command->assign_tag(Tag::create(tag));
  return command;
}

std::shared_ptr<Command> with_literals(const std::string& tag, std::vector<std::string> texts) {
  auto command = Command::create("x-literals");
  for (auto& t : texts) command->add(LiteralParameter::create(Memory::StringBuffer::create(t)));
  return tagged(tag, command);
}

TEST(Serializer, EmptyFlushWritesNothing) {
  Wire w;
  EXPECT_EQ(w.flush(), "");
  EXPECT_EQ(w.written(), "");
  w.ser->push_quoted_string("");
  EXPECT_EQ(w.flush(), "");
  EXPECT_EQ(w.written(), "\"\"");
}

TEST(Serializer, CommandsQueuedBetweenFlushesLeaveTogether) {
  Wire w;
  tagged("a001", Command::create("noop"))->serialize(*w.ser, Tag::create("a001"));
  tagged("a002", Command::create("select", {"INBOX"}))->serialize(*w.ser, Tag::create("a002"));
  EXPECT_EQ(w.ser->get_queue_length(), 4u);
  EXPECT_EQ(w.flush(), "");
  EXPECT_EQ(w.written(), "a001 noop\r\na002 select INBOX\r\n");
  EXPECT_EQ(w.ser->get_queue_length(), 0u);
}

TEST(Serializer, EachLiteralWaitsForItsGoAhead) {
  Wire w;
  auto cmd = with_literals("a003", {"first", "second"});
  cmd->serialize(*w.ser, cmd->get_tag());
  tagged("a004", Command::create("noop"))->serialize(*w.ser, Tag::create("a004"));
  EXPECT_EQ(w.ser->next_synchronized_message()->get_ascii(), "a003");

  EXPECT_EQ(w.flush(false), "a003");
  EXPECT_EQ(w.written(), "a003 x-literals {5}\r\n");
  // Without the go-ahead nothing more leaves.
  EXPECT_EQ(w.flush(false), "a003");
  EXPECT_EQ(w.written(), "a003 x-literals {5}\r\n");

  EXPECT_EQ(w.flush(true), "a003");
  EXPECT_EQ(w.written(), "a003 x-literals {5}\r\nfirst {6}\r\n");
  EXPECT_EQ(w.flush(true), "");
  EXPECT_EQ(w.written(), "a003 x-literals {5}\r\nfirst {6}\r\nsecond\r\na004 noop\r\n");
  EXPECT_EQ(w.ser->next_synchronized_message(), nullptr);
}

TEST(Serializer, GoAheadForAChunkStopsAtTheNextLiteral) {
  Wire w;
  tagged("a001", Command::create("noop"))->serialize(*w.ser, Tag::create("a001"));
  auto cmd = with_literals("a002", {"z"});
  cmd->serialize(*w.ser, cmd->get_tag());
  EXPECT_EQ(w.flush(true), "a002");
  EXPECT_EQ(w.written(), "a001 noop\r\na002 x-literals {1}\r\n");
}

TEST(Serializer, FastForwardDropsTheRefusedLiteralAndWhatFollows) {
  Wire w;
  auto cmd = with_literals("a005", {"secret\n"});
  cmd->serialize(*w.ser, cmd->get_tag());
  tagged("a006", Command::create("noop"))->serialize(*w.ser, Tag::create("a006"));
  EXPECT_EQ(w.flush(), "a005");
  w.ser->fast_forward_queue();
  EXPECT_EQ(w.ser->next_synchronized_message(), nullptr);
  EXPECT_EQ(w.flush(true), "");
  EXPECT_EQ(w.written(), "a005 x-literals {7}\r\n");
  // Later commands go out normally.
  tagged("a007", Command::create("noop"))->serialize(*w.ser, Tag::create("a007"));
  EXPECT_EQ(w.flush(), "");
  EXPECT_EQ(w.written(), "a005 x-literals {7}\r\na007 noop\r\n");
}

TEST(Serializer, ConverterIsInstalledOnce) {
  Wire w;
  auto deflate = Gio::ZlibCompressor::create(Gio::ZLIB_COMPRESSOR_FORMAT_RAW, -1);
  EXPECT_TRUE(w.ser->install_converter(deflate));
  EXPECT_FALSE(w.ser->install_converter(Gio::ZlibCompressor::create(Gio::ZLIB_COMPRESSOR_FORMAT_RAW, -1)));
  tagged("a001", Command::create("noop"))->serialize(*w.ser, Tag::create("a001"));
  EXPECT_EQ(w.flush(), "");
  // Deflated bytes, not the plain line.
  EXPECT_FALSE(w.written().empty());
  EXPECT_EQ(w.written().find("noop"), std::string::npos);
  EXPECT_EQ(w.ser->to_string(), "ser:0001");
}

}  // namespace
}  // namespace Mirel::Imap::Test
