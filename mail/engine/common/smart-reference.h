#pragma once
// The handle that holds one use of a ReferenceSemantics object. It breaks itself (drops the object and
// emits "reference-broken") when the object asks for release; dropping an attached handle releases
// its use quietly.
#include <memory>

#include "common/connections.h"
#include "mail/engine/common/reference-semantics.h"

namespace Mirel {

class SmartReference : public BaseObject {
 public:
  ~SmartReference() override;

  // The referenced object, or null once the reference is broken.
  std::shared_ptr<ReferenceSemantics> get_reference() const { return reffed_; }

  sigc::signal<void()>& signal_reference_broken() { return reference_broken_; }

 protected:
  explicit SmartReference(std::shared_ptr<ReferenceSemantics> reffed);
  // Runs after the "reference-broken" listeners.
  virtual void reference_broken() {}

 private:
  void on_release_now();

  std::shared_ptr<ReferenceSemantics> reffed_;
  Halcyra::ScopedConnection release_now_connection_;
  sigc::signal<void()> reference_broken_;
};

}  // namespace Mirel
