#pragma once
// A manual use count beside ordinary ownership: an object that must know how many parties still use
// it, and be able to ask them all to let go at once (a scheduled callback, an open folder).
#include <sigc++/signal.h>

#include "mail/engine/common/base-object.h"

namespace Mirel {

class ReferenceSemantics : public virtual BaseObject {
 public:
  int get_manual_ref_count() const { return manual_ref_count_; }
  void set_manual_ref_count(int count) { manual_ref_count_ = count; }
  bool is_freed() const { return manual_ref_count_ == 0; }

  void claim() { ++manual_ref_count_; }
  // Releasing more uses than were claimed is a programming error and ends the process.
  void release();

  // Emitted by the object to make every holder give up its use now.
  sigc::signal<void()>& signal_release_now() { return release_now_; }
  // Emitted each time the count falls from 1 to 0.
  sigc::signal<void()>& signal_freed() { return freed_; }

 protected:
  ReferenceSemantics() = default;
  // Run after the "freed" listeners, for the implementing class's own reaction.
  virtual void on_freed() {}

 private:
  int manual_ref_count_ = 0;
  sigc::signal<void()> release_now_;
  sigc::signal<void()> freed_;
};

}  // namespace Mirel
