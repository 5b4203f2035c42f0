// Reading a message's content: bodies, preview, attachments, attached messages, parts by
// Content-ID, search text and the email record.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/memory/byte-buffer.h"
#include "mail/engine/memory/offset-buffer.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/mime/mime-disposition-type.h"
#include "mail/engine/rfc822/detail/rfc822-i18n.h"
#include "mail/engine/rfc822/rfc822-filter-blockquotes.h"
#include "mail/engine/rfc822/rfc822-filter-flowed.h"
#include "mail/engine/rfc822/rfc822-filter-plain.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822-preview-html.h"
#include "mail/engine/rfc822/rfc822-preview-text.h"
#include "mail/engine/rfc822/rfc822-utils.h"
#include "mail/engine/util/util-html.h"
#include "mail/engine/util/util-string.h"

namespace Mirel::RFC822 {

namespace {

// Null when the object has no content type; callers have to test for it before asking about the
// media type.
std::shared_ptr<Mime::ContentType> content_type_of(GMimeObject* object) {
  GMimeContentType* gct = g_mime_object_get_content_type(object);
  return gct ? Mime::ContentType::create_from_gmime(gct) : nullptr;
}

// `out`, when given, is filled on both paths: an object without the header gets a simple
// UNSPECIFIED disposition, so the caller never receives null for a missing header.
Mime::DispositionType disposition_of(GMimeObject* object,
                                     std::shared_ptr<Mime::ContentDisposition>* out = nullptr) {
  GMimeContentDisposition* gd = g_mime_object_get_content_disposition(object);
  if (!gd) {
    if (out) *out = Mime::ContentDisposition::create_simple(Mime::DispositionType::UNSPECIFIED);
    return Mime::DispositionType::UNSPECIFIED;
  }
  auto disposition = Mime::ContentDisposition::create_from_gmime(gd);
  if (out) *out = disposition;
  return disposition->get_disposition_type();
}

std::optional<std::string> content_id_of(GMimeObject* object) {
  const char* id = g_mime_object_get_content_id(object);
  return id ? std::optional<std::string>(id) : std::nullopt;
}

// Web and mail addresses in escaped text become links. GMime's own conversion ends an address at a
// numeric host (it links "http://127.0.0.1" of "http://127.0.0.1:8080/x") and copies quotes and
// ampersands into the href unescaped, so the text is linked here instead: the address text is already
// escaped, so it stands as the href too.
const char* const LINK_PATTERN =
    "(?<![A-Za-z0-9.+-])((?:(?:https?|s?ftp|file|news|nntp|telnet|webcal)://|mailto:|www\\.|ftp\\.)[^\\s<>\"']+)"
    "|(?<![A-Za-z0-9._%+-])([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)+)";

// `found` without what follows an entity other than &amp; (the text's < > " marks) and without the
// punctuation or unpaired closing bracket that ends a sentence around it.
std::string trim_address(std::string found) {
  for (size_t at = found.find('&'); at != std::string::npos; at = found.find('&', at + 1))
    if (found.compare(at, 5, "&amp;") != 0) {
      found.erase(at);
      break;
    }
  for (;;) {
    if (found.empty()) return found;
    const char last = found.back();
    if (std::string_view(".,;:!?").find(last) != std::string_view::npos) {
      found.pop_back();
      continue;
    }
    if (found.size() >= 5 && found.compare(found.size() - 5, 5, "&amp;") == 0) {
      found.erase(found.size() - 5);
      continue;
    }
    bool unpaired = false;
    for (const char* pair : {"()", "[]", "{}"})
      if (last == pair[1])
        unpaired = std::count(found.begin(), found.end(), pair[0]) < std::count(found.begin(), found.end(), last);
    if (!unpaired) return found;
    found.pop_back();
  }
}

// Expects escaped text without tags. Text between matches is copied through unchanged, and `last`
// marks how far the input has been copied.
std::string link_text_run(GRegex* regex, const std::string& text) {
  std::string out;
  size_t last = 0;
  GMatchInfo* info = nullptr;
  g_regex_match_full(regex, text.data(), gssize(text.size()), 0, GRegexMatchFlags(0), &info, nullptr);
  while (g_match_info_matches(info)) {
    gint start = 0, end = 0;
    g_match_info_fetch_pos(info, 0, &start, &end);
    gint url_start = -1, url_end = -1;
    // Group 1 takes part only in the URL half of the pattern. For a bare mail address its start
    // stays at -1, which is how the two kinds are told apart.
    const bool is_url = g_match_info_fetch_pos(info, 1, &url_start, &url_end) && url_start >= 0;
    std::string found = trim_address(text.substr(size_t(start), size_t(end - start)));
    static const char* const prefixes[] = {"www.", "ftp.", "mailto:"};
    size_t bare = 0;
    if (is_url)
      for (const char* prefix : prefixes)
        if (g_ascii_strncasecmp(found.c_str(), prefix, std::strlen(prefix)) == 0) bare = std::strlen(prefix);
    if (is_url && bare == 0) bare = found.find("://") + 3;
    // A scheme or prefix with nothing after it names nothing.
    if (found.size() > bare) {
      std::string href = found;
      if (is_url && g_ascii_strncasecmp(found.c_str(), "www.", 4) == 0) href = "http://" + found;
      else if (is_url && g_ascii_strncasecmp(found.c_str(), "ftp.", 4) == 0) href = "ftp://" + found;
      else if (!is_url) href = "mailto:" + found;
      out.append(text, last, size_t(start) - last);
      out += "<a href=\"" + href + "\">" + found + "</a>";
      last = size_t(start) + found.size();
    }
    if (!g_match_info_next(info, nullptr)) break;
  }
  // The match info is allocated even when nothing matched, so it is freed on every way out of the
  // loop.
  g_match_info_free(info);
  out.append(text, last, std::string::npos);
  return out;
}

// The filters' markup passes through; only the text between tags is linked, never inside a link.
std::string link_addresses(const std::string& html) {
  // Compiled at the first call and then shared by all later ones. The raw flag makes the pattern
  // work on bytes, so the text need not be valid UTF-8.
  static GRegex* const regex =
      g_regex_new(LINK_PATTERN, GRegexCompileFlags(G_REGEX_CASELESS | G_REGEX_RAW | G_REGEX_OPTIMIZE),
                  GRegexMatchFlags(0), nullptr);
  std::string out;
  out.reserve(html.size());
  bool in_link = false;
  for (size_t at = 0; at < html.size();) {
    if (html[at] == '<') {
      const size_t close = html.find('>', at);
      // A "<" that is never closed takes the rest of the text as one tag, which is copied without
      // linking.
      const size_t end = close == std::string::npos ? html.size() : close + 1;
      const std::string_view tag(html.data() + at, end - at);
      // The character after "<a" is checked so that a tag such as "<abbr>" does not count as a
      // link.
      if (tag.size() > 2 && g_ascii_strncasecmp(tag.data(), "<a", 2) == 0 && (tag[2] == ' ' || tag[2] == '>'))
        in_link = true;
      else if (g_ascii_strncasecmp(tag.data(), "</a>", 4) == 0)
        in_link = false;
      out.append(tag);
      at = end;
      continue;
    }
    const size_t next = std::min(html.find('<', at), html.size());
    const std::string run = html.substr(at, next - at);
    // Text inside an existing link is left alone, since linking it again would nest one anchor in
    // another.
    out += in_link ? run : link_text_run(regex, run);
    at = next;
  }
  return out;
}

// Transfer decoding always; then to UTF-8, flowed or plain quotation marking, and the HTML chain
// as asked.
std::shared_ptr<const Memory::Buffer> convert_part(GMimePart* part, bool to_utf8, bool to_html) {
  // Bytes written to the filter stream pass the filters in the order they were added, so the order
  // of the steps below decides the result. A part without content raises INVALID.
  auto content_type = content_type_of(GMIME_OBJECT(part));
  GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
  if (!wrapper)
    raise(ErrorCode::INVALID, Halcyra::format("Could not get the content wrapper for content-type %s",
                                              content_type ? content_type->to_string().c_str() : ""));
  auto array = Glib::ByteArray::create();
  {
    // The array outlives this block and becomes the result, so the memory stream is told not to
    // own it. The block also drops the streams before the array is read.
    auto mem = Mime::adopt(g_mime_stream_mem_new_with_byte_array(array->gobj()));
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(mem.get()), FALSE);
    auto filtered = Mime::adopt(g_mime_stream_filter_new(mem.get()));
    auto* chain = GMIME_STREAM_FILTER(filtered.get());
    auto params = content_type ? content_type->get_params() : std::make_shared<Mime::ContentParameters>();
    // Character conversion comes first so that the filters after it work on UTF-8. A part that
    // names no charset, or an empty one, is read as UTF-8.
    if (to_utf8) {
      std::string charset = params->get_value("charset").value_or("");
      auto filter = Utils::create_utf8_filter_charset(charset.empty() ? "UTF8" : charset);
      g_mime_stream_filter_add(chain, filter.get());
    }
    // Flowed text gets its own filter even when no HTML is wanted, whereas the plain filter is
    // added only for HTML.
    if (params->has_value_ci("format", "flowed")) {
      auto filter = FilterFlowed::create(to_html, params->has_value_ci("DelSp", "yes"));
      g_mime_stream_filter_add(chain, filter.get());
    } else if (to_html) {
      auto filter = FilterPlain::create();
      g_mime_stream_filter_add(chain, filter.get());
    }
    if (to_html) {
      auto lf = Mime::adopt(g_mime_filter_dos2unix_new(FALSE));
      g_mime_stream_filter_add(chain, lf.get());
      // Escaping only: the addresses are linked below.
      auto html = Mime::adopt(g_mime_filter_html_new(0, 0));
      g_mime_stream_filter_add(chain, html.get());
      auto quotes = FilterBlockquotes::create();
      g_mime_stream_filter_add(chain, quotes.get());
    }
    g_mime_data_wrapper_write_to_stream(wrapper, filtered.get());
    // Filters may hold back an unfinished tail; without the flush the end of the content could be
    // missing from the array.
    g_mime_stream_flush(filtered.get());
  }
  if (to_html) {
    const std::string html(reinterpret_cast<const char*>(array->get_data()), array->size());
    return Memory::StringBuffer::create(link_addresses(html));
  }
  return Memory::ByteBuffer::create_from_byte_array(array);
}

// `found` records that a text part of the wanted subtype was met. It is separate from `text`,
// because a replaced inline part yields text without being a body, and a body may be empty.
struct Collected {
  bool found = false;
  std::optional<std::string> text;
};

// Walks the parts depth first and joins the text of the children in order. Attached messages are
// neither multiparts nor parts to GMime, so their bodies do not enter the result.
Collected collect_body(GMimeObject* node, const char* subtype, bool to_html,
                       const Message::InlinePartReplacer& replacer) {
  Collected result;
  if (!node) return result;
  if (GMIME_IS_MULTIPART(node)) {
    std::string joined;
    int count = g_mime_multipart_get_count(GMIME_MULTIPART(node));
    for (int i = 0; i < count; i++) {
      Collected child =
          collect_body(g_mime_multipart_get_part(GMIME_MULTIPART(node), i), subtype, to_html, replacer);
      result.found = result.found || child.found;
      if (child.text) joined += *child.text;
    }
    // Children that gave only empty text leave `text` unset, yet `found` still carries over, so an
    // empty body differs from a missing one.
    if (!joined.empty()) result.text = joined;
    return result;
  }
  if (!GMIME_IS_PART(node)) return result;
  auto* part = GMIME_PART(node);
  auto content_type = content_type_of(node);
  bool is_text = content_type && content_type->has_media_type("text");
  std::shared_ptr<Mime::ContentDisposition> disposition;
  Mime::DispositionType type = disposition_of(node, &disposition);
  // Asked of the header itself, since the returned type alone does not show whether a disposition
  // was present. A non-text part without the header falls through to the subtype test and gives
  // nothing.
  bool has_disposition = g_mime_object_get_content_disposition(node) != nullptr;
  if (has_disposition) {
    if (type == Mime::DispositionType::ATTACHMENT) return result;
    if (!is_text) {
      // The replacer gets the transfer-decoded bytes with no charset or HTML conversion, and what
      // it returns is placed where the part stood. Without a replacer, inline parts are left out
      // of the body.
      if (type == Mime::DispositionType::INLINE && replacer) {
        auto content = convert_part(part, false, false);
        result.text = replacer(Utils::get_clean_attachment_filename(part), content_type, disposition,
                               content_id_of(node), content);
      }
      return result;
    }
  }
  if (!is_text || !content_type->has_media_subtype(subtype)) return result;
  result.text = convert_part(part, true, to_html)->to_string();
  result.found = true;
  return result;
}

std::string body_of(const Message& message, const char* subtype, bool to_html,
                    const Message::InlinePartReplacer& replacer) {
  Collected collected =
      collect_body(g_mime_message_get_mime_part(message.get_gmime_message()), subtype, to_html, replacer);
  // Replacement text alone is not enough: a message holding only inline images raises NOT_FOUND
  // here. get_body(), get_preview() and get_searchable_body() rely on this error to try the other
  // subtype.
  if (!collected.found)
    raise(ErrorCode::NOT_FOUND, Halcyra::format("Could not find any \"text/%s\" parts", subtype));
  return collected.text.value_or("");
}

// An attached message is listed once, written out whole: the messages nested inside it are part of
// that copy already, so only their other parts are listed beside it. Walked with a stack of its own,
// since the depth of nesting is the sender's to choose.
void collect_attachments(GMimeObject* root, Mime::DispositionType requested,
                         std::vector<Mime::GRef<GMimePart>>& out) {
  struct Pending {
    GMimeObject* node;
    bool inside_message;
  };
  std::vector<Pending> stack;
  if (root) stack.push_back({root, false});
  while (!stack.empty()) {
    // Copied before the pop, which destroys the element on the stack.
    const Pending here = stack.back();
    stack.pop_back();
    GMimeObject* node = here.node;
    if (GMIME_IS_MULTIPART(node)) {
      // Reversed, so the parts come off the stack in their order.
      for (int i = g_mime_multipart_get_count(GMIME_MULTIPART(node)) - 1; i >= 0; i--)
        if (GMimeObject* part = g_mime_multipart_get_part(GMIME_MULTIPART(node), i))
          stack.push_back({part, here.inside_message});
      continue;
    }
    if (GMIME_IS_MESSAGE_PART(node)) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(node));
      if (!inner) continue;
      Mime::DispositionType type = disposition_of(node);
      // An attached message without a disposition counts as an attachment. Ordinary parts get no
      // such default: without a disposition they are listed only when `requested` is UNSPECIFIED,
      // which asks for every type.
      if (type == Mime::DispositionType::UNSPECIFIED) type = Mime::DispositionType::ATTACHMENT;
      if (!here.inside_message && (requested == Mime::DispositionType::UNSPECIFIED || requested == type)) {
        auto part = Mime::adopt(g_mime_part_new_with_type("message", "rfc822"));
        auto stream = Mime::adopt(g_mime_stream_mem_new());
        g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, stream.get());
        // Writing leaves the stream at its end; it is rewound so that the new part's content is
        // read from the first byte.
        g_mime_stream_reset(stream.get());
        auto wrapper =
            Mime::adopt(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(part.get(), wrapper.get());
        const char* subject = g_mime_message_get_subject(inner);
        std::string name = subject && *subject ? subject : Detail::tr("(no subject)");
        g_mime_part_set_filename(part.get(), (name + ".eml").c_str());
        out.push_back(std::move(part));
      }
      // The inner parts are visited whether or not the message itself was listed, and are tested
      // against `requested` on their own.
      if (GMimeObject* body = g_mime_message_get_mime_part(inner)) stack.push_back({body, true});
      continue;
    }
    if (!GMIME_IS_PART(node)) continue;
    Mime::DispositionType type = disposition_of(node);
    if (requested != Mime::DispositionType::UNSPECIFIED && requested != type) continue;
    auto content_type = content_type_of(node);
    // Plain and HTML text counts as body unless marked as an attachment, so an inline text part is
    // not listed even if it has a filename. Other text types, such as text/calendar, are listed.
    bool body = content_type &&
                (content_type->is_type("text", "plain") || content_type->is_type("text", "html")) &&
                type != Mime::DispositionType::ATTACHMENT;
    // This entry is the message's own part with a reference added, unlike the copy built above for
    // an attached message, so changing it changes the message.
    if (!body) out.push_back(Mime::retain(GMIME_PART(node)));
  }
}

