#pragma once
// Reads one connection's incoming bytes and turns every server line into a tree of parameters,
// handed over whole (literals included) through "parameters-ready". The line is read into flat
// tokens over one copy of its bytes (parameter/detail/parameter-tokens.h), handed over in one arena;
// its lists make their children when asked. A state machine drives the grammar, entered per token:
// inside lists the common tokens (plain atoms and quoted strings, list bounds) are taken whole, the
// rest byte by byte; literal data is read in blocks.
//
// The text after a status word (OK, NO, BAD, PREAUTH, BYE) and its optional response code, and after
// a continuation's "+", is free text (RFC 3501 resp-text): it arrives as one unquoted string, so
// a server text such as "Hello :-)" is not parsed as lists.
//
// Bounds on line length, parameters per line, list nesting, announced literal size, the size of one
// response and the literal bytes held at once turn hostile or broken input into a parse failure
// instead of unbounded memory or stack; literal storage grows only as bytes arrive.
#include <giomm/cancellable.h>
#include <giomm/converter.h>
#include <giomm/converterinputstream.h>
#include <giomm/inputstream.h>
#include <sigc++/signal.h>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/task.h"
#include "mail/engine/imap/parameter/detail/parameter-tokens.h"
#include "mail/engine/util/midstream-converter.h"

namespace Mirel::Memory {
class GrowableBuffer;
}

namespace Mirel::Nonblocking {
class Semaphore;
}

namespace Mirel::Imap {

class ListParameter;
class ParameterArena;
class RootParameters;

class Deserializer : public std::enable_shared_from_this<Deserializer> {
 public:
  enum class State : unsigned {
    TAG = 0,
    START_PARAM,
    ATOM,
    SYSTEM_FLAG,
    QUOTED,
    QUOTED_ESCAPE,
    PARTIAL_BODY_ATOM,
    PARTIAL_BODY_ATOM_TERMINATING,
    LITERAL,
    LITERAL_DATA_BEGIN,
    LITERAL_DATA,
    FAILED,
    CLOSED,
    COUNT,
  };
  enum class Event : unsigned { CHAR = 0, EOL, DATA, EOS, ERROR, COUNT };
  enum class Mode { LINE = 0, BLOCK = 1, FAILED = 2, CLOSED = 3 };

  // "MIREL_IMAP_DESERIALIZER_STATE_TAG", "MIREL_IMAP_DESERIALIZER_EVENT_CHAR", ...
  static const char* state_to_string(State state);
  static const char* event_to_string(Event event);

  static constexpr size_t BLOCK_SIZE = 4096;

  struct Limits {
    // Bytes of one line without its CR LF.
    size_t max_line_length = 64 * 1024 * 1024;
    // Open lists and response codes at once.
    unsigned max_nesting_depth = 128;
    // Announced size of one literal.
    uint64_t max_literal_length = 1024ull * 1024 * 1024;
    // One response: its lines and its literals together.
    uint64_t max_response_length = 1024ull * 1024 * 1024;
    // The literals of the responses this reader delivered that are still held somewhere, with those
    // of the response being read: what a server can make the program keep at once.
    uint64_t max_held_length = 1536ull * 1024 * 1024;
    // Strings, numbers, lists and literals of one line, all levels together: what bounds the memory
    // of a line of many tiny atoms (a million answers a SEARCH of a million messages).
    size_t max_parameters_per_line = 1024 * 1024;
    // Literals of one response: each is held on its own, however small.
    size_t max_literals_per_response = 16 * 1024;
  };

  // What a literal costs its response beyond its bytes (holding it on its own), so that a response of
  // many tiny literals is bounded by the memory it takes, not by its bytes alone.
  static constexpr uint64_t LITERAL_COST = 256;

  // `ins` is never closed by the reader.
  Deserializer(std::string identifier, Glib::RefPtr<Gio::InputStream> ins);
  ~Deserializer();
  Deserializer(const Deserializer&) = delete;
  Deserializer& operator=(const Deserializer&) = delete;
  static std::shared_ptr<Deserializer> create(std::string identifier, Glib::RefPtr<Gio::InputStream> ins);

  // Only bytes that reach the converter stage after this pass through it. False, and nothing
  // changes, when one is installed already.
  bool install_converter(const Glib::RefPtr<Gio::Converter>& converter);

