#pragma once
// A Subject: the decoded text, and the text as it came.
#include <memory>
#include <string>

#include "mail/engine/rfc822/rfc822.h"
#include "mail/engine/util/searchable-message-data.h"
#include "mail/engine/util/string-message-data.h"

namespace Mirel::RFC822 {

class Subject : public Mirel::MessageData::StringMessageData,
                public Mirel::MessageData::SearchableMessageData,
                public RFC822::MessageData {
 public:
  static constexpr const char* REPLY_PREFACE = "Re:";
  static constexpr const char* FORWARD_PREFACE = "Fwd:";

  // Value and original are both the text.
  explicit Subject(const std::string& value) : Subject(value, value) {}
  static std::shared_ptr<Subject> create(const std::string& value) {
    return std::make_shared<Subject>(value);
  }
  // The value is the RFC 2047-decoded text.
  static std::shared_ptr<Subject> create_decode(const std::string& raw);

  const std::string& get_original() const { return original_; }

  bool is_reply() const;
  bool is_forward() const;
  // This subject again when it already is a reply (forward), else the prefix, a blank and the value.
  std::shared_ptr<Subject> create_reply() const;
  std::shared_ptr<Subject> create_forward() const;
  // Without any leading run of Re: and Fwd: prefixes, whitespace reduced.
  std::string strip_prefixes() const;

  std::string to_searchable_string() const override { return get_value(); }

 protected:
  Subject(const std::string& value, std::string original)
      : StringMessageData(value), original_(std::move(original)) {}

 private:
  std::string original_;
};

}  // namespace Mirel::RFC822