// Stops at each attached message without entering it, so messages nested deeper are reached by
// asking the returned ones in turn.
void collect_sub_messages(GMimeObject* node, std::vector<std::shared_ptr<Message>>& out) {
  if (!node) return;
  if (GMIME_IS_MULTIPART(node)) {
    int count = g_mime_multipart_get_count(GMIME_MULTIPART(node));
    for (int i = 0; i < count; i++)
      collect_sub_messages(g_mime_multipart_get_part(GMIME_MULTIPART(node), i), out);
  } else if (GMIME_IS_MESSAGE_PART(node)) {
    if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(node)))
      out.push_back(Message::create_from_gmime_message(inner));
  }
}

// Returns the first match in depth-first order, or null. The result is borrowed from the message
// tree. The comparison is exact, case included, and attached messages are not searched.
GMimePart* find_by_content_id(GMimeObject* node, std::string id) {
  if (!node) return nullptr;
  // A dot at the end of the wanted id is dropped before the comparison, so "img1@a." finds the
  // part with the id "img1@a".
  if (!id.empty() && id.back() == '.') id.pop_back();
  if (GMIME_IS_MULTIPART(node)) {
    int count = g_mime_multipart_get_count(GMIME_MULTIPART(node));
    for (int i = 0; i < count; i++)
      if (GMimePart* found = find_by_content_id(g_mime_multipart_get_part(GMIME_MULTIPART(node), i), id))
        return found;
    return nullptr;
  }
  if (!GMIME_IS_PART(node)) return nullptr;
  const char* part_id = g_mime_object_get_content_id(node);
  return part_id && id == part_id ? GMIME_PART(node) : nullptr;
}

