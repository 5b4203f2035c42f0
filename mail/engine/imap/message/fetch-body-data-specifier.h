#pragma once
// A body section of a FETCH: BODY[section]<partial> or BODY.PEEK[...] as asked for, and the label
// BODY[section]<origin> the server files the returned bytes under. A label parsed from an answer
// equals the request that asked for it, so returned sections find their requests.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Mirel::Imap {

class AtomParameter;
class StringParameter;

class FetchBodyDataSpecifier {
 public:
  enum class SectionPart {
    NONE = 0,
    HEADER = 1,
    HEADER_FIELDS = 2,
    HEADER_FIELDS_NOT = 3,
    MIME = 4,
    TEXT = 5
  };

  // A request. `subset_start` and `subset_count` of -1 mean none; a start of 0 or more needs a count
  // above 0. HEADER_FIELDS and HEADER_FIELDS_NOT need field names, every other section none.
  static std::shared_ptr<FetchBodyDataSpecifier> create(SectionPart section_part,
                                                        std::vector<int> part_number, int subset_start,
                                                        int subset_count,
                                                        std::optional<std::vector<std::string>> field_names);
  // The same as BODY.PEEK, which leaves \Seen alone.
  static std::shared_ptr<FetchBodyDataSpecifier> create_peek(
      SectionPart section_part, std::vector<int> part_number, int subset_start, int subset_count,
      std::optional<std::vector<std::string>> field_names);
  // A response label.
  static std::shared_ptr<FetchBodyDataSpecifier> create_response(
      SectionPart section_part, std::vector<int> part_number, int subset_start,
      std::optional<std::vector<std::string>> field_names);

  // "body.peek[header.fields (from subject)]", "body[1]<0.128>".
  std::string serialize_request() const;
  std::string to_string() const { return serialize_request(); }
  // "body[1]<0>": never PEEK, never the count.
  std::string serialize_response() const;
  // The whole item as one bare token.
  std::shared_ptr<AtomParameter> to_request_parameter() const;

  // Later request forms write the field list right after the section name, for servers that refuse
  // the blank. The equality key is unchanged.
  void omit_request_header_fields_space() { request_header_fields_space_ = false; }
  bool get_request_header_fields_space() const { return request_header_fields_space_; }

  SectionPart get_section_part() const { return section_part_; }
  const std::vector<int>& get_part_number() const { return part_number_; }
  int get_subset_start() const { return subset_start_; }
  int get_subset_count() const { return subset_count_; }
  // Trimmed, lower-cased, sorted, without duplicates; none for sections that take no names.
  const std::optional<std::vector<std::string>>& get_field_names() const { return field_names_; }
  bool get_is_peek() const { return is_peek_; }

  // The text, lower-cased and trimmed, starts with "body[" or "body.peek[".
  static bool is_fetch_body_data_specifier(const StringParameter& stringp);
  // PARSE_ERROR for a label that is not "body[" with a section, an unknown section name, malformed
  // field names or origin, or field names that do not fit the section.
  static std::shared_ptr<FetchBodyDataSpecifier> deserialize_response(const StringParameter& stringp);

  static const char* section_part_serialize(SectionPart part);
  static const char* section_part_to_string(SectionPart part) { return section_part_serialize(part); }
  // "" gives NONE; PARSE_ERROR "Invalid SectionPart name \"%s\"" for an unknown name.
  static SectionPart section_part_deserialize(const std::string& value);

  uint32_t hash() const;
  bool equal_to(const FetchBodyDataSpecifier& other) const {
    return this == &other || hashable_ == other.hashable_;
  }

  FetchBodyDataSpecifier(SectionPart section_part, std::vector<int> part_number, int subset_start,
                         int subset_count, std::optional<std::vector<std::string>> field_names, bool is_peek,
                         bool is_response);

 private:
  std::string serialize_part_number() const;
  std::string serialize_field_names() const;

  SectionPart section_part_;
  std::vector<int> part_number_;
  int subset_start_;
  int subset_count_;
  std::optional<std::vector<std::string>> field_names_;
  bool is_peek_;
  bool request_header_fields_space_ = true;
  std::string hashable_;
};

// Adaptors for maps keyed by body specifiers.
struct FetchBodyDataSpecifierHash {
  size_t operator()(const std::shared_ptr<FetchBodyDataSpecifier>& s) const { return s ? s->hash() : 0; }
};
struct FetchBodyDataSpecifierEqual {
  bool operator()(const std::shared_ptr<FetchBodyDataSpecifier>& a,
                  const std::shared_ptr<FetchBodyDataSpecifier>& b) const {
    if (!a || !b) return !a && !b;
    return a->equal_to(*b);
  }
};

}  // namespace Mirel::Imap
