#include "mail/engine/common/smart-reference.h"

namespace Mirel {

SmartReference::SmartReference(std::shared_ptr<ReferenceSemantics> reffed) : reffed_(std::move(reffed)) {
  if (!reffed_) return;
  release_now_connection_ =
      reffed_->signal_release_now().connect(sigc::mem_fun(*this, &SmartReference::on_release_now));
  reffed_->claim();
}

SmartReference::~SmartReference() {
  if (!reffed_) return;
  release_now_connection_.disconnect();
  reffed_->release();
}

void SmartReference::on_release_now() {
  if (!reffed_) return;
  // Keep the object alive to the end of this handler: ours may be the last owning pointer.
  auto held = std::move(reffed_);
  release_now_connection_.disconnect();
  held->release();
  reference_broken_.emit();
  reference_broken();
}

}  // namespace Mirel