GMimePart* part_by_content_id(const Message& message, const std::string& mime_id) {
  GMimePart* part = find_by_content_id(g_mime_message_get_mime_part(message.get_gmime_message()), mime_id);
  if (!part)
    raise(ErrorCode::NOT_FOUND,
          Halcyra::format("Could not find a MIME part with Content-ID %s", mime_id.c_str()));
  return part;
}

}  // namespace

std::string Message::get_html_body(const InlinePartReplacer& replacer) const {
  return body_of(*this, "html", false, replacer);
}

std::string Message::get_plain_body(bool convert_to_html, const InlinePartReplacer& replacer) const {
  return body_of(*this, "plain", convert_to_html, replacer);
}

// Both orders give HTML: plain text is always converted here. `html_format` only decides which
// subtype is tried first, and an error from the second attempt reaches the caller.
std::string Message::get_body(bool html_format, const InlinePartReplacer& replacer) const {
  try {
    return html_format ? get_html_body(replacer) : get_plain_body(true, replacer);
  } catch (const Glib::Error&) {
    return html_format ? get_plain_body(true, replacer) : get_html_body(replacer);
  }
}

// Prefers the plain body and falls back to text drawn from the HTML one. When neither can be read
// the preview is empty and no error leaves this method.
std::string Message::get_preview() const {
  std::string preview;
  try {
    preview = get_plain_body(false);
  } catch (const Glib::Error& plain_error) {
    try {
      preview = preview_text_of_html(get_html_body());
    } catch (const Glib::Error& html_error) {
      HLOG_DEBUG("Could not generate message preview: %s\n and: %s", plain_error.what().c_str(),
                 html_error.what().c_str());
    }
  }
  size_t start = 0;
  while (start < preview.size() && g_ascii_isspace(preview[start])) start++;
  // Leading blanks are skipped first so that they do not use up the 128 bytes.
  return String::safe_byte_substring(std::string_view(preview).substr(start), 128);
}

