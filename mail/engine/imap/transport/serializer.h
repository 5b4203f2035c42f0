#pragma once
// Turns parameters into the bytes of one connection's outgoing stream. Pushes collect bytes in a
// chunk; a chunk is closed into the queue at every synchronizing literal and every end of command.
// A flush writes the queue through a converter stage (compression is installed there later) and
// stops in front of each synchronizing literal until the caller reports the server's go-ahead.
#include <giomm/cancellable.h>
#include <giomm/converter.h>
#include <giomm/converteroutputstream.h>
#include <giomm/outputstream.h>
#include <glibmm/error.h>
#include <sigc++/signal.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/task.h"
#include "mail/engine/memory/buffer.h"
#include "mail/engine/util/midstream-converter.h"

namespace Mirel::Imap {

class Tag;

class Serializer : public std::enable_shared_from_this<Serializer> {
 public:
  // One queued chunk; a null entry in the queue marks the end of a command.
  struct SerializedData {
    std::shared_ptr<const Memory::Buffer> buffer;
    // Set for a synchronizing literal: the command it belongs to.
    std::shared_ptr<Tag> literal_data_tag;
  };

  // `outs` is never closed by the serializer.
  Serializer(std::string identifier, Glib::RefPtr<Gio::OutputStream> outs);
  ~Serializer();
  Serializer(const Serializer&) = delete;
  Serializer& operator=(const Serializer&) = delete;
  static std::shared_ptr<Serializer> create(std::string identifier, Glib::RefPtr<Gio::OutputStream> outs);

  // False, and nothing changes, when one is installed already.
  bool install_converter(const Glib::RefPtr<Gio::Converter>& converter);

  void push_ascii(char ch) { chunk_.push_back(ch); }
  void push_space() { chunk_.push_back(' '); }
  void push_nil() { chunk_.append("NIL"); }
  void push_eol() { chunk_.append("\r\n"); }
  void push_unquoted_string(std::string_view str) { chunk_.append(str); }
  // Writes nothing for a text that has no quoted form (the parameter layer sends those as literals).
  void push_quoted_string(std::string_view str);
  // The announcement ("{n}" CR LF) is already written; queues the chunk so far and then `buffer`.
  void push_synchronized_literal_data(std::shared_ptr<Tag> tag, std::shared_ptr<const Memory::Buffer> buffer);
  void push_end_of_message();

  // The tag of the first queued synchronizing literal, or null. The queue is not changed.
  std::shared_ptr<Tag> next_synchronized_message() const;
  // Drops every queued entry; the current chunk stays.
  void fast_forward_queue();
  // Drops the queued entries up to and including the end of the first queued command, so that a
  // command whose literal the server refused leaves the commands queued behind it in place.
  void drop_queued_message();

  // Writes the queue; stops in front of a synchronizing literal unless `is_synchronized` (the server
  // has given its go-ahead for the literal at the head) and returns that literal's tag, or null when
  // everything was written. One flush at a time. Raises the stream's errors; after the first, every
  // later flush raises that one again and writes nothing.
  Halcyra::Task<std::shared_ptr<Tag>> flush_async(bool is_synchronized,
                                                  Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // "ser:%s".
  std::string to_string() const;

  // Bytes a flush has handed to the stream, a piece at a time: a large literal is written in pieces
  // so that a slow link shows its progress while the literal is still going out.
  sigc::signal<void(size_t)>& signal_bytes_sent() { return bytes_sent_; }
  static constexpr size_t WRITE_PIECE = 64 * 1024;

  // Test seam and diagnostics: the queued entries and the pending chunk.
  size_t get_queue_length() const { return queue_.size(); }
  const std::string& get_current_chunk() const { return chunk_; }

 private:
  void close_chunk();
  static Halcyra::Task<std::shared_ptr<Tag>> flush_task(std::shared_ptr<Serializer> self,
                                                        bool is_synchronized,
                                                        Glib::RefPtr<Gio::Cancellable> cancellable);

  std::string identifier_;
  Glib::RefPtr<Gio::OutputStream> outs_;
  Glib::RefPtr<Stream::MidstreamConverter> midstream_;
  Glib::RefPtr<Gio::ConverterOutputStream> couts_;
  std::string chunk_;
  std::deque<std::optional<SerializedData>> queue_;
  std::optional<Glib::Error> failure_;
  sigc::signal<void(size_t)> bytes_sent_;
};

}  // namespace Mirel::Imap
