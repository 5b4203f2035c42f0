/*
 * Turns the byte stream of an IMAP connection into RootParameters, one per response, and announces
 * them by signal. read_loop() alternates read_more(), which fills buffer_, with process_buffer(),
 * which cuts it at CR LF for process_line() or passes counted literal bytes to process_block().
 * Both drive one state machine: issue() runs transition(), whose handlers collect bytes in text_,
 * record tokens in tokens_ and return the next state. process_line() also takes common tokens by
 * shortcuts, which have to leave the same tokens and state as the handlers would. When a response
 * ends, flush_params() packs it with deliver(), clears the shared state with reset_line() and
 * emits it. Reading starts with start_async(), and a failed or closed object cannot be started
 * again.
 */
#include "mail/engine/imap/transport/deserializer.h"

#include <gio/gio.h>
#include <giomm/error.h>

#include <algorithm>
#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/parameter/data-format.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/number-parameter.h"
#include "mail/engine/imap/parameter/parameter-arena.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/imap/parameter/root-parameters.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"
#include "mail/engine/imap/response/response-code.h"
#include "mail/engine/imap/response/status.h"
#include "mail/engine/memory/growable-buffer.h"
#include "mail/engine/nonblocking/semaphore.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {

namespace {

using S = Deserializer::State;
using E = Deserializer::Event;

constexpr unsigned st(S s) { return static_cast<unsigned>(s); }
constexpr unsigned ev(E e) { return static_cast<unsigned>(e); }

// How much one read asks of the stream.
constexpr size_t READ_SIZE = 64 * 1024;

// Bytes an atom collects without a table dispatch: everything but control bytes, the atom
// specials, "[" (a body section may start), "\" (a flag may start) and the context's terminator.
struct ByteClasses {
  // The closing byte differs by context, so callers pick the table from terminator_: the list
  // table while ")" closes, the code table while "]" does.
  std::array<bool, 256> plain_atom_in_list{};
  std::array<bool, 256> plain_atom_in_code{};
  // NUL, CR and LF stop a run although they do not end the string, so that they can be left out of
  // the value.
  std::array<bool, 256> plain_quoted{};
  // A run halts at "]" or ">" because either one moves the machine to
  // PARTIAL_BODY_ATOM_TERMINATING, where a space or the context's terminator ends the atom.
  std::array<bool, 256> plain_body_section{};
  // What a tag collects: neither a tag special nor the space that ends it.
  std::array<bool, 256> plain_tag{};
  // Atom specials with the exceptions space and the terminator, one table per terminator.
  std::array<bool, 256> special_in_list{};
  std::array<bool, 256> special_in_code{};
  ByteClasses() {
    for (int b = 0; b < 256; ++b) {
      // Where char is signed, values above 127 turn negative here; lookups therefore index these
      // tables through unsigned char.
      char ch = static_cast<char>(b);
      bool plain = !DataFormat::is_atom_special(ch) && ch != '[' && ch != '\\';
      plain_atom_in_list[b] = plain && ch != ')';
      plain_atom_in_code[b] = plain && ch != ']';
      plain_quoted[b] = ch != '\\' && ch != '"' && ch != '\0' && ch != '\r' && ch != '\n';
      plain_body_section[b] = ch != '>' && ch != ']' && ch != '\0';
      plain_tag[b] = !DataFormat::is_tag_special(ch, {" +", 2}) && ch != ' ';
      // Space and the terminator are excepted because they end a token and have their own branches
      // in on_atom_char() and on_system_flag_char(). A byte still marked special is dropped there
      // without ending the token.
      special_in_list[b] = DataFormat::is_atom_special(ch, {" )", 2});
      special_in_code[b] = DataFormat::is_atom_special(ch, {" ]", 2});
    }
  }
};

// Filled during static initialisation and constant afterwards, so a lookup in the byte loops needs
// no first-use check.
const ByteClasses BYTE_CLASSES;

const ByteClasses& byte_classes() { return BYTE_CLASSES; }

// The run of ordinary quoted-string bytes from `from`: the bulk of an envelope's bytes, so sixteen
// are looked at a time where the processor allows.
[[gnu::always_inline]] inline size_t plain_quoted_length(const char* p, size_t from, size_t to) {
  size_t j = from;
#ifdef __SSE2__
  // These five bytes must stay the ones plain_quoted excludes, or the result would depend on where
  // in the string a byte falls.
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), nul = _mm_setzero_si128(),
                cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  // Whole blocks only, so no load reads past `to`; the table loop below finishes the last bytes,
  // fewer than sixteen of them.
  while (j + 16 <= to) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
        _mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    const int mask = _mm_movemask_epi8(hit);
    // The lowest set bit is the first stopping byte. With a quote at the sixth byte of the second
    // block, j is from + 16 and the bit is 5, which gives a run of 21.
    if (mask != 0) return j + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) - from;
    j += 16;
  }
#endif
  const auto& plain = byte_classes().plain_quoted;
  while (j < to && plain[static_cast<unsigned char>(p[j])]) ++j;
  return j - from;
}

// NumberParameter::is_ascii_numeric, which most atoms fail at their first byte.
bool is_number(std::string_view text) {
  // Empty text gets a first byte that fails the test below, so it counts as no number.
  const char first = text.empty() ? 'x' : text[0];
  if (first != '-' && (first < '0' || first > '9')) return false;
  return NumberParameter::is_ascii_numeric(text);
}

// Returns a length, not an index: zero means the byte at `from` itself is outside the table's
// class and has to be handled singly.
size_t run_length(const std::array<bool, 256>& table, const char* p, size_t from, size_t to) {
  size_t j = from;
  while (j < to && table[static_cast<unsigned char>(p[j])]) ++j;
  return j - from;
}

// Indexed by the numeric value of State, so an entry's position has to match the enumerator it
// names.
constexpr const char* STATE_NAMES[] = {
    "MIREL_IMAP_DESERIALIZER_STATE_TAG",
    "MIREL_IMAP_DESERIALIZER_STATE_START_PARAM",
    "MIREL_IMAP_DESERIALIZER_STATE_ATOM",
    "MIREL_IMAP_DESERIALIZER_STATE_SYSTEM_FLAG",
    "MIREL_IMAP_DESERIALIZER_STATE_QUOTED",
    "MIREL_IMAP_DESERIALIZER_STATE_QUOTED_ESCAPE",
    "MIREL_IMAP_DESERIALIZER_STATE_PARTIAL_BODY_ATOM",
    "MIREL_IMAP_DESERIALIZER_STATE_PARTIAL_BODY_ATOM_TERMINATING",
    "MIREL_IMAP_DESERIALIZER_STATE_LITERAL",
    "MIREL_IMAP_DESERIALIZER_STATE_LITERAL_DATA_BEGIN",
    "MIREL_IMAP_DESERIALIZER_STATE_LITERAL_DATA",
    "MIREL_IMAP_DESERIALIZER_STATE_FAILED",
    "MIREL_IMAP_DESERIALIZER_STATE_CLOSED",
    "MIREL_IMAP_DESERIALIZER_STATE_COUNT",
};
constexpr const char* EVENT_NAMES[] = {
    "MIREL_IMAP_DESERIALIZER_EVENT_CHAR",  "MIREL_IMAP_DESERIALIZER_EVENT_EOL",
    "MIREL_IMAP_DESERIALIZER_EVENT_DATA",  "MIREL_IMAP_DESERIALIZER_EVENT_EOS",
    "MIREL_IMAP_DESERIALIZER_EVENT_ERROR", "MIREL_IMAP_DESERIALIZER_EVENT_COUNT",
};

}  // namespace

