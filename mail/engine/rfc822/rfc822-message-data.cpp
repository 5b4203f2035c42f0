// The header values of a message: ids, id lists, dates, subjects, header blocks and previews.
#include <glibmm/regex.h>

#include <algorithm>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/mime/mime-content-type.h"
#include "mail/engine/rfc822/detail/plain-header-text.h"
#include "mail/engine/rfc822/detail/standard-date.h"
#include "mail/engine/rfc822/rfc822-date.h"
#include "mail/engine/rfc822/rfc822-header.h"
#include "mail/engine/rfc822/rfc822-message-id-list.h"
#include "mail/engine/rfc822/rfc822-preview-html.h"
#include "mail/engine/rfc822/rfc822-preview-text.h"
#include "mail/engine/rfc822/rfc822-subject.h"
#include "mail/engine/rfc822/rfc822-utils.h"
#include "mail/engine/util/util-ascii.h"
#include "mail/engine/util/util-html.h"
#include "mail/engine/util/util-string.h"
#include "mail/engine/util/util-time.h"

namespace Mirel::RFC822 {

// ---- Message-ID

namespace {
std::string normalize_message_id(const std::string& value) {
  if (value.size() >= 2 && value.front() == '<' && value.back() == '>') return value;
  const char* prefix = !value.empty() && value.front() == '<' ? "" : "<";
  const char* suffix = !value.empty() && value.back() == '>' ? "" : ">";
  return Halcyra::format("%s%s%s", prefix, value.c_str(), suffix);
}
}  // namespace

MessageID::MessageID(const std::string& value) : StringMessageData(normalize_message_id(value)) {}

// ---- Message-ID list

std::shared_ptr<MessageIDList> MessageIDList::create_from_rfc822_string(const std::string& value) {
  List list;
  bool in_id = false, bracketed = false;
  std::string text;
  auto end_id = [&] {
    if (!text.empty()) list.push_back(MessageID::create(text));
    text.clear();
    in_id = false;
  };
  int index = 0;
  char ch = 0;
  while (Ascii::get_next_char(value, index, &ch)) {
    switch (ch) {
      case '<':
        if (!in_id) in_id = bracketed = true;
        break;
      case '(':
        if (!in_id)
          in_id = bracketed = true;
        else
          text += ch;
        break;
      case '>':
        end_id();
        break;
      case ')':
        if (!in_id) text += ch;
        end_id();
        break;
      default:
        if (in_id) {
          if (!bracketed && g_ascii_isspace(ch))
            end_id();
          else
            text += ch;
        } else if (bracketed || g_ascii_isspace(ch)) {
          end_id();
        } else {
          text += ch;
          in_id = true;
        }
        break;
    }
  }
  end_id();
  return create(std::move(list));
}

std::string MessageIDList::to_string() const {
  return Halcyra::format("MessageIDList (%d)", int(list_.size()));
}

std::string MessageIDList::to_rfc822_string() const {
  std::string text;
  for (const auto& id : list_) {
    if (!text.empty()) text += ' ';
    text += id->get_value();
  }
  return text;
}

// ---- Date

std::shared_ptr<Date> Date::create(const std::string& rfc822) {
  gint64 seconds = 0;
  if (auto standard = Detail::parse_standard_date(rfc822)) {
    seconds = *standard;
  } else {
    init();
    GDateTime* parsed = g_mime_utils_header_decode_date(rfc822.c_str());
    seconds = parsed ? g_date_time_to_unix(parsed) : 0;
    if (parsed) g_date_time_unref(parsed);
  }
  if (seconds == 0)
    raise(ErrorCode::INVALID, Halcyra::format("Unable to parse \"%s\": not ISO-8601 date", rfc822.c_str()));
  return std::shared_ptr<Date>(new Date(rfc822, Time::local_from_unix(seconds), seconds));
}

std::shared_ptr<Date> Date::create_from_date_time(const Glib::DateTime& datetime) {
  return std::shared_ptr<Date>(new Date(std::nullopt, datetime, Time::datetime_to_time_t(datetime)));
}

std::string Date::to_iso_8601() const {
  init();
  // Whole hours toward zero: the written instant stays exact, the clock time follows the zone.
  int hours = static_cast<int>(value_.get_utc_offset() / G_TIME_SPAN_HOUR);
  GTimeZone* zone = g_time_zone_new_offset(hours * 3600);
  GDateTime* utc = g_date_time_new_from_unix_utc(as_time_t_);
  GDateTime* zoned = g_date_time_to_timezone(utc, zone);
  std::string text = Mime::take_string(g_mime_utils_header_format_date(zoned));
  g_date_time_unref(zoned);
  g_date_time_unref(utc);
  g_time_zone_unref(zone);
  return text;
}

std::string Date::to_string() const { return original_ ? *original_ : value_.format("%FT%H:%M:%S%z").raw(); }

bool Date::equal_to(const Date& other) const { return this == &other || value_.equal(other.value_); }

uint32_t Date::hash() const { return value_.hash(); }

// ---- Subject

std::shared_ptr<Subject> Subject::create_decode(const std::string& raw) {
  return std::shared_ptr<Subject>(new Subject(Detail::decode_header_text(raw), raw));
}

namespace {
bool starts_with_lowered(const std::string& value, const char* prefix) {
  return String::down(value).starts_with(String::down(prefix));
}
}  // namespace

bool Subject::is_reply() const { return starts_with_lowered(get_value(), REPLY_PREFACE); }
bool Subject::is_forward() const { return starts_with_lowered(get_value(), FORWARD_PREFACE); }

std::shared_ptr<Subject> Subject::create_reply() const {
  if (is_reply()) return std::shared_ptr<Subject>(new Subject(get_value(), original_));
  return create(Halcyra::format("%s %s", REPLY_PREFACE, get_value().c_str()));
}

std::shared_ptr<Subject> Subject::create_forward() const {
  if (is_forward()) return std::shared_ptr<Subject>(new Subject(get_value(), original_));
  return create(Halcyra::format("%s %s", FORWARD_PREFACE, get_value().c_str()));
}

std::string Subject::strip_prefixes() const {
  std::string text = get_value();
  try {
    static const auto re = Glib::Regex::create("^(?i:Re:\\s*)+");
    static const auto fwd = Glib::Regex::create("^(?i:Fwd:\\s*)+");
    while (true) {
      std::string before = text;
      text = re->replace(text.c_str(), -1, 0, "", Glib::RegexMatchFlags(0));
      text = fwd->replace(text.c_str(), -1, 0, "", Glib::RegexMatchFlags(0));
      if (text == before) break;
    }
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Failed to clean up subject line \"%s\": %s", get_value().c_str(), e.what().c_str());
  }
  return String::reduce_whitespace(text);
}