std::vector<Mime::GRef<GMimePart>> Message::get_attachments(Mime::DispositionType requested) const {
  std::vector<Mime::GRef<GMimePart>> out;
  collect_attachments(g_mime_message_get_mime_part(message_.get()), requested, out);
  return out;
}

std::vector<std::shared_ptr<Message>> Message::get_sub_messages() const {
  std::vector<std::shared_ptr<Message>> out;
  collect_sub_messages(g_mime_message_get_mime_part(message_.get()), out);
  return out;
}

// Undoes the transfer encoding only; text stays in the charset it was sent in. Raises NOT_FOUND
// when no part has the id.
std::shared_ptr<const Memory::Buffer> Message::get_content_by_mime_id(const std::string& mime_id) const {
  return convert_part(part_by_content_id(*this, mime_id), false, false);
}

std::optional<std::string> Message::get_content_filename_by_mime_id(const std::string& mime_id) const {
  const char* name = g_mime_part_get_filename(part_by_content_id(*this, mime_id));
  return name ? std::optional<std::string>(name) : std::nullopt;
}

// HTML is tried before plain text, the reverse of get_preview(). The result stays unset when there
// is no body and no attached message adds anything.
std::optional<std::string> Message::get_searchable_body(bool include_sub_messages) const {
  std::optional<std::string> body;
  try {
    body = Html::html_to_text(get_html_body(), "UTF-8");
  } catch (const Glib::Error&) {
    try {
      body = get_plain_body(false);
    } catch (const Glib::Error&) {
    }
  }
  if (include_sub_messages) {
    for (const auto& sub : get_sub_messages()) {
      std::string block;
      if (sub->get_subject()) block += sub->get_subject()->to_searchable_string() + "\n";
      if (sub->get_from()) block += sub->get_from()->to_searchable_string() + "\n";
      if (auto recipients = sub->get_searchable_recipients()) block += *recipients + "\n";
      // Passing false keeps the search to one level: messages attached to an attached message are
      // not included.
      if (auto sub_body = sub->get_searchable_body(false)) block += *sub_body;
      if (!block.empty()) body = body.value_or("") + "\n" + block;
    }
  }
  return body;
}

