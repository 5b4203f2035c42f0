#pragma once
#include <memory>

#include "mail/engine/mime/mime-content-type.h"

namespace Mirel::Mime {

enum class MultipartSubtype { UNSPECIFIED = 0, MIXED = 1, ALTERNATIVE = 2, RELATED = 3 };

namespace MultipartSubtypeUtil {

// Never UNSPECIFIED: anything that is not multipart/mixed, alternative or related counts as MIXED
// and sets `is_unknown`.
MultipartSubtype from_content_type(const ContentType* content_type, bool* is_unknown = nullptr);

}  // namespace MultipartSubtypeUtil
}  // namespace Mirel::Mime
