/*
 * Parses, compares and writes MIME content types. Text is parsed by GMime and copied into a type,
 * a subtype and a parameter set, so no GMime object is kept. The comparisons all end in
 * has_media_type() and has_media_subtype(), which ignore ASCII case, accept "*" and leave
 * parameters out. Malformed text raises a PARSE error.
 */
#include "mail/engine/mime/mime-content-type.h"

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/mime/gmime-ref.h"
#include "mail/engine/mime/mime-data-format.h"
#include "mail/engine/mime/mime-error.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Mime {

namespace {

// Text made only of spaces gives "": start runs up to end, and the second loop then has nothing to
// do.
std::string trim_ascii(const std::string& text) {
  size_t start = 0, end = text.size();
  while (start < end && g_ascii_isspace(text[start])) start++;
  while (end > start && g_ascii_isspace(text[end - 1])) end--;
  return text.substr(start, end - start);
}

// RFC 2045's quoted-string: a quote or a backslash inside must be escaped, or the value would end
// early or swallow the next byte when read back.
std::string quote(const std::string& value) {
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace

// Trimming here means the comparisons and get_mime_type() can use the stored parts as they are.
ContentType::ContentType(const std::string& media_type, const std::string& media_subtype,
                         std::shared_ptr<ContentParameters> params)
    : media_type_(trim_ascii(media_type)),
      media_subtype_(trim_ascii(media_subtype)),
      params_(params ? std::move(params) : std::make_shared<ContentParameters>()) {}

std::shared_ptr<ContentType> ContentType::create(const std::string& media_type,
                                                 const std::string& media_subtype,
                                                 std::shared_ptr<ContentParameters> params) {
  return std::make_shared<ContentType>(media_type, media_subtype, std::move(params));
}

std::shared_ptr<ContentType> ContentType::create_from_gmime(GMimeContentType* content_type) {
  const char* type = g_mime_content_type_get_media_type(content_type);
  const char* subtype = g_mime_content_type_get_media_subtype(content_type);
  return create(type ? type : "", subtype ? subtype : "",
                ContentParameters::create_from_gmime(g_mime_content_type_get_parameters(content_type)));
}

std::shared_ptr<ContentType> ContentType::deserialize(const std::string& text) {
  if (text.empty()) raise(ErrorCode::PARSE, "Empty MIME Content-Type");
  // Checked before parsing, so text without a slash is an error whatever the parser would make of
  // it.
  if (text.find('/') == std::string::npos)
    raise(ErrorCode::PARSE, Halcyra::format("Invalid MIME Content-Type: %s", text.c_str()));
  ensure_gmime();
  auto parsed = adopt(g_mime_content_type_parse(nullptr, text.c_str()));
  if (!parsed) raise(ErrorCode::PARSE, Halcyra::format("Invalid MIME Content-Type: %s", text.c_str()));
  // Copies what it needs, so the parsed object can be released on return.
  return create_from_gmime(parsed.get());
}

// The wildcard counts in the argument only; a stored "*" is compared as ordinary text.
bool ContentType::has_media_type(const std::string& type) const {
  return type == "*" || Ascii::stri_equal(media_type_, type);
}

bool ContentType::has_media_subtype(const std::string& subtype) const {
  return subtype == "*" || Ascii::stri_equal(media_subtype_, subtype);
}

bool ContentType::is_type(const std::string& type, const std::string& subtype) const {
  return has_media_type(type) && has_media_subtype(subtype);
}

bool ContentType::is_same(const ContentType& other) const {
  // The other object's parts become the pattern, so a "*" there matches anything here.
  return is_type(other.media_type_, other.media_subtype_);
}

bool ContentType::is_mime_type(const std::string& mime_type) const {
  auto slash = mime_type.find('/');
  if (slash == std::string::npos)
    raise(ErrorCode::PARSE, Halcyra::format("Invalid MIME type: %s", mime_type.c_str()));
  std::string type = trim_ascii(mime_type.substr(0, slash));
  std::string subtype = mime_type.substr(slash + 1);
  if (auto semicolon = subtype.find(';'); semicolon != std::string::npos) subtype.resize(semicolon);
  subtype = trim_ascii(subtype);
  // Tested after trimming, so "text/ ; x=y" raises too, instead of being compared with an empty
  // subtype.
  if (type.empty() || subtype.empty())
    raise(ErrorCode::PARSE, Halcyra::format("Invalid MIME type: %s", mime_type.c_str()));
  return is_type(type, subtype);
}

std::string ContentType::get_mime_type() const {
  return Halcyra::format("%s/%s", media_type_.c_str(), media_subtype_.c_str());
}

std::string ContentType::serialize() const {
  std::string text = get_mime_type();
  // The map's order makes the output the same for equal parameters, however they were set.
  for (const auto& [name, value] : params_->get_parameters()) {
    switch (DataFormat::get_encoding_requirement(value)) {
      case DataFormatEncoding::QUOTING_OPTIONAL:
        text += Halcyra::format("; %s=%s", name.c_str(), value.c_str());
        break;
      case DataFormatEncoding::QUOTING_REQUIRED:
        // For a value that needs quotes, a"b is written as "a\"b".
        text += Halcyra::format("; %s=%s", name.c_str(), quote(value).c_str());
        break;
      // Such a value has no valid written form, so the parameter is logged and left out while the
      // rest of the header is still produced.
      case DataFormatEncoding::UNALLOWED:
        Halcyra::Log::write_plain(
            nullptr, G_LOG_LEVEL_MESSAGE,
            Halcyra::format(
                "mime-content-type:187: Cannot encode ContentType param value %s=\"%s\": unallowed",
                name.c_str(), value.c_str()));
        break;
    }
  }
  return text;
}

}  // namespace Mirel::Mime