std::optional<std::string> Message::get_searchable_recipients() const {
  auto recipients = get_recipients();
  // No recipients object gives an unset value, which lets the caller above leave the line out.
  if (!recipients) return std::nullopt;
  return MailboxAddress::list_to_string(*recipients, "",
                                        [](const MailboxAddress& a) { return a.to_searchable_string(); });
}

std::shared_ptr<Header> Message::get_header_block() const {
  if (!body_buffer_) return nullptr;
  std::string headers = Mime::take_string(g_mime_object_get_headers(GMIME_OBJECT(message_.get()), nullptr));
  // GMime writes the fields without the blank line that ends a header block, and the last one
  // without its line break when the message had none; without both the body would read as more
  // header lines when the record is parsed again from its parts.
  if (!headers.empty() && headers.back() != '\n') headers += '\n';
  // The separator follows the line ending already in use: "A: b\r\n" gains "\r\n", while "A: b"
  // has become "A: b\n" by now and gains "\n". Headers that already end in a blank line are left
  // as they are.
  if (!headers.ends_with("\n\n") && !headers.ends_with("\r\n\r\n"))
    headers += headers.ends_with("\r\n") ? "\r\n" : "\n";
  return Header::create(Memory::StringBuffer::create(headers));
}

std::shared_ptr<Text> Message::get_body_view() const {
  // Like the header block, the body is available only when the message holds a body buffer;
  // otherwise the result is null. The view starts at body_offset_ within that buffer.
  if (!body_buffer_) return nullptr;
  return Text::create(Memory::OffsetBuffer::create(body_buffer_, uint64_t(body_offset_)));
}

}  // namespace Mirel::RFC822
