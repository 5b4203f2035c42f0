// The command writer: queued chunks, synchronizing literals that wait for the server's go-ahead.
#include <giomm/bufferedoutputstream.h>
#include <giomm/converter.h>
#include <giomm/memoryoutputstream.h>
#include <giomm/socket.h>
#include <giomm/socketconnection.h>
#include <giomm/zlibcompressor.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "common/awaiters.h"
#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/tests/wire.h"
#include "mail/engine/memory/string-buffer.h"

namespace Mirel::Imap::Test {
namespace {

// These tests queue IMAP commands in a serializer, flush it and compare both the bytes that reach
// the stream and the flush result. That result is the tag of the command now waiting for the
// server's go-ahead, or an empty string when the queue has drained. Passing true to a flush stands
// for the go-ahead having arrived. Most cases collect the output through a Wire, while the
// parameterised ones build a serializer over a stream that refuses data. The two helpers below
// make the tagged commands, with or without literals, that the cases serialize.
std::shared_ptr<Command> tagged(const std::string& tag, std::shared_ptr<Command> command) {
  command->assign_tag(Tag::create(tag));
  return command;
}

// Each text becomes one synchronizing literal, so a command splits at every one of them: {"first",
// "second"} is announced as {5} and later {6}, the byte counts of the texts.
std::shared_ptr<Command> with_literals(const std::string& tag, std::vector<std::string> texts) {
  auto command = Command::create("x-literals");
  for (auto& t : texts) command->add(LiteralParameter::create(Memory::StringBuffer::create(t)));
  return tagged(tag, command);
}

// An empty queue and an empty string differ: the first produces no bytes, the second must still
// appear on the wire as a pair of quotes.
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
  // Two commands make four queue entries, and a single flush empties them all because neither
  // holds a literal.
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
  // The waiting command is known from the queue before anything is flushed, and a004 behind it
  // does not hide it.
  EXPECT_EQ(w.ser->next_synchronized_message()->get_ascii(), "a003");

  EXPECT_EQ(w.flush(false), "a003");
  EXPECT_EQ(w.written(), "a003 x-literals {5}\r\n");
  // Without the go-ahead nothing more leaves.
  EXPECT_EQ(w.flush(false), "a003");
  EXPECT_EQ(w.written(), "a003 x-literals {5}\r\n");