const char* Deserializer::state_to_string(State state) { return STATE_NAMES[st(state)]; }

const char* Deserializer::event_to_string(Event event) { return EVENT_NAMES[ev(event)]; }

Deserializer::Deserializer(std::string identifier, Glib::RefPtr<Gio::InputStream> ins)
    : identifier_(std::move(identifier)),
      ins_(std::move(ins)),
      midstream_(Stream::MidstreamConverter::create("Deserializer")),
      closed_(Nonblocking::Semaphore::create()) {
  // The root token has to exist before a byte is fed, because add_token() writes to
  // tokens_[parent_].
  reset_line();
  cins_ = Gio::ConverterInputStream::create(ins_, midstream_);
  // Closing the stage must leave the connection's stream open.
  g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(cins_->gobj()), FALSE);
}

Deserializer::~Deserializer() = default;

// Grows to at least twice the old capacity, so repeated appends stay cheap. With 4000 bytes used
// of 4096 and 200 more wanted, the new capacity is max(4200, 8192, 4096) = 8192. The test of data_
// makes the first call allocate even when nothing is asked for.
void Deserializer::Text::reserve_more(size_t more) {
  if (size_ + more <= capacity_ && data_) return;
  const size_t capacity = std::max({size_ + more, capacity_ * 2, size_t(4096)});
  auto data = std::make_unique<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void Deserializer::Text::release() {
  data_.reset();
  size_ = capacity_ = 0;
}

// Runs at construction and after a delivered response, not after each line: a response with a
// literal spans several lines, and its tokens, text and counters have to last across them.
void Deserializer::reset_line() {
  // A huge line's room is given back rather than kept for every line after it.
  if (text_.capacity() > 1024 * 1024) text_.release();
  if (tokens_.capacity() > 64 * 1024) std::vector<Detail::Token>().swap(tokens_);
  tokens_.clear();
  // Token 0 is the root list. It has no children yet, and its end of 1 is the index just after its
  // last descendant.
  tokens_.push_back(Detail::Token{0, 0, 1, Detail::TokenKind::LIST});
  text_.clear();
  collected_from_ = 0;
  // open_ is the stack of open lists by token index, with the root at the bottom. close_context()
  // refuses to pop that last entry, so back() is valid there.
  open_.assign(1, 0);
  parent_ = 0;
  literals_.clear();
  terminator_ = ')';
  depth_ = 0;
  parameters_ = 0;
  not_resp_text_size_ = -1;
  response_length_ = 0;
}

// Appends a token under the open list. Its end is set to the next index, which is right for a
// leaf; a list gets its real end when it is closed.
inline void Deserializer::add_token(Detail::TokenKind kind, uint32_t offset, uint32_t size) {
  const auto index = static_cast<uint32_t>(tokens_.size());
  tokens_.push_back(Detail::Token{offset, size, index + 1, kind});
  // Taken after push_back(), since growing the vector would leave an earlier reference dangling.
  auto& parent = tokens_[parent_];
  // The first three children of the root are remembered by index so that take_resp_text() and
  // literal_is_body() find the tag, the status word or "FETCH" without walking the tree.
  if (depth_ == 0 && parent.size < 3) root_children_[parent.size] = index;
  ++parent.size;
}

namespace {

struct LiteralBlock {
  std::shared_ptr<const Memory::Buffer>* items;
  size_t count;
};

// The literal pointers were built by placement new in arena memory, so their destructors have to
// be called by hand; otherwise the buffers would never be released.
void destroy_literals(void* data) {
  auto* block = static_cast<LiteralBlock*>(data);
  for (size_t i = 0; i < block->count; ++i) block->items[i].~shared_ptr();
}

}  // namespace

// Copies the working vectors into one arena, leaving them free for the next response. For "* 5
// FETCH (UID 7)" there are seven tokens: the root, "*", 5, FETCH, the list, UID and 7. The root
// has four children, and both it and the list end at 7.
std::shared_ptr<RootParameters> Deserializer::deliver() {
  // The root is never closed by close_context(), so its end is set here.
  tokens_[0].end = static_cast<uint32_t>(tokens_.size());
  // One piece for all of the line: tokens, text, literals, the line and its root.
  const size_t bytes = tokens_.size() * sizeof(Detail::Token) + text_.size() + 1 +
                       literals_.size() * sizeof(std::shared_ptr<const Memory::Buffer>) +
                       sizeof(LiteralBlock) + sizeof(Detail::TokenLine) + 256;
  ParameterArena* arena = ParameterArena::create(bytes);
  auto* tokens = static_cast<Detail::Token*>(
      arena->allocate(tokens_.size() * sizeof(Detail::Token), alignof(Detail::Token)));
  std::memcpy(tokens, tokens_.data(), tokens_.size() * sizeof(Detail::Token));
  auto* text = static_cast<char*>(arena->allocate(text_.size() + 1, 1));
  if (text_.size() > 0) std::memcpy(text, text_.data(), text_.size());
  std::shared_ptr<const Memory::Buffer>* literals = nullptr;
  if (!literals_.empty()) {
    literals = static_cast<std::shared_ptr<const Memory::Buffer>*>(
        arena->allocate(literals_.size() * sizeof(std::shared_ptr<const Memory::Buffer>),
                        alignof(std::shared_ptr<const Memory::Buffer>)));
    // The references are moved, not shared, which leaves empty pointers in literals_ for
    // reset_line() to clear.
    for (size_t i = 0; i < literals_.size(); ++i)
      new (literals + i) std::shared_ptr<const Memory::Buffer>(std::move(literals_[i]));
    auto* block = static_cast<LiteralBlock*>(arena->allocate(sizeof(LiteralBlock), alignof(LiteralBlock)));
    *block = LiteralBlock{literals, literals_.size()};
    // Registered only when there are literals; the tokens and the text are plain bytes with
    // nothing to destroy.
    arena->on_destroy(destroy_literals, block);
  }
  auto* line =
      static_cast<Detail::TokenLine*>(arena->allocate(sizeof(Detail::TokenLine), alignof(Detail::TokenLine)));
  *line = Detail::TokenLine{tokens, static_cast<uint32_t>(tokens_.size()), text, literals, arena};
  auto root = std::allocate_shared<RootParameters>(ArenaAllocator<RootParameters>(arena));
  root->set_tokens(line, 0);
  // The root and its tokens hold the arena from here on.
  arena->unref();
  return root;
}

std::shared_ptr<Deserializer> Deserializer::create(std::string identifier,
                                                   Glib::RefPtr<Gio::InputStream> ins) {
  return std::make_shared<Deserializer>(std::move(identifier), std::move(ins));
}

bool Deserializer::install_converter(const Glib::RefPtr<Gio::Converter>& converter) {
  if (!midstream_->install(converter)) return false;
  // From here on read_more() reads through cins_ instead of the bare stream.
  converting_ = true;
  // Bytes read ahead of the line that asked for the converter (COMPRESS) already passed the
  // converter stage untouched; they are the start of the converted stream, so convert them first.
  if (pos_ >= end_) return true;
  // Converted from a copy, because the output is written back to the place in buffer_ where the
  // input lies and may be longer than it.
  std::string in(buffer_.data() + pos_, end_ - pos_);
  std::string out;
  size_t used = 0;
  GConverter* conv = G_CONVERTER(converter->gobj());
  while (used < in.size()) {
    char chunk[BLOCK_SIZE];
    gsize got = 0, made = 0;
    GError* error = nullptr;
    auto result = g_converter_convert(conv, in.data() + used, in.size() - used, chunk, sizeof chunk,
                                      G_CONVERTER_NO_FLAGS, &got, &made, &error);
    if (result == G_CONVERTER_ERROR) {
      std::string reason = Halcyra::format("Unable to convert read-ahead bytes: %s", error->message);
      g_error_free(error);
      end_ = pos_;
      fail(reason);
      return true;
    }
    used += got;
    out.append(chunk, made);
    // No input taken and no output made means another call would not get further, so the loop has
    // to end here.
    if (got == 0 && made == 0) break;
  }
  buffer_.resize(std::max(buffer_.size(), pos_ + out.size()));
  std::memcpy(buffer_.data() + pos_, out.data(), out.size());
  end_ = pos_ + out.size();
  // The bytes from pos_ on are new, so how far the old ones were searched for a line end no longer
  // counts.
  scan_from_ = pos_;
  return true;
}

Deserializer::State Deserializer::get_state() const { return state_; }

// Tells process_buffer() how to cut the stream. LITERAL_DATA_BEGIN still counts as LINE: after
// "{5}" the CR LF has to be consumed as a line end before the five bytes are taken as a block.
Deserializer::Mode Deserializer::get_mode() const {
  switch (get_state()) {
    case S::LITERAL_DATA:
      return Mode::BLOCK;
    case S::FAILED:
      return Mode::FAILED;
    case S::CLOSED:
      return Mode::CLOSED;
    default:
      return Mode::LINE;
  }
}

std::string Deserializer::to_string() const {
  return Halcyra::format("des:%s/%s", identifier_.c_str(), state_to_string(get_state()));
}

// Life cycle.

Halcyra::Task<void> Deserializer::start_async(int priority) {
  // Keeps the object alive over the suspension at the end.
  auto self = shared_from_this();
  if (started_) raise_engine_error(EngineError::ALREADY_OPEN, "Deserializer already open");
  if (get_mode() == Mode::FAILED) raise_engine_error(EngineError::NOT_USABLE, "Deserializer failed");
  if (get_mode() == Mode::CLOSED) raise_engine_error(EngineError::NOT_USABLE, "Deserializer closed");
  started_ = true;
  cancellable_ = Gio::Cancellable::create();
  priority_ = priority;
  // The loop holds its own reference, so it goes on after this call has returned and even if the
  // caller lets go of the object.
  Halcyra::spawn(read_loop(self), "imap-deserializer");
  co_await Halcyra::idle(priority);
}

Halcyra::Task<void> Deserializer::stop_async() {
  auto self = shared_from_this();
  // There is nothing to wait for if the loop never started or has ended. FAILED needs its own
  // test, because a failure ends the loop without notifying closed_. A second call during a stop
  // also returns at once, without waiting for the first.
  if (!started_ || stopping_ || closed_->is_passed() || get_mode() == Mode::FAILED ||
      get_mode() == Mode::CLOSED)
    co_return;
  stopping_ = true;
  // Cancelling makes the pending read fail, or process_buffer() notice before it feeds more.
  // Either way an ERROR event is issued, and its handler notifies closed_, which is awaited below.
  cancellable_->cancel();
  HLOG_DEBUG("[%s] Waiting for deserializer to close...", to_string().c_str());
  co_await closed_->wait_async();
  HLOG_DEBUG("[%s] Deserializer closed", to_string().c_str());
}

void Deserializer::notify_closed() { closed_->blind_notify(); }

// The reading loop.

Halcyra::Task<void> Deserializer::read_loop(std::shared_ptr<Deserializer> self) {
  for (;;) {
    // The buffer is worked off before the next read, so a read is asked for only when what is left
    // is an unfinished line or literal, or nothing.
    self->process_buffer();
    Mode mode = self->get_mode();
    if (mode == Mode::FAILED || mode == Mode::CLOSED) break;
    size_t got = 0;
    try {
      got = co_await self->read_more();
    } catch (const Glib::Error& err) {
      // Leaves the machine in CLOSED, so the next round breaks out of the loop.
      self->issue(E::ERROR, 0, 0, &err);
      continue;
    }
    if (got == 0) {
      // While held, the buffered bytes have been thrown away, so there is no last line to feed and
      // the end is reported directly.
      if (self->held_) {
        self->issue(E::EOS);
        continue;
      }
      self->finish_at_eos();
    }
  }
}

Halcyra::Task<size_t> Deserializer::read_more() {
  if (pos_ == end_ && buffer_.size() > 16 * READ_SIZE) {
    // A long line is behind us: give its room back.
    std::vector<char>().swap(buffer_);
    pos_ = end_ = scan_from_ = 0;
  }
  // Keeps room for a full read behind end_. With a buffer of 65536 bytes, pos_ at 60000 and end_
  // at 65536, the 5536 unread bytes move to the front; that frees only 60000, so the buffer grows
  // to 71072.
  if (buffer_.size() - end_ < READ_SIZE) {
    // Move the unread bytes to the front before growing.
    if (pos_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
      end_ -= pos_;
      scan_from_ -= pos_;
      pos_ = 0;
    }
    if (buffer_.size() - end_ < READ_SIZE) buffer_.resize(end_ + READ_SIZE);
  }
  // Until a converter is installed the converter stage would only copy: read the stream itself. The
  // stage has read nothing then, so nothing of the stream is left behind in it.
  GInputStream* stream = converting_ ? G_INPUT_STREAM(cins_->gobj()) : ins_->gobj();
  // The read writes straight into buffer_ while this coroutine is suspended, so the storage has to
  // stay where it is until the finish call.
  char* into = buffer_.data() + end_;
  GCancellable* cancellable = cancellable_->gobj();
  auto res = co_await Halcyra::gio_c(
      [&](GAsyncReadyCallback cb, gpointer user_data) {
        g_input_stream_read_async(stream, into, READ_SIZE, priority_, cancellable, cb, user_data);
      },
      priority_);
  GError* error = nullptr;
  gssize got = g_input_stream_read_finish(stream, res->gobj(), &error);
  if (got < 0) Glib::Error::throw_exception(error);
  end_ += static_cast<size_t>(got);
  co_return static_cast<size_t>(got);
}

// The failure signal is emitted here, after issue() has stored FAILED, and not inside a
// transition, so its handlers see the failed state.
inline bool Deserializer::feeding_failed() {
  if (state_ != S::FAILED) return false;
  deserialize_failure_.emit();
  return true;
}

// Sets a flag only; process_buffer() then discards whatever arrives, while the loop goes on
// reading so that the end of the stream is still noticed.
void Deserializer::hold() {
  if (!held_) MIREL_LOG_DEBUG(LoggingFlag::DESERIALIZER, "[%s] held", to_string().c_str());
  held_ = true;
}

// Feeds the machine until the bytes run out or the object is held, cancelled, failed or closed.
// Mode and flags are read anew each round because a signal handler may have changed them during
// the last one.
void Deserializer::process_buffer() {
  for (;;) {
    Mode mode = get_mode();
    if (mode == Mode::FAILED || mode == Mode::CLOSED) return;
    if (held_) {
      pos_ = end_ = scan_from_ = 0;
      return;
    }
    if (cancellable_ && cancellable_->is_cancelled()) {
      // A stop from a handler: nothing more is fed, as a read would fail now.
      Gio::Error cancelled(Gio::Error::CANCELLED, "Operation was cancelled");
      issue(E::ERROR, 0, 0, &cancelled);
      return;
    }
    if (mode == Mode::BLOCK) {
      // Waits only if bytes are still owed. After "{0}" nothing is owed, and process_block() has
      // to run once with a count of zero to finish the empty literal.
      if (literal_length_remaining_ > 0 && pos_ == end_) return;
      process_block();
      continue;
    }
    // Lines end only at CR LF; a bare CR or LF belongs to the line.
    const char* data = buffer_.data();
    // scan_from_ remembers what was already searched, so a long line arriving in many reads is not
    // searched from its start each time.
    size_t search = std::max(scan_from_, pos_);
    size_t line_end = SIZE_MAX;
    while (search < end_) {
      const void* lf = std::memchr(data + search, '\n', end_ - search);
      if (!lf) break;
      size_t at = static_cast<const char*>(lf) - data;
      // The CR has to lie in this line. If a literal ends in CR and the next byte is LF, at equals
      // pos_ and the pair is no line end. A CR that ended the previous read is still in the buffer
      // and is found.
      if (at > pos_ && data[at - 1] == '\r') {
        line_end = at - 1;
        break;
      }
      search = at + 1;
    }
    if (line_end == SIZE_MAX) {
      scan_from_ = end_;
      // One byte more than the limit is allowed while the line is open, as the last byte may be
      // the CR. With a limit of 100, 101 unread bytes may still become a valid line; 102 cannot.
      if (end_ - pos_ > limits_.max_line_length + 1)
        fail_excess(Halcyra::format("Line longer than %lu bytes",
                                    static_cast<unsigned long>(limits_.max_line_length)));
      else if (auto excess = response_excess(response_length_ + (end_ - pos_)))
        fail_excess(*excess);
      return;
    }
    size_t start = pos_;
    // Moved past the line before it is fed, so if a handler installs a converter meanwhile,
    // install_converter() converts only the bytes after this line.
    pos_ = line_end + 2;
    scan_from_ = pos_;
    if (line_end - start > limits_.max_line_length) {
      fail_excess(
          Halcyra::format("Line longer than %lu bytes", static_cast<unsigned long>(limits_.max_line_length)));
      return;
    }
    process_line(data + start, line_end - start);
  }
}

void Deserializer::finish_at_eos() {
  if (get_mode() == Mode::LINE && pos_ < end_) {
    // What the stream held after its last CR LF is its last line.
    size_t start = pos_;
    pos_ = end_;
    scan_from_ = end_;
    // A refused last line has already reported its failure, so no EOS follows it.
    if (!process_line(buffer_.data() + start, end_ - start)) return;
  }
  if (get_mode() == Mode::BLOCK) {
    MIREL_LOG_DEBUG(LoggingFlag::DESERIALIZER, "[%s] block EOS", to_string().c_str());
  } else {
    MIREL_LOG_DEBUG(LoggingFlag::DESERIALIZER, "[%s] line EOS", to_string().c_str());
  }
  issue(E::EOS);
}

void Deserializer::process_block() {
  // Takes the least of what the literal still needs, what is buffered and BLOCK_SIZE. A large
  // literal therefore passes in several rounds, and bytes behind it stay for the next line.
  size_t count =
      static_cast<size_t>(std::min<uint64_t>({literal_length_remaining_, end_ - pos_, BLOCK_SIZE}));
  if (count > 0) literal_buffer_->append({reinterpret_cast<const uint8_t*>(buffer_.data() + pos_), count});
  pos_ += count;
  // Literal bytes must not be searched for a line end later, so the search start never lags behind
  // pos_.
  if (scan_from_ < pos_) scan_from_ = pos_;
  MIREL_LOG_DEBUG(LoggingFlag::DESERIALIZER, "[%s] block %lub", to_string().c_str(),
                  static_cast<unsigned long>(count));
  bytes_received_.emit(count);
  issue(E::DATA, 0, count);
  feeding_failed();
}

// Feeds one line without its CR LF and returns false once the machine has failed. Each pass of the
// loop takes a run of bytes, a whole token, or a single byte through issue(CHAR).
bool Deserializer::process_line(const char* line, size_t length) {
  ++line_number_;
  MIREL_LOG_DEBUG(LoggingFlag::DESERIALIZER, "[%s] line %s", to_string().c_str(),
                  std::string(line, length).c_str());
  bytes_received_.emit(length);
  // The 2 stands for the CR LF. "* 1 FETCH (BODY[] {5}" charges 23 bytes here, the literal 5 plus
  // LITERAL_COST, and the closing line ")" another 3.
  response_length_ += length + 2;
  if (auto excess = response_excess(response_length_)) {
    fail_excess(*excess);
    return false;
  }
  // The line's bytes are copied once, and its common tokens are spans of that copy; what the machine
  // collects byte by byte goes after it.
  if (text_.size() + 2 * length >= UINT32_MAX) {
    // Token offsets are 32 bits; no server sends a response of gigabytes outside its literals.
    fail_excess(Halcyra::format("Response longer than %lu bytes", static_cast<unsigned long>(UINT32_MAX / 2)));
    return false;
  }
  // A long line's tokens are reserved at once (a parameter follows a space or opens a list), never past
  // the line's parameter budget: a line of a million parameters never holds them twice while their room
  // doubles.
  if (length > 64 * 1024) {
    // Parameters already counted on earlier lines of the same response reduce what this line may
    // still add; the comparison keeps the unsigned subtraction from wrapping.
    const size_t budget =
        limits_.max_parameters_per_line > parameters_ ? limits_.max_parameters_per_line - parameters_ : 0;
    const size_t starts = size_t(std::count(line, line + length, ' ') + std::count(line, line + length, '('));
    tokens_.reserve(tokens_.size() + std::min(starts + 2, budget + 2));
  }
  size_t copy = SIZE_MAX;
  // The copy can be made only when nothing is being collected, since it would land in the middle
  // of the unfinished token. copy stays SIZE_MAX otherwise, and tokens are then collected instead
  // of pointing into it.
  if (collected_empty()) {
    // Room for the copy and for as much again, as the collecting steps add at most one byte for
    // each byte of the line.
    text_.reserve_more(2 * length);
    copy = text_.size();
    text_.append(line, length);
    collected_from_ = text_.size();
  } else {
    text_.reserve_more(length);
  }
  const auto& classes = byte_classes();
  size_t i = 0;
  while (i < length) {
    char ch = line[i];
    // NUL bytes are dropped in whatever state they turn up, so the machine is never fed one from
    // here.
    if (ch == '\0') {
      ++i;
      continue;
    }
    // Runs of ordinary bytes are collected at once.
    size_t run = 0;
    switch (state_) {
      case S::TAG: {
        run = run_length(classes.plain_tag, line, i, length);
        // Without a space right after the run, the bytes are collected below and the machine
        // decides on the next one.
        if (i + run >= length || line[i + run] != ' ') break;
        // The whole tag and its space, as the machine takes them.
        text_.append(line + i, run);
        i += run;
        line_offset_ = i;
        save_unquoted();
        state_ = S::START_PARAM;
        ++i;
        if (settle()) return false;
        continue;
      }
      case S::ATOM:
        run = run_length(terminator_ == ']' ? classes.plain_atom_in_code : classes.plain_atom_in_list, line,
                         i, length);
        break;
      case S::SYSTEM_FLAG:
        // What a flag's name collects at once: the bytes an atom collects.
        run = run_length(terminator_ == ']' ? classes.plain_atom_in_code : classes.plain_atom_in_list, line,
                         i, length);
        break;
      case S::QUOTED:
        run = plain_quoted_length(line, i, length);
        break;
      case S::PARTIAL_BODY_ATOM:
        run = run_length(classes.plain_body_section, line, i, length);
        break;
      case S::START_PARAM: {
        // Has to come before the token shortcuts: in "* OK (almost done" the text is free, and
        // reading it as parameters would open a list that never closes.
        if (depth_ == 0 && tokens_[0].size <= 3 && take_resp_text(line, length, i)) continue;
        // The common tokens are taken whole here, each step as the machine would take it; anything
        // else (escapes, NUL, sections, unusual literals and flags) goes to the machine.
        if (ch == ' ' && collected_empty()) {
          ++i;
          continue;
        }
        line_offset_ = i;
        if (ch == '(' || ch == '[') {
          state_ = static_cast<State>(open_list(ch == '['));
          ++i;
          if (settle()) return false;
          continue;
        }
        // The root uses ")" as its terminator too, so a stray ")" outside a list comes here and is
        // refused by close_context().
        if (ch == terminator_) {
          state_ = static_cast<State>(close_context());
          ++i;
          if (settle()) return false;
          // The space after it, which the next step would skip (at the root it is resp-text's).
          if (depth_ > 0 && i < length && line[i] == ' ' && collected_empty()) ++i;
          continue;
        }
        if (ch == '"') {
          const size_t from = i + 1;
          const size_t close = from + plain_quoted_length(line, from, length);
          // An escape, a NUL or a missing closing quote leaves the whole string to the machine,
          // which starts again at the opening quote.
          if (close >= length || line[close] != '"') break;
          line_offset_ = close;
          if (copy != SIZE_MAX && collected_empty()) {
            save_span(Detail::TokenKind::QUOTED, copy + from, close - from);
          } else {
            drop_collected();
            text_.append(line + from, close - from);
            save_quoted();
          }
          state_ = S::START_PARAM;
          i = close + 1;
          if (settle()) return false;
          if (depth_ > 0 && i < length && line[i] == ' ') ++i;
          continue;
        }
        if (ch == '{') {
          // "{N}" before the line's end: at most 19 digits, so the size cannot overflow and leading
          // zeros do not change it.
          size_t close = i + 1;
          uint64_t size = 0;
          while (close < length && close - i <= 19 && line[close] >= '0' && line[close] <= '9')
            size = size * 10 + static_cast<uint64_t>(line[close++] - '0');
          // An oversized literal is not refused here. The machine reads it again from "{" and
          // on_literal_char() refuses it, with the bookkeeping that belongs to a refusal.
          if (close == i + 1 || close >= length || line[close] != '}' || literal_excess(size)) break;
          drop_collected();
          literal_length_remaining_ = size;
          // LITERAL_COST is charged even for "{0}", so empty literals also use up the response
          // bound.
          response_length_ += size + LITERAL_COST;
          state_ = S::LITERAL_DATA_BEGIN;
          i = close + 1;
          continue;
        }
        const auto& plain = terminator_ == ']' ? classes.plain_atom_in_code : classes.plain_atom_in_list;
        if (ch == '\\') {
          // A flag of plain bytes ("\Seen"), ended by a space or the context's terminator.
          const size_t end = i + 1 + run_length(plain, line, i + 1, length);
          const char next = end < length ? line[end] : '\0';
          // A span needs the line's copy and a known end within the line; a flag at the very end
          // of the line or with an unusual byte is collected by the machine.
          if (end >= length || (next != ' ' && next != terminator_) || copy == SIZE_MAX || !collected_empty())
            break;
          line_offset_ = end;
          save_span(Detail::TokenKind::UNQUOTED, copy + i, end - i);
          // A failure to close names the state the machine would be in.
          state_ = S::SYSTEM_FLAG;
          state_ = next == ' ' ? S::START_PARAM : static_cast<State>(close_context());
          i = end + 1;
          if (settle()) return false;
          continue;
        }
        if (!plain[static_cast<unsigned char>(ch)]) break;
        const size_t end = i + run_length(plain, line, i, length);
        const char next = end < length ? line[end] : '\0';
        // A token that cannot be a span is collected behind the copy. In "BODY[TEXT]" the run
        // stops at "[": "BODY" is collected, the state becomes ATOM, and on_atom_char() sees "["
        // next and opens the section. An atom that reaches the line's end is saved by
        // on_atom_eol().
        if (end >= length || (next != ' ' && next != terminator_) || copy == SIZE_MAX || !collected_empty()) {
          text_.append(line + i, end - i);
          i = end;
          state_ = S::ATOM;
          if (end >= length || (next != ' ' && next != terminator_)) continue;
          line_offset_ = end;
          save_unquoted();
        } else {
          line_offset_ = end;
          const std::string_view atom(line + i, end - i);
          save_span(is_number(atom) ? Detail::TokenKind::NUMBER : Detail::TokenKind::UNQUOTED, copy + i,
                    end - i);
        }
        state_ = S::ATOM;
        state_ = next == ' ' ? S::START_PARAM : static_cast<State>(close_context());
        i = end + 1;
        if (settle()) return false;
        continue;
      }
      default:
        break;
    }
    if (run > 0) {
      text_.append(line + i, run);
      i += run;
      continue;
    }
    // Kept for record_failure(), which reports the offset at which the machine stopped.
    line_offset_ = i;
    issue(E::CHAR, ch);
    ++i;
    if (settle()) return false;
  }
  line_offset_ = length;
  // What the end of the line means depends on the state: it completes the response, starts a
  // literal's data after "{N}", or fails, as for an empty line or a quoted string left open.
  issue(E::EOL);
  return !feeding_failed();
}

// Checked after each step that may have added a token. It returns true when the line must be
// abandoned, either because the machine failed or because count_parameter() ran over the budget.
inline bool Deserializer::settle() {
  if (feeding_failed()) return true;
  if (!over_budget_) return false;
  fail_excess(over_budget_reason());
  return true;
}

bool Deserializer::take_resp_text(const char* line, size_t length, size_t& i) {
  // resp-text (RFC 3501): after "+", or after a status word and its optional response code.
  const int size = static_cast<int>(tokens_[0].size);
  // The root only grows while a line is read: a size once found to hold no status word stays so.
  if (size > 3 || size == not_resp_text_size_) return false;
  // Set before the tests, so each early return below leaves this root size marked as settled, and
  // later calls for it return at once.
  not_resp_text_size_ = size;
  bool skip_space = false;
  if (size == 1) {
    const auto& tag = tokens_[root_children_[0]];
    if (!tag.is_string() || tag.kind == Detail::TokenKind::QUOTED ||
        std::string_view(text_.data() + tag.offset, tag.size) != "+")
      return false;
  } else if (size == 2 || size == 3) {
    const auto& word = tokens_[root_children_[1]];
    Status status;
    if (!word.is_string() ||
        !status_from_text(std::string_view(text_.data() + word.offset, word.size), status))
      return false;
    // A response code comes first. It is parsed as a list, the root then has three children, and
    // the next call takes the text behind it.
    if (size == 2 && line[i] == '[') return false;
    if (size == 3) {
      // A third child that is not a code means the line is no plain status response, so its
      // parameters are parsed normally.
      if (tokens_[root_children_[2]].kind != Detail::TokenKind::CODE) return false;
      skip_space = true;
    }
  } else {
    return false;
  }
  not_resp_text_size_ = -1;
  size_t from = i;
  // For "* OK [ALERT] Going down" the space after "]" is still unread here, and the text becomes
  // "Going down".
  if (skip_space && line[from] == ' ') ++from;
  // The text is collected apart from the line's copy, because NUL bytes are left out and a span
  // could not skip them.
  collected_from_ = text_.size();
  for (size_t j = from; j < length; ++j)
    if (line[j] != '\0') text_.push_back(line[j]);
  if (!collected_empty() && count_parameter()) {
    add_token(Detail::TokenKind::UNQUOTED, static_cast<uint32_t>(collected_from_),
              static_cast<uint32_t>(text_.size() - collected_from_));
    collected_from_ = text_.size();
  } else {
    drop_collected();
  }
  i = length;
  return true;
}

// Returns the next state without storing it. A pair of state and event with no entry falls through
// to on_bad_transition(); EOS and ERROR are the exception and leave FAILED and CLOSED as they are.
unsigned Deserializer::transition(Event event, char ch, size_t count, const Glib::Error* err) {
  // The grammar's table as a switch: one indirect call less per byte that ends a token.
  const unsigned state = st(state_);
  switch (event) {
    case E::CHAR:
      switch (state_) {
        case S::TAG:
          return on_tag_char(ch);
        case S::START_PARAM:
          return on_first_param_char(ch);
        case S::ATOM:
          return on_atom_char(ch);
        case S::SYSTEM_FLAG:
          return on_system_flag_char(ch);
        case S::QUOTED:
          return on_quoted_char(ch);
        case S::QUOTED_ESCAPE:
          return on_quoted_escape_char(ch);
        case S::PARTIAL_BODY_ATOM:
          return on_partial_body_atom_char(ch);
        case S::PARTIAL_BODY_ATOM_TERMINATING:
          return on_partial_body_atom_terminating_char(ch);
        case S::LITERAL:
          return on_literal_char(ch);
        default:
          break;
      }
      break;
    case E::EOL:
      switch (state_) {
        case S::START_PARAM:
          return on_eol();
        case S::ATOM:
        case S::SYSTEM_FLAG:
        case S::PARTIAL_BODY_ATOM_TERMINATING:
          return on_atom_eol();
        case S::LITERAL_DATA_BEGIN:
          return on_literal_data_begin_eol();
        default:
          break;
      }
      break;
    case E::DATA:
      if (state_ == S::LITERAL_DATA) return on_literal_data(count);
      break;
    case E::EOS:
      if (state_ == S::FAILED || state_ == S::CLOSED) return state;
      return on_eos();
    case E::ERROR:
      if (state_ == S::FAILED || state_ == S::CLOSED) return state;
      return on_error(*err);
    case E::COUNT:
      break;
  }
  return on_bad_transition(state, ev(event));
}

// state_ changes only after the handler has returned, so slots of parameters_ready_,
// receive_failure_ and eos_ still see the state before the event.
unsigned Deserializer::issue(Event event, char ch, size_t count, const Glib::Error* err) {
  state_ = static_cast<State>(transition(event, ch, count, err));
  return st(state_);
}

// to_string() includes the state, so this has to be called while state_ still names the one in
// which the failure arose.
void Deserializer::record_failure(const std::string& reason) {
  parse_error_ = make_error(Error::PARSE_ERROR,
                            Halcyra::format("%s: line %lu, offset %lu: %s", to_string().c_str(), line_number_,
                                            static_cast<unsigned long>(line_offset_), reason.c_str()));
}

void Deserializer::fail_excess(const std::string& reason) {
  refused_excess_ = true;
  fail(reason);
}

void Deserializer::fail(const std::string& reason) {
  // A bound checked before a line is fed. DATA has no mapping outside literal data, so the machine
  // goes to FAILED through its bad-transition handler, which keeps this reason.
  HLOG_WARNING("[%s] %s", to_string().c_str(), reason.c_str());
  record_failure(reason);
  // Tells on_bad_transition() to keep the reason recorded above instead of writing its own;
  // cleared right after the event.
  forced_failure_ = true;
  issue(E::DATA);
  forced_failure_ = false;
  deserialize_failure_.emit();
}

// Transitions.

char Deserializer::terminator() const { return terminator_; }

// Both limits of open_list() end here and are told apart by testing the depth first. In the other
// case count_parameter() adds nothing and only marks the budget as exceeded.
unsigned Deserializer::refuse_list() {
  refused_excess_ = true;
  if (depth_ >= limits_.max_nesting_depth) {
    std::string reason = Halcyra::format("Lists nested deeper than %u", limits_.max_nesting_depth);
    HLOG_WARNING("%s", reason.c_str());
    record_failure(reason);
    return st(S::FAILED);
  }
  count_parameter();
  record_failure(over_budget_reason());
  return st(S::FAILED);
}

// The list itself counts as a parameter of the list around it.
inline unsigned Deserializer::open_list(bool code) {
  if (depth_ >= limits_.max_nesting_depth || parameters_ >= limits_.max_parameters_per_line) [[unlikely]]
    return refuse_list();
  ++parameters_;
  // Added before parent_ and depth_ change, so the new list becomes a child of the enclosing one
  // and, at the root, can be noted in root_children_.
  add_token(code ? Detail::TokenKind::CODE : Detail::TokenKind::LIST, 0, 0);
  parent_ = static_cast<uint32_t>(tokens_.size() - 1);
  open_.push_back(parent_);
  terminator_ = code ? ']' : ')';
  ++depth_;
  return st(S::START_PARAM);
}

unsigned Deserializer::refuse_close() {
  HLOG_WARNING("Attempt to close unopened list/response code");
  record_failure("Attempt to close unopened list/response code");
  return st(S::FAILED);
}

// Sets the list's end past all its descendants, which lets a reader step over it in one move, and
// makes the enclosing list current again.
inline unsigned Deserializer::close_context() {
  if (open_.size() <= 1) [[unlikely]]
    return refuse_close();
  tokens_[parent_].end = static_cast<uint32_t>(tokens_.size());
  open_.pop_back();
  parent_ = open_.back();
  // Taken from the enclosing token: after the list in "[FLAGS (a b) c]" closes, "]" ends the
  // context again.
  terminator_ = tokens_[parent_].kind == Detail::TokenKind::CODE ? ']' : ')';
  --depth_;
  return st(S::START_PARAM);
}

inline bool Deserializer::count_parameter() {
  // Past the budget nothing more is built: the line fails at the next check, and what it cost stays
  // bounded whatever its length.
  if (parameters_ < limits_.max_parameters_per_line) {
    ++parameters_;
    return true;
  }
  over_budget_ = true;
  return false;
}

inline void Deserializer::save_span(Detail::TokenKind kind, size_t offset, size_t size) {
  if (count_parameter()) add_token(kind, static_cast<uint32_t>(offset), static_cast<uint32_t>(size));
}

// Nothing collected means no token, so repeated spaces add no empty parameters. save_quoted() has
// no such test, because "" is a value.
inline void Deserializer::save_unquoted() {
  if (collected_empty()) return;
  if (count_parameter()) {
    add_token(is_number(collected()) ? Detail::TokenKind::NUMBER : Detail::TokenKind::UNQUOTED,
              static_cast<uint32_t>(collected_from_), static_cast<uint32_t>(text_.size() - collected_from_));
    collected_from_ = text_.size();
  } else {
    drop_collected();
  }
}

inline void Deserializer::save_quoted() {
  if (count_parameter()) {
    add_token(Detail::TokenKind::QUOTED, static_cast<uint32_t>(collected_from_),
              static_cast<uint32_t>(text_.size() - collected_from_));
    collected_from_ = text_.size();
  } else {
    drop_collected();
  }
}

void Deserializer::save_literal() {
  if (count_parameter()) {
    // For a literal the offset is its index in literals_, not a position in text_. Over budget the
    // buffer is released, and the failure follows on the next line, in settle() or flush_params().
    add_token(Detail::TokenKind::LITERAL, static_cast<uint32_t>(literals_.size()), 0);
    literals_.push_back(std::move(literal_buffer_));
  }
  literal_buffer_.reset();
}

std::string Deserializer::over_budget_reason() const {
  return Halcyra::format("Line holds more than %lu parameters",
                         static_cast<unsigned long>(limits_.max_parameters_per_line));
}

// Reached when a line ends the response. The budget comes first, since past it tokens are missing
// and the line must not be delivered; then no list may be open and no token half read.
unsigned Deserializer::flush_params() {
  if (over_budget_) {
    HLOG_WARNING("[%s] %s", to_string().c_str(), over_budget_reason().c_str());
    refused_excess_ = true;
    record_failure(over_budget_reason());
    return st(S::FAILED);
  }
  if (open_.size() != 1) {
    HLOG_WARNING("Unclosed list in parameters");
    record_failure("Unclosed list in parameters");
    return st(S::FAILED);
  }
  if (!collected_empty() || literal_length_remaining_ > 0) {
    std::string reason = Halcyra::format("Unfinished parameter: string=%s literal remaining=%lu",
                                         collected_empty() ? "false" : "true",
                                         static_cast<unsigned long>(literal_length_remaining_));
    HLOG_WARNING("%s", reason.c_str());
    record_failure(reason);
    return st(S::FAILED);
  }
  auto finished = deliver();
  // Cleared before the signal, so handlers run with the line state already empty; the delivered
  // root depends on none of it.
  reset_line();
  parameters_ready_.emit(std::move(finished));
  return st(S::TAG);
}

unsigned Deserializer::on_tag_char(char ch) {
  // Space and "+" are excepted: the space ends the tag, and "+" has to be collected for
  // take_resp_text() to recognise a continuation line.
  if (DataFormat::is_tag_special(ch, " +")) return st(S::TAG);
  if (ch == ' ') {
    save_unquoted();
    return st(S::START_PARAM);
  }
  text_.push_back(ch);
  return st(S::TAG);
}

unsigned Deserializer::on_first_param_char(char ch) {
  switch (ch) {
    case '"':
      drop_collected();
      return st(S::QUOTED);
    case '(':
      return open_list(false);
    case '[':
      return open_list(true);
    case '{':
      drop_collected();
      return st(S::LITERAL);
    default:
      break;
  }
  if (ch == terminator()) return close_context();
  // Covers the rest: a space saves nothing and stays in START_PARAM, a backslash starts a flag,
  // and an ordinary byte starts an atom.
  return on_atom_char(ch);
}

unsigned Deserializer::on_atom_char(char ch) {
  char term = terminator();
  // Tested before the specials and the terminator, so that "BODY[" enters the section state, where
  // spaces and parentheses are part of the atom. After another word "[" follows the rules below.
  if (ch == '[' && (Ascii::stri_equal(collected(), "body") || Ascii::stri_equal(collected(), "body.peek"))) {
    text_.push_back(ch);
    return st(S::PARTIAL_BODY_ATOM);
  }
  const auto& special = term == ']' ? byte_classes().special_in_code : byte_classes().special_in_list;
  if (special[static_cast<unsigned char>(ch)]) return st(S::ATOM);
  // Only a leading backslash starts a flag; later in an atom it is collected like other bytes.
  if (ch == '\\' && collected_empty()) {
    text_.push_back(ch);
    return st(S::SYSTEM_FLAG);
  }
  if (ch == ' ') {
    save_unquoted();
    return st(S::START_PARAM);
  }
  if (ch == term) {
    save_unquoted();
    return close_context();
  }
  text_.push_back(ch);
  return st(S::ATOM);
}

unsigned Deserializer::on_system_flag_char(char ch) {
  char term = terminator();
  // Kept ahead of the test for specials, so the flag "\*" comes out whole.
  if (ch == '*') {
    text_.push_back(ch);
    return st(S::SYSTEM_FLAG);
  }
  const auto& special = term == ']' ? byte_classes().special_in_code : byte_classes().special_in_list;
  if (special[static_cast<unsigned char>(ch)]) return st(S::SYSTEM_FLAG);
  if (ch == ' ') {
    save_unquoted();
    return st(S::START_PARAM);
  }
  if (ch == term) {
    save_unquoted();
    return close_context();
  }
  text_.push_back(ch);
  return st(S::SYSTEM_FLAG);
}

unsigned Deserializer::on_eol() { return flush_params(); }

unsigned Deserializer::on_atom_eol() {
  save_unquoted();
  return flush_params();
}

unsigned Deserializer::on_quoted_char(char ch) {
  switch (ch) {
    case '\\':
      return st(S::QUOTED_ESCAPE);
    case '\0':
    case '\n':
    case '\r':
      return st(S::QUOTED);
    case '"':
      save_quoted();
      return st(S::START_PARAM);
    default:
      text_.push_back(ch);
      return st(S::QUOTED);
  }
}

unsigned Deserializer::on_quoted_escape_char(char ch) {
  // Only a quote or a backslash can be escaped. Before another byte, both the backslash and that
  // byte are dropped.
  if (ch == '"' || ch == '\\') text_.push_back(ch);
  return st(S::QUOTED);
}

// In "BODY[]<0>" the "]" leads to the terminating state, "<" comes back here, and ">" leads there
// again, so the whole text becomes one atom.
unsigned Deserializer::on_partial_body_atom_char(char ch) {
  text_.push_back(ch);
  return ch == '>' || ch == ']' ? st(S::PARTIAL_BODY_ATOM_TERMINATING) : st(S::PARTIAL_BODY_ATOM);
}

unsigned Deserializer::on_partial_body_atom_terminating_char(char ch) {
  if (ch == ' ') {
    save_unquoted();
    return st(S::START_PARAM);
  }
  // After "]" or ">" the context's terminator cannot belong to the section ("(BODY[TEXT])"); a ")"
  // inside the section ("HEADER.FIELDS (A B)") is collected before the "]".
  if (ch == terminator()) {
    save_unquoted();
    return close_context();
  }
  return on_partial_body_atom_char(ch);
}

unsigned Deserializer::on_literal_char(char ch) {
  if (ch >= '0' && ch <= '9') {
    // Leading zeros carry nothing; more digits than any bound needs are refused.
    if (collected() == "0") drop_collected();
    text_.push_back(ch);
    // UINT64_MAX has 20 digits, so 20 are let through to the exact check below; the 21st is
    // refused without waiting for "}".
    if (collected().size() > 20)
      return refuse_literal(Halcyra::format("Literal larger than %lu bytes",
                                            static_cast<unsigned long>(limits_.max_literal_length)));
    return st(S::LITERAL);
  }
  if (ch != '}') return st(S::LITERAL);
  if (collected_empty()) {
    record_failure("Literal without a size");
    return st(S::FAILED);
  }
  uint64_t size = 0;
  bool overflow = false;
  for (char digit : collected()) {
    uint64_t d = static_cast<uint64_t>(digit - '0');
    // Tests before multiplying. With size 1844674407370955161, a digit of 5 still fits and gives
    // UINT64_MAX, while for 6 the quotient is one lower and overflow is set. The wrapped size is
    // not used then.
    if (size > (UINT64_MAX - d) / 10) overflow = true;
    size = size * 10 + d;
  }
  drop_collected();
  if (overflow)
    return refuse_literal(Halcyra::format("Literal larger than %lu bytes",
                                          static_cast<unsigned long>(limits_.max_literal_length)));
  if (auto excess = literal_excess(size)) return refuse_literal(*excess);
  literal_length_remaining_ = size;
  response_length_ += size + LITERAL_COST;
  return st(S::LITERAL_DATA_BEGIN);
}

// Has a side effect besides the answer: on excess it notes whether response_bound_, rather than
// the general limit, was the tighter of the two.
std::optional<std::string> Deserializer::response_excess(uint64_t length) {
  if (length <= get_response_bound()) return std::nullopt;
  refused_over_bound_ = response_bound_ < limits_.max_response_length;
  return Halcyra::format("Response larger than %lu bytes", static_cast<unsigned long>(get_response_bound()));
}

// The first limit exceeded gives the reason. Both the shortcut for "{N}" and on_literal_char() ask
// here, so the two paths accept the same literals.
std::optional<std::string> Deserializer::literal_excess(uint64_t size) const {
  if (size > limits_.max_literal_length)
    return Halcyra::format("Literal larger than %lu bytes",
                           static_cast<unsigned long>(limits_.max_literal_length));
  if (literals_.size() >= limits_.max_literals_per_response)
    return Halcyra::format("Response holds more than %lu literals",
                           static_cast<unsigned long>(limits_.max_literals_per_response));
  // The first test keeps the sum in the second from wrapping round to a small number that would
  // pass.
  if (size > UINT64_MAX - LITERAL_COST - response_length_ ||
      response_length_ + size + LITERAL_COST > get_response_bound())
    return Halcyra::format("Response larger than %lu bytes", static_cast<unsigned long>(get_response_bound()));
  // Counts literals already delivered but still in use, so the answer can change as their holders
  // release them.
  if (held_bytes_->load(std::memory_order_relaxed) + size > limits_.max_held_length)
    return Halcyra::format("Literals held larger than %lu bytes",
                           static_cast<unsigned long>(limits_.max_held_length));
  return std::nullopt;
}

unsigned Deserializer::refuse_literal(const std::string& reason) {
  HLOG_WARNING("%s", reason.c_str());
  refused_excess_ = true;
  // More literals than any answer holds, or a response past what the commands asked for, is the
  // server's excess, not a message too large to keep.
  refused_over_bound_ = response_bound_ < limits_.max_response_length ||
                        literals_.size() >= limits_.max_literals_per_response;
  // literal_is_body() looks at the open FETCH list, so it has to be asked while the tokens are
  // still in place.
  refused_body_ = !refused_over_bound_ && literal_is_body();
  record_failure(reason);
  return st(S::FAILED);
}

// For "* 12 FETCH (UID 7 BODY[] {2048}" the root has four children, the third is FETCH, the open
// list is the fourth, and its last child "BODY[]" names the literal.
bool Deserializer::literal_is_body() const {
  // "* n FETCH (... name {size}": the name is the last child of the FETCH list, which is open.
  if (depth_ != 1 || tokens_[0].size != 4) return false;
  auto text_of = [this](const Detail::Token& token) {
    return std::string_view(text_.data() + token.offset, token.size);
  };
  const auto& word = tokens_[root_children_[2]];
  if (!word.is_string() || !Ascii::stri_equal(text_of(word), "FETCH")) return false;
  const Detail::Token* last = nullptr;
  // Following end steps over nested lists, so `last` stops at a direct child of the open list and
  // not at something inside one.
  for (uint32_t i = parent_ + 1; i < tokens_.size(); i = tokens_[i].end) last = &tokens_[i];
  if (!last || last->kind != Detail::TokenKind::UNQUOTED) return false;
  std::string name = Ascii::strdown(text_of(*last));
  return name.rfind("body[", 0) == 0 || name.rfind("binary[", 0) == 0 || name == "rfc822" ||
         name == "rfc822.header" || name == "rfc822.text";
}

unsigned Deserializer::on_literal_data_begin_eol() {
  // Counted from now until the last holder of the literal lets go of it.
  const uint64_t size = literal_length_remaining_;
  // Adds the announced size at once, before the bytes arrive, so literals still being read count
  // against the limit. The deleter carries its own copy of held_bytes_ and subtracts the same
  // amount.
  held_bytes_->fetch_add(size, std::memory_order_relaxed);
  literal_buffer_ = std::shared_ptr<Memory::GrowableBuffer>(
      new Memory::GrowableBuffer(), [held = held_bytes_, size](Memory::GrowableBuffer* buffer) {
        held->fetch_sub(size, std::memory_order_relaxed);
        delete buffer;
      });
  return st(S::LITERAL_DATA);
}

// Ends in START_PARAM and not TAG, because the line after the literal continues the same response.
unsigned Deserializer::on_literal_data(size_t count) {
  literal_length_remaining_ -= count;
  if (literal_length_remaining_ > 0) return st(S::LITERAL_DATA);
  save_literal();
  return st(S::START_PARAM);
}

unsigned Deserializer::on_eos() {
  HLOG_DEBUG("[%s] EOS", to_string().c_str());
  // Wakes a waiting stop_async(); on_error() does the same, so both ways into CLOSED release it.
  notify_closed();
  eos_.emit();
  return st(S::CLOSED);
}

unsigned Deserializer::on_error(const Glib::Error& err) {
  HLOG_DEBUG("[%s] input error: %s", to_string().c_str(), err.what().c_str());
  // A cancelled read is the result of a stop and is not reported as a failure, but eos_ is emitted
  // in both cases.
  if (!Halcyra::is_cancelled(err)) receive_failure_.emit(err);
  notify_closed();
  eos_.emit();
  return st(S::CLOSED);
}

// An event without an entry for the state is a failure, not something to ignore. A call from
// fail() returns first, as its reason is already recorded.
unsigned Deserializer::on_bad_transition(unsigned state, unsigned event) {
  if (forced_failure_) return st(S::FAILED);
  std::string reason = Halcyra::format("Bad event %s at state %s", EVENT_NAMES[event], STATE_NAMES[state]);
  HLOG_WARNING("%s", reason.c_str());
  record_failure(reason);
  return st(S::FAILED);
}

}  // namespace Mirel::Imap
