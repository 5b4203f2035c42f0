/*
 * Collects command bytes in a chunk, moves finished chunks into a queue, and writes that queue
 * through a converter stage onto the connection's stream. Literals and ends of commands are queue
 * entries of their own, so a flush can stop in front of a literal and a refused command can be
 * dropped whole. A flush that returns a tag has to be followed by another with the go-ahead, or by
 * a drop of that command.
 */
#include "mail/engine/imap/transport/serializer.h"

#include <gio/gio.h>
#include <glibmm/error.h>

#include <algorithm>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/parameter/data-format.h"
#include "mail/engine/memory/string-buffer.h"

namespace Mirel::Imap {

Serializer::Serializer(std::string identifier, Glib::RefPtr<Gio::OutputStream> outs)
    : identifier_(std::move(identifier)),
      outs_(std::move(outs)),
      midstream_(Stream::MidstreamConverter::create("Serializer")) {
  // The stage is built around midstream_ once, so a converter installed later takes effect without
  // replacing couts_.
  couts_ = Gio::ConverterOutputStream::create(outs_, midstream_);
  // Closing the stage must leave the connection's stream open.
  g_filter_output_stream_set_close_base_stream(G_FILTER_OUTPUT_STREAM(couts_->gobj()), FALSE);
}

Serializer::~Serializer() = default;

std::shared_ptr<Serializer> Serializer::create(std::string identifier, Glib::RefPtr<Gio::OutputStream> outs) {
  return std::make_shared<Serializer>(std::move(identifier), std::move(outs));
}

bool Serializer::install_converter(const Glib::RefPtr<Gio::Converter>& converter) {
  return midstream_->install(converter);
}

void Serializer::push_quoted_string(std::string_view str) {
  std::string quoted;
  if (DataFormat::convert_to_quoted(str, quoted) == DataFormat::Quoting::UNALLOWED) return;
  chunk_.append(quoted);
}

void Serializer::close_chunk() {
  // Without this check two literals in a row, or a literal right before an end marker, would queue
  // empty entries.
  if (chunk_.empty()) return;
  queue_.push_back(SerializedData{Memory::StringBuffer::create(std::move(chunk_)), nullptr});
  // A moved-from string has an unspecified value, so it is emptied explicitly before the next
  // push.
  chunk_.clear();
}

void Serializer::push_synchronized_literal_data(std::shared_ptr<Tag> tag,
                                                std::shared_ptr<const Memory::Buffer> buffer) {
  // The announcement sits in the open chunk and has to be queued ahead of the literal it
  // announces.
  close_chunk();
  queue_.push_back(SerializedData{std::move(buffer), std::move(tag)});
}

void Serializer::push_end_of_message() {
  close_chunk();
  queue_.push_back(std::nullopt);
}

std::shared_ptr<Tag> Serializer::next_synchronized_message() const {
  // The search runs past end markers, so the tag found may belong to a later command than the one
  // at the head.
  for (const auto& entry : queue_)
    if (entry && entry->literal_data_tag) return entry->literal_data_tag;
  return nullptr;
}

void Serializer::fast_forward_queue() { queue_.clear(); }

// With the queue [literal a001, CR LF, end, "a002 noop", end] this leaves ["a002 noop", end]. If
// no end marker is queued, the queue is emptied.
void Serializer::drop_queued_message() {
  while (!queue_.empty()) {
    bool end = !queue_.front().has_value();
    queue_.pop_front();
    if (end) return;
  }
}

std::string Serializer::to_string() const { return "ser:" + identifier_; }

Halcyra::Task<std::shared_ptr<Tag>> Serializer::flush_async(bool is_synchronized,
                                                            Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The task gets its own reference, so the serializer outlives a suspended write. This requires
  // that a shared_ptr already owns the object.
  return flush_task(shared_from_this(), is_synchronized, std::move(cancellable));
}

Halcyra::Task<std::shared_ptr<Tag>> Serializer::flush_task(std::shared_ptr<Serializer> self,
                                                           bool is_synchronized,
                                                           Glib::RefPtr<Gio::Cancellable> cancellable) {
  // A failed write leaves its chunk out of the queue and maybe part of it on the stream: what is
  // queued behind it would follow a command the server never saw whole, so the first failure
  // stays the answer of every later flush.
  if (self->failure_) Glib::Error::throw_exception(g_error_copy(self->failure_->gobj()));
  auto fail = [&self](GError* error) {
    // The stored error is a copy, because throw_exception takes ownership of the one passed to it.
    self->failure_.emplace(error, true);
    Glib::Error::throw_exception(error);
  };
  std::shared_ptr<Tag> result;
  self->close_chunk();
  GCancellable* c_cancellable = cancellable ? cancellable->gobj() : nullptr;
  GOutputStream* stage = G_OUTPUT_STREAM(self->couts_->gobj());
  while (!self->queue_.empty()) {
    auto& head = self->queue_.front();
    if (head && head->literal_data_tag && !is_synchronized) {
      result = head->literal_data_tag;
      break;
    }
    // Moved out before the pop, which ends the life of what head refers to; the local entry then
    // keeps the buffer alive across the awaits below.
    auto entry = std::move(head);
    self->queue_.pop_front();
    if (!entry) continue;
    auto bytes = entry->buffer->get_bytes();
    gsize size = 0;
    const void* data = g_bytes_get_data(const_cast<GBytes*>(bytes->gobj()), &size);
    MIREL_LOG_DEBUG(LoggingFlag::SERIALIZER, "[%s] %lu bytes", self->to_string().c_str(),
                    static_cast<unsigned long>(size));
    // A buffer of 150000 bytes goes out as 65536, 65536 and 18928, with one signal after each
    // piece; an empty buffer writes nothing.
    for (gsize done = 0; done < size;) {
      const char* from = static_cast<const char*>(data) + done;
      const gsize piece = std::min<gsize>(size - done, WRITE_PIECE);
      auto res = co_await Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer user_data) {
        g_output_stream_write_all_async(stage, from, piece, G_PRIORITY_DEFAULT, c_cancellable, cb, user_data);
      });
      GError* error = nullptr;
      if (!g_output_stream_write_all_finish(stage, res->gobj(), nullptr, &error)) fail(error);
      done += piece;
      self->bytes_sent_.emit(piece);
    }
    // A go-ahead covers one entry only, so a second literal in the queue stops the loop again.
    is_synchronized = false;
  }
  // Runs after a stop at a literal too, since the server can't answer an announcement it hasn't
  // received. The stage goes first, so that bytes it still holds reach outs_ before outs_ is
  // flushed.
  for (GOutputStream* stream : {stage, self->outs_->gobj()}) {
    auto res = co_await Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer user_data) {
      g_output_stream_flush_async(stream, G_PRIORITY_DEFAULT, c_cancellable, cb, user_data);
    });
    GError* error = nullptr;
    if (!g_output_stream_flush_finish(stream, res->gobj(), &error)) fail(error);
  }
  co_return result;
}

}  // namespace Mirel::Imap
