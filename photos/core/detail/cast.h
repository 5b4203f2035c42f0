#pragma once
// dynamic_cast for the per-member checks of large collections. A cast through the media's many bases
// walks their whole hierarchy each time, yet its answer depends only on the object's dynamic type and
// on which base subobject the pointer names: both fixed for a complete object. So the answer, as the
// offset between the two pointers, is found once per such pair and kept (per thread).
//
// Only for complete objects: not for an object under construction or destruction, whose dynamic type
// is one of its bases for the time being.
#include <cstddef>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace PhotosCoreDetail {

template <class To, class From>
To* cast(From* from) {
  static_assert(std::is_polymorphic_v<std::remove_cv_t<From>>);
  if (!from) return nullptr;
  struct Answer {
    const std::type_info* type;
    std::ptrdiff_t from_top;
    bool found;
    std::ptrdiff_t offset;
  };
  thread_local std::vector<Answer> answers;
  const char* bytes = static_cast<const char*>(static_cast<const void*>(from));
  const std::type_info* type = &typeid(*from);
  const std::ptrdiff_t from_top = bytes - static_cast<const char*>(dynamic_cast<const void*>(from));
  for (const Answer& answer : answers) {
    if (answer.type != type || answer.from_top != from_top) continue;
    if (!answer.found) return nullptr;
    return static_cast<To*>(const_cast<void*>(static_cast<const void*>(bytes + answer.offset)));
  }
  To* to = dynamic_cast<To*>(from);
  const std::ptrdiff_t offset = to ? static_cast<const char*>(static_cast<const void*>(to)) - bytes : 0;
  answers.push_back({type, from_top, to != nullptr, offset});
  return to;
}

template <class To, class From>
To* cast(From& from) {
  return cast<To>(&from);
}

}  // namespace PhotosCoreDetail
