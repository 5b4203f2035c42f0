#include "mail/engine/api/email-field.h"

namespace Mirel::EmailFieldUtil {

namespace {
const char* value_name(EmailField field) {
  switch (field) {
    case EmailField::DATE:
      return "MIREL_EMAIL_FIELD_DATE";
    case EmailField::ORIGINATORS:
      return "MIREL_EMAIL_FIELD_ORIGINATORS";
    case EmailField::RECEIVERS:
      return "MIREL_EMAIL_FIELD_RECEIVERS";
    case EmailField::REFERENCES:
      return "MIREL_EMAIL_FIELD_REFERENCES";
    case EmailField::SUBJECT:
      return "MIREL_EMAIL_FIELD_SUBJECT";
    case EmailField::HEADER:
      return "MIREL_EMAIL_FIELD_HEADER";
    case EmailField::BODY:
      return "MIREL_EMAIL_FIELD_BODY";
    case EmailField::PROPERTIES:
      return "MIREL_EMAIL_FIELD_PROPERTIES";
    case EmailField::PREVIEW:
      return "MIREL_EMAIL_FIELD_PREVIEW";
    case EmailField::FLAGS:
      return "MIREL_EMAIL_FIELD_FLAGS";
    default:
      return "";
  }
}
}  // namespace

std::string to_list_string(EmailField self) {
  std::string text;
  for (EmailField field : all()) {
    if (!is_all_set(self, field)) continue;
    if (!text.empty()) text += ", ";
    text += value_name(field);
  }
  return text;
}

std::string to_string(EmailField field) {
  switch (field) {
    case EmailField::NONE:
      return "none";
    case EmailField::DATE:
      return "date";
    case EmailField::ORIGINATORS:
      return "originators";
    case EmailField::RECEIVERS:
      return "receivers";
    case EmailField::REFERENCES:
      return "references";
    case EmailField::SUBJECT:
      return "subject";
    case EmailField::HEADER:
      return "header";
    case EmailField::BODY:
      return "body";
    case EmailField::PROPERTIES:
      return "properties";
    case EmailField::PREVIEW:
      return "preview";
    case EmailField::FLAGS:
      return "flags";
    case EmailField::ENVELOPE:
      return "envelope";
    case EmailField::ALL:
      return "all";
  }
  return "";
}

}  // namespace Mirel::EmailFieldUtil