  // One go-ahead releases one literal: "first" leaves together with the announcement {6}, and the
  // queue stops again under the same tag.
  EXPECT_EQ(w.flush(true), "a003");
  EXPECT_EQ(w.written(), "a003 x-literals {5}\r\nfirst {6}\r\n");
  // The second go-ahead frees the last literal, and a004, which needs none, follows in the same
  // flush.
  EXPECT_EQ(w.flush(true), "");
  EXPECT_EQ(w.written(), "a003 x-literals {5}\r\nfirst {6}\r\nsecond\r\na004 noop\r\n");
  EXPECT_EQ(w.ser->next_synchronized_message(), nullptr);
}

TEST(Serializer, GoAheadForAChunkStopsAtTheNextLiteral) {
  Wire w;
  tagged("a001", Command::create("noop"))->serialize(*w.ser, Tag::create("a001"));
  auto cmd = with_literals("a002", {"z"});
  cmd->serialize(*w.ser, cmd->get_tag());
  // The go-ahead is given while a plain command heads the queue. It must not carry over to the
  // literal behind it, so "z" stays queued after its announcement {1}.
  EXPECT_EQ(w.flush(true), "a002");
  EXPECT_EQ(w.written(), "a001 noop\r\na002 x-literals {1}\r\n");
}

TEST(Serializer, FastForwardDropsTheRefusedLiteralAndWhatFollows) {
  Wire w;
  auto cmd = with_literals("a005", {"secret\n"});
  cmd->serialize(*w.ser, cmd->get_tag());
  tagged("a006", Command::create("noop"))->serialize(*w.ser, Tag::create("a006"));
  EXPECT_EQ(w.flush(), "a005");
  // Stands for the server's refusal of the literal. The seven bytes of "secret\n" and the already
  // queued a006 are both discarded, so even a flush with the go-ahead adds nothing.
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
  // A second converter is turned down even though it is a separate object of the same kind; the
  // first stays in use.
  EXPECT_FALSE(w.ser->install_converter(Gio::ZlibCompressor::create(Gio::ZLIB_COMPRESSOR_FORMAT_RAW, -1)));
  tagged("a001", Command::create("noop"))->serialize(*w.ser, Tag::create("a001"));
  EXPECT_EQ(w.flush(), "");
  // Deflated bytes, not the plain line.
  EXPECT_FALSE(w.written().empty());
  EXPECT_EQ(w.written().find("noop"), std::string::npos);
  EXPECT_EQ(w.ser->to_string(), "ser:0001");
}

// Output streams that refuse what is written to them.
struct BrokenStreamCase {
  const char* name;
  // A factory rather than a stream, so that each stream is created inside the running test, after
  // Gio::init().
  std::function<Glib::RefPtr<Gio::OutputStream>()> make;
  GQuark domain;
  int code;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of a dump of its bytes.
void PrintTo(const BrokenStreamCase& c, std::ostream* os) { *os << c.name; }

class SerializerWriteFailures : public ::testing::TestWithParam<BrokenStreamCase> {};

// Every flush raises the stream's error, the later ones too: none of them reports the literal
// whose announcement was lost as waiting for a go-ahead.
TEST_P(SerializerWriteFailures, EveryFlushAfterAFailedWriteRaisesTheStreamsError) {
  Gio::init();
  auto ser = Serializer::create("0001", GetParam().make());
  auto cmd = with_literals("a001", {"secret"});
  cmd->serialize(*ser, cmd->get_tag());
  tagged("a002", Command::create("noop"))->serialize(*ser, Tag::create("a002"));
  // The first flush meets the stream's error. The second must raise it again instead of returning
  // a001 as waiting, and the third shows that a go-ahead does not get past it either.
  for (bool synchronized : {false, false, true}) {
    try {
      Halcyra::Test::run_task(ser->flush_async(synchronized));
      ADD_FAILURE() << "flush (synchronized " << synchronized << ") succeeded";
    } catch (const Glib::Error& e) {
      EXPECT_EQ(e.domain(), GetParam().domain) << e.what();
      EXPECT_EQ(e.code(), GetParam().code) << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SerializerWriteFailures,
    ::testing::Values(
        BrokenStreamCase{"FixedSizeMemoryStreamThatIsFull",
                         [] {
                           // Static because the stream keeps writing into this buffer after the
                           // lambda has returned. With no realloc function it cannot grow, and the
                           // announcement line of a001 is longer than four bytes.
                           static char room[4];
                           return Gio::MemoryOutputStream::create(room, sizeof room, nullptr, nullptr);
                         },
                         G_IO_ERROR, G_IO_ERROR_NO_SPACE},
        BrokenStreamCase{"ClosedStream",
                         [] {
                           auto out = Gio::MemoryOutputStream::create(nullptr, 0, g_realloc, g_free);
                           // Closed before the serializer sees it, so the very first write is
                           // refused.
                           out->close();
                           return out;
                         },
                         G_IO_ERROR, G_IO_ERROR_CLOSED},
        // As a connection writes: buffered, so the failure comes from the flush, not the write.
        BrokenStreamCase{"BufferedSocketWhosePeerIsGone",
                         [] {
                           int fds[2];
                           EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
                           // With the other end closed, sending on fds[0] gives a broken pipe.
                           close(fds[1]);
                           // The socket takes over fds[0], which is therefore not closed here.
                           // conn itself is a local, so the buffered stream has to hold a
                           // reference of its own to keep the connection open.
                           auto conn = Gio::SocketConnection::create(Gio::Socket::create_from_fd(fds[0]));
                           auto out = Gio::BufferedOutputStream::create(conn->get_output_stream());
                           // The connection closes its streams when it goes.
                           g_object_set_data_full(G_OBJECT(out->gobj()), "connection", conn->gobj_copy(),
                                                  g_object_unref);
                           return out;
                         },
                         G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE}));

// A write that fails once without breaking the stream (here a cancelled one): the command's first
// chunk is lost, so what is queued behind it must not go out as if it had been sent.
TEST(Serializer, NothingIsWrittenAfterAFailedWrite) {
  Wire w;
  auto cmd = with_literals("a001", {"secret"});
  cmd->serialize(*w.ser, cmd->get_tag());
  tagged("a002", Command::create("noop"))->serialize(*w.ser, Tag::create("a002"));
  auto cancelled = Gio::Cancellable::create();
  // Cancelled before the flush starts, so the failure does not depend on timing.
  cancelled->cancel();
  EXPECT_THROW(Halcyra::Test::run_task(w.ser->flush_async(false, cancelled)), Glib::Error);
  // These flushes are not given the cancelled object, yet they must report the cancellation: the
  // serializer has to remember its first error.
  for (bool synchronized : {false, true}) {
    try {
      w.flush(synchronized);
      ADD_FAILURE() << "flush (synchronized " << synchronized << ") after the failure succeeded";
    } catch (const Glib::Error& e) {
      EXPECT_TRUE(Halcyra::is_cancelled(e)) << e.what();
    }
  }
  // Neither the announcement nor a002 may appear, even after a flush with the go-ahead.
  EXPECT_EQ(w.written(), "");
}

}  // namespace
}  // namespace Mirel::Imap::Test