  // Starts reading. The reading loop holds the reader until the stream ends, a read fails, a line
  // fails to parse or stop_async() is called. Raises the engine error 1 "Deserializer already open" on a
  // second start, 8 "Deserializer failed" or "Deserializer closed" after the end.
  Halcyra::Task<void> start_async(int priority = G_PRIORITY_DEFAULT);
  // Cancels the pending read and waits until the reader has closed; at once when it is not reading.
  Halcyra::Task<void> stop_async();
  // From a "parameters-ready" handler: nothing after the line being delivered is parsed or reported,
  // and whatever is read until the stop is dropped. For STARTTLS, where bytes that came in clear
  // after the server's OK must not count as the server's.
  void hold();
  bool is_held() const { return held_; }

  State get_state() const;
  Mode get_mode() const;
  const Limits& get_limits() const { return limits_; }
  void set_limits(const Limits& limits) { limits_ = limits; }
  // The most one response may hold (its lines, and its literals with their cost) while the commands
  // waiting for their answers are those they are: what they asked for. Never above the limits'
  // max_response_length. Set by the connection as commands go out and complete.
  void set_response_bound(uint64_t bound) { response_bound_ = bound; }
  uint64_t get_response_bound() const { return std::min(response_bound_, limits_.max_response_length); }
  // The failure was a response past the response bound, below the limits', or one of more literals
  // than any answer holds: more than was asked for.
  bool get_refused_over_bound() const { return refused_over_bound_; }
  // What made the reader fail, with the line number and byte offset; none before a failure.
  const std::optional<Glib::Error>& get_parse_error() const { return parse_error_; }
  // The failure was a literal past one of the bounds, given as the value of a message body item of a
  // FETCH response (BODY[...], BINARY[...], RFC822, RFC822.HEADER, RFC822.TEXT).
  bool get_refused_body() const { return refused_body_; }
  // The failure was a bound or a limit refusing what the server sent (a line, a response, a literal,
  // the lists or parameters of a line), not a response that does not parse.
  bool get_refused_excess() const { return refused_excess_; }
  // Bytes of delivered literals still held. A connection hands one count to every reader it makes,
  // so what one reader delivered still counts after the channels reopen.
  using HeldBytes = std::shared_ptr<std::atomic<uint64_t>>;
  const HeldBytes& get_held_bytes() const { return held_bytes_; }
  void set_held_bytes(HeldBytes held) { held_bytes_ = std::move(held); }

  // "des:%s/%s": the identifier and the state's name.
  std::string to_string() const;

  // A line (with its literals) is complete and well formed; the reader keeps no reference to it.
  sigc::signal<void(std::shared_ptr<RootParameters>)>& signal_parameters_ready() { return parameters_ready_; }
  // After every read: a line's length without CR LF, or a literal block's length.
  sigc::signal<void(unsigned long)>& signal_bytes_received() { return bytes_received_; }
  // A read failed for any reason but cancellation.
  sigc::signal<void(const Glib::Error&)>& signal_receive_failure() { return receive_failure_; }
  // The bytes drove the grammar into FAILED; get_parse_error() says where and why.
  sigc::signal<void()>& signal_deserialize_failure() { return deserialize_failure_; }
  // The reader has closed, after the end of the stream or a read error.
  sigc::signal<void()>& signal_eos() { return eos_; }

 private:
  static Halcyra::Task<void> read_loop(std::shared_ptr<Deserializer> self);
  Halcyra::Task<size_t> read_more();
  void process_buffer();
  bool process_line(const char* line, size_t length);
  void process_block();
  void finish_at_eos();
  unsigned issue(Event event, char ch = 0, size_t count = 0, const Glib::Error* err = nullptr);
  unsigned transition(Event event, char ch, size_t count, const Glib::Error* err);
  // The string being collected: the end of the line's text from collected_from_ on.
  std::string_view collected() const {
    return {text_.data() + collected_from_, text_.size() - collected_from_};
  }
  bool collected_empty() const { return text_.size() == collected_from_; }
  void drop_collected() { text_.resize(collected_from_); }
  inline void add_token(Detail::TokenKind kind, uint32_t offset, uint32_t size);
  // The finished line as parameters over its tokens, all in one new arena.
  std::shared_ptr<RootParameters> deliver();
  void reset_line();
  // After a step: true when the line failed (reported), or failed now for being over budget.
  inline bool settle();
  bool take_resp_text(const char* line, size_t length, size_t& i);
  void fail(const std::string& reason);
  void fail_excess(const std::string& reason);
  void record_failure(const std::string& reason);
  inline bool feeding_failed();

