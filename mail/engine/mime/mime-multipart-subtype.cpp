/*
 * Maps a content type to one of three multipart kinds, with MIXED standing in for whatever it does
 * not recognise.
 */
#include "mail/engine/mime/mime-multipart-subtype.h"

#include "mail/engine/util/util-ascii.h"

namespace Mirel::Mime::MultipartSubtypeUtil {

MultipartSubtype from_content_type(const ContentType* content_type, bool* is_unknown) {
  // Set first, so both early returns leave it true; clearing it is what tells a real
  // multipart/mixed from the fallback.
  if (is_unknown) *is_unknown = true;
  if (!content_type || !Ascii::stri_equal(content_type->get_media_type(), "multipart"))
    return MultipartSubtype::MIXED;
  std::string subtype = Ascii::strdown(content_type->get_media_subtype());
  MultipartSubtype result = MultipartSubtype::MIXED;
  if (subtype == "mixed")
    result = MultipartSubtype::MIXED;
  else if (subtype == "alternative")
    result = MultipartSubtype::ALTERNATIVE;
  else if (subtype == "related")
    result = MultipartSubtype::RELATED;
  else
    return result;
  if (is_unknown) *is_unknown = false;
  return result;
}

}  // namespace Mirel::Mime::MultipartSubtypeUtil
