#pragma once
// The return options of LIST (RFC 5258), "(special-use)" for the special-use attributes of RFC 6154.
#include <memory>

#include "mail/engine/imap/parameter/list-parameter.h"

namespace Mirel::Imap {

class ListReturnParameter : public ListParameter {
 public:
  static std::shared_ptr<ListReturnParameter> create() { return std::make_shared<ListReturnParameter>(); }
  void add_special_use();
};

}  // namespace Mirel::Imap