  // Transitions.
  unsigned on_tag_char(char ch);
  unsigned on_first_param_char(char ch);
  unsigned on_atom_char(char ch);
  unsigned on_system_flag_char(char ch);
  unsigned on_eol();
  unsigned on_atom_eol();
  unsigned on_quoted_char(char ch);
  unsigned on_quoted_escape_char(char ch);
  unsigned on_partial_body_atom_char(char ch);
  unsigned on_partial_body_atom_terminating_char(char ch);
  unsigned on_literal_char(char ch);
  unsigned on_literal_data_begin_eol();
  unsigned on_literal_data(size_t count);
  unsigned on_eos();
  unsigned on_error(const Glib::Error& err);
  unsigned on_bad_transition(unsigned state, unsigned event);

  // Grammar helpers.
  char terminator() const;
  inline unsigned open_list(bool code);
  inline unsigned close_context();
  // Their failures, kept out of the way of the common path.
  [[gnu::cold, gnu::noinline]] unsigned refuse_list();
  [[gnu::cold, gnu::noinline]] unsigned refuse_close();
  inline bool count_parameter();
  std::string over_budget_reason() const;
  // A string token over bytes already in the text.
  inline void save_span(Detail::TokenKind kind, size_t offset, size_t size);
  inline void save_unquoted();
  inline void save_quoted();
  void save_literal();
  // Why a literal of `size` bytes announced now is refused, or none.
  std::optional<std::string> literal_excess(uint64_t size) const;
  // Why a response of `length` bytes so far is refused, or none; notes a refusal past the bound.
  std::optional<std::string> response_excess(uint64_t length);
  [[gnu::cold, gnu::noinline]] unsigned refuse_literal(const std::string& reason);
  bool literal_is_body() const;
  unsigned flush_params();
  void notify_closed();

  std::string identifier_;
  Glib::RefPtr<Gio::InputStream> ins_;
  Glib::RefPtr<Stream::MidstreamConverter> midstream_;
  Glib::RefPtr<Gio::ConverterInputStream> cins_;
  // A converter was installed: reads go through the converter stage from then on.
  bool converting_ = false;
  State state_ = State::TAG;
  Limits limits_;

  // The line being read in flat form: its tokens (the root is token 0), the text of its strings,
  // its literals, the tokens of the lists and codes open (the root first) and of the root's first
  // three children. Kept from line to line so a steady stream allocates only its lines' arenas.
  // Room for a whole line is made before it is read (its strings never hold more bytes than it),
  // so bytes go in without checks.
  class Text {
   public:
    void reserve_more(size_t more);
    void append(const char* bytes, size_t count) {
      std::memcpy(data_.get() + size_, bytes, count);
      size_ += count;
    }
    void push_back(char ch) { data_[size_++] = ch; }
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    void resize(size_t size) { size_ = size; }
    void clear() { size_ = 0; }
    void release();

   private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
  };

  std::vector<Detail::Token> tokens_;
  Text text_;
  size_t collected_from_ = 0;
  std::vector<uint32_t> open_;
  // open_.back(): the list or code that takes the next token.
  uint32_t parent_ = 0;
  std::vector<std::shared_ptr<const Memory::Buffer>> literals_;
  uint32_t root_children_[3] = {0, 0, 0};
  unsigned depth_ = 0;
  size_t parameters_ = 0;
  bool over_budget_ = false;
  char terminator_ = ')';
  int not_resp_text_size_ = -1;
  uint64_t literal_length_remaining_ = 0;
  std::shared_ptr<Memory::GrowableBuffer> literal_buffer_;
  // The current response's lines and announced literals so far.
  uint64_t response_length_ = 0;
  HeldBytes held_bytes_ = std::make_shared<std::atomic<uint64_t>>(0);
  bool refused_body_ = false;
  uint64_t response_bound_ = UINT64_MAX;
  bool refused_over_bound_ = false;
  bool refused_excess_ = false;

  // Bytes read and not yet consumed: buffer_[pos_, buffer_.size()).
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  // Where the search for the end of the pending line goes on.
  size_t scan_from_ = 0;
  unsigned long line_number_ = 0;
  size_t line_offset_ = 0;

  bool started_ = false;
  bool stopping_ = false;
  bool held_ = false;
  // Passed once the reader has closed.
  std::shared_ptr<Nonblocking::Semaphore> closed_;
  bool forced_failure_ = false;
  int priority_ = G_PRIORITY_DEFAULT;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  std::optional<Glib::Error> parse_error_;

  sigc::signal<void(std::shared_ptr<RootParameters>)> parameters_ready_;
  sigc::signal<void(unsigned long)> bytes_received_;
  sigc::signal<void(const Glib::Error&)> receive_failure_;
  sigc::signal<void()> deserialize_failure_;
  sigc::signal<void()> eos_;
};

}  // namespace Mirel::Imap