// ---- Header block

GMimeHeaderList* Header::headers() const {
  if (!message_) {
    auto stream = Utils::create_stream_mem(*get_buffer());
    auto parser = Mime::adopt(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    g_mime_parser_set_respect_content_length(parser.get(), FALSE);
    message_ = Mime::adopt(g_mime_parser_construct_message(parser.get(), parser_options()));
    if (!message_) raise(ErrorCode::INVALID, "Unable to parse RFC 822 headers");
  }
  return g_mime_object_get_header_list(GMIME_OBJECT(message_.get()));
}

std::optional<std::string> Header::get_header(const std::string& name) const {
  GMimeHeader* header = g_mime_header_list_get_header(headers(), name.c_str());
  if (!header) return std::nullopt;
  const char* raw = g_mime_header_get_raw_value(header);
  return raw ? Mime::take_string(g_mime_utils_header_unfold(raw)) : std::string();
}

std::vector<std::string> Header::get_header_names() const {
  if (!names_) {
    GMimeHeaderList* list = headers();
    std::vector<std::string> names;
    int count = g_mime_header_list_get_count(list);
    for (int i = 0; i < count; i++)
      names.emplace_back(g_mime_header_get_name(g_mime_header_list_get_header_at(list, i)));
    names_ = std::move(names);
  }
  return *names_;
}

// ---- Preview

namespace {

bool starts_with_nocase(std::string_view text, size_t at, std::string_view word) {
  return text.size() - std::min(at, text.size()) >= word.size() &&
         g_ascii_strncasecmp(text.data() + at, word.data(), word.size()) == 0;
}

// Where the element whose name starts at `name` ends: after its closing tag, or the end of the text.
size_t skip_element(std::string_view html, size_t name, std::string_view element) {
  const std::string closing = "</" + std::string(element);
  for (size_t at = html.find('<', name); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (!starts_with_nocase(html, at, closing)) continue;
    const size_t end = html.find('>', at);
    return end == std::string_view::npos ? html.size() : end + 1;
  }
  return html.size();
}

}  // namespace

std::string preview_text_of_html(std::string_view html) {
  std::string text;
  size_t at = 0;
  while (at < html.size()) {
    const size_t open = html.find('<', at);
    if (open == std::string_view::npos) {
      text.append(Html::decode_references(html.substr(at)));
      break;
    }
    text.append(Html::decode_references(html.substr(at, open - at)));
    const char next = open + 1 < html.size() ? html[open + 1] : '\0';
    // A less-than sign that opens no tag is text.
    if (!g_ascii_isalpha(next) && next != '/' && next != '!' && next != '?') {
      text += '<';
      at = open + 1;
      continue;
    }
    if (starts_with_nocase(html, open, "<!--")) {
      const size_t end = html.find("-->", open + 4);
      at = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    bool hidden = false;
    for (std::string_view element : {std::string_view("script"), std::string_view("style")}) {
      const size_t after = open + 1 + element.size();
      if (!starts_with_nocase(html, open + 1, element)) continue;
      if (after < html.size() && !g_ascii_isspace(html[after]) && html[after] != '>' && html[after] != '/') continue;
      at = skip_element(html, after, element);
      hidden = true;
      break;
    }
    if (hidden) continue;
    // A tag cut off at the end of the text is dropped with the rest.
    const size_t end = html.find('>', open);
    at = end == std::string_view::npos ? html.size() : end + 1;
  }
  return text;
}

std::shared_ptr<PreviewText> PreviewText::create_from_string(const std::string& preview) {
  return create(Memory::StringBuffer::create(preview));
}

std::shared_ptr<PreviewText> PreviewText::create_with_header(
    const std::shared_ptr<const Memory::Buffer>& preview,
    const std::shared_ptr<const Memory::Buffer>& preview_header) {
  init();
  bool is_html = false;
  std::string charset, transfer_encoding;
  {
    auto stream = Utils::create_stream_mem(*preview_header);
    auto parser = Mime::adopt(g_mime_parser_new_with_stream(stream.get()));
    auto object = Mime::adopt(g_mime_parser_construct_part(parser.get(), parser_options()));
    if (object && GMIME_IS_PART(object.get())) {
      if (GMimeContentType* gct = g_mime_object_get_content_type(object.get())) {
        auto ct = Mime::ContentType::create_from_gmime(gct);
        is_html = ct->is_type("text", "html");
        charset = ct->get_params()->get_value("charset").value_or("");
      }
      if (const char* cte = g_mime_object_get_header(object.get(), "Content-Transfer-Encoding"))
        transfer_encoding = cte;
    }
  }

  auto array = g_byte_array_new();
  {
    auto mem = Mime::adopt(g_mime_stream_mem_new_with_byte_array(array));
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(mem.get()), FALSE);
    auto filtered = Mime::adopt(g_mime_stream_filter_new(mem.get()));
    if (!transfer_encoding.empty()) {
      auto basic = Mime::adopt(
          g_mime_filter_basic_new(g_mime_content_encoding_from_string(transfer_encoding.c_str()), FALSE));
      g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), basic.get());
    }
    if (!charset.empty()) {
      auto utf8 = Utils::create_utf8_filter_charset(charset);
      g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), utf8.get());
    }
    auto bytes = preview->get_bytes();
    gsize size = 0;
    const char* data = static_cast<const char*>(bytes->get_data(size));
    // Not flushed: an encoded unit or character cut off at the end of the fetched bytes stays out.
    g_mime_stream_write(filtered.get(), data, size);
  }
  std::string text(reinterpret_cast<const char*>(array->data), array->len);
  g_byte_array_unref(array);
  if (is_html) text = preview_text_of_html(text);

  std::string result;
  bool in_header = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 2;
    if (!line.empty() && (line[0] == '\t' || (line[0] == ' ' && in_header))) continue;
    if (line.starts_with("Content-")) {
      in_header = true;
      continue;
    }
    in_header = false;
    if (String::is_empty_or_whitespace(line) || line.starts_with("--") || line.starts_with(">")) continue;
    result += ' ';
    result += line;
  }
  return create_from_string(String::reduce_whitespace(result));
}

}  // namespace Mirel::RFC822
